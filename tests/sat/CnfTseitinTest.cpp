/*
 * Checks the Tseitin encoding of FormulaFactory formulas into Sat::Cnf. Random formulas over five
 * fresh variables are encoded once. For each of the 32 assignments, a copy of the CNF gets the
 * variables fixed by units, and MiniSat must agree with reference. A node's visited flag marks
 * that it already has a literal, so toCnf reuses it, and clearVisited runs before encoding anew.
 * Other tests pin numbering, constants, clearing a deeply shared graph and a very long chain.
 */
#include "sat/Cnf.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <vector>

using Sat::Cnf;
using Sat::Formula_nodet;
using Sat::FormulaFactory;
using Node = Formula_nodet *;

namespace {

// Reference semantics: the value of a formula over fresh variables.
bool reference(const Formula_nodet *node, const std::vector<bool> &assignment) {
  // Evaluates by recursion over node kinds; any other kind records a test failure and yields
  // false.
  switch (node->kind) {
  case Formula_nodet::FRESH:
    // assignment is indexed by the node's index, which must match the variable's position in the
    // test's variables list.
    return assignment[node->index];
  case Formula_nodet::CONST_TRUE:
    return true;
  case Formula_nodet::CONST_FALSE:
    return false;
  case Formula_nodet::NOT:
    return !reference(node->left, assignment);
  case Formula_nodet::AND:
    for (const Formula_nodet *child : node->children)
      if (!reference(child, assignment))
        return false;
    return true;
  case Formula_nodet::OR:
    for (const Formula_nodet *child : node->children)
      if (reference(child, assignment))
        return true;
    return false;
  case Formula_nodet::EQ:
    return reference(node->left, assignment) == reference(node->right, assignment);
  case Formula_nodet::NEQ:
    return reference(node->left, assignment) != reference(node->right, assignment);
  default:
    ADD_FAILURE() << "unexpected kind " << node->kind;
    return false;
  }
}

// Random formula over `leaves`, sharing earlier subformulas.
Node randomFormula(FormulaFactory &factory, std::mt19937 &random, std::vector<Node> &pool, int operators) {
  for (int i = 0; i < operators; ++i) {
    // Operands come from the whole pool, constants and earlier results included, so subformulas
    // are shared.
    auto pick = [&]() { return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)]; };
    Node made = nullptr;
    // There are eight choices, and 7 falls to the default, which builds an if-then-else.
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
      made = factory.mkNot(pick());
      break;
    case 1:
      made = factory.mkAnd(pick(), pick());
      break;
    case 2:
      made = factory.mkOr(pick(), pick());
      break;
    case 3:
      made = factory.mkAndList({pick(), pick(), pick()});
      break;
    case 4:
      made = factory.mkOrList({pick(), pick(), pick(), pick()});
      break;
    case 5:
      made = factory.mkEq(pick(), pick());
      break;
    case 6:
      made = factory.mkNeq(pick(), pick());
      break;
    default:
      made = factory.mkIte(pick(), pick(), pick());
      break;
    }
    pool.push_back(made);
  }
  // Earlier nodes may not be reachable from the returned one.
  return pool.back();
}

} // namespace

TEST(CnfTseitinTest, EncodingAgreesWithEvaluationOnRandomFormulas) {
  std::mt19937 random(12345);
  const int variableCount = 5;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    FormulaFactory factory;
    std::vector<Node> pool{factory.getTrue(), factory.getFalse()};
    std::vector<Node> variables;
    for (int v = 0; v < variableCount; ++v) {
      variables.push_back(factory.newVariable());
      pool.push_back(variables.back());
    }
    // Each round uses between 3 and 27 operators, cycling with the round number.
    Node formula = randomFormula(factory, random, pool, 3 + round % 25);
    // Encode once; fix the variables per assignment in copies of the CNF.
    Cnf cnf;
    formula->clearVisited();
    // Variables are cleared separately, since some may not be reachable from formula.
    for (Node v : variables)
      v->clearVisited();
    // addToCnf also asserts the formula, so the unfixed CNF is satisfiable exactly when some
    // assignment makes it true.
    formula->addToCnf(cnf);
    bool anyTrue = false;
    for (int bits = 0; bits < (1 << variableCount); ++bits) {
      std::vector<bool> assignment(variableCount);
      // A fresh copy per assignment keeps the units of different assignments apart.
      Cnf fixed(cnf);
      for (int v = 0; v < variableCount; ++v) {
        assignment[v] = (bits >> v) & 1;
        // Variables that do not occur in the formula were not encoded.
        if (variables[v]->visited)
          fixed.addUnit(variables[v]->literal, assignment[v]);
      }
      const bool expected = reference(formula, assignment);
      anyTrue = anyTrue || expected;
      Sat::MinisatSolver solver;
      EXPECT_EQ(solver.solve(fixed), expected) << "assignment " << bits;
    }
    Sat::MinisatSolver solver;
    EXPECT_EQ(solver.solve(cnf), anyTrue);
  }
}

TEST(CnfTseitinTest, CachedLiterals) {
  FormulaFactory factory;
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node f = factory.mkOr(factory.mkAnd(a, b), factory.mkNot(a));

  Cnf cnf;
  f->clearVisited();
  const uint32_t literal = f->toCnf(cnf);
  const size_t clauses = cnf.numClauses();
  const uint32_t vars = cnf.getNumVars();
  // The nodes are visited now, so a repeat call returns the same literal and adds nothing.
  EXPECT_EQ(f->toCnf(cnf), literal);
  EXPECT_EQ(cnf.numClauses(), clauses);
  EXPECT_EQ(cnf.getNumVars(), vars);

  Cnf second;
  // The cache lives in the nodes, not the CNF: the second CNF keeps only its constant clause and
  // variable.
  EXPECT_EQ(f->toCnf(second), literal);
  EXPECT_EQ(second.numClauses(), 1u);
  EXPECT_EQ(second.getNumVars(), 1u);

  f->clearVisited();
  EXPECT_FALSE(a->visited);
  EXPECT_FALSE(f->visited);
  // After clearing, numbering restarts deterministically, giving the same literal and clause count
  // as the first CNF.
  EXPECT_EQ(f->toCnf(second), literal); // same numbering in a fresh CNF
  EXPECT_EQ(second.numClauses(), clauses);
}

TEST(CnfTseitinTest, NumberingFollowsOperandOrder) {
  FormulaFactory factory;
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node notA = factory.mkNot(a);
  Cnf cnf;
  EXPECT_EQ(notA->toCnf(cnf), 5u); // a gets variable 2, no gate
  EXPECT_EQ(cnf.getNumVars(), 2u);

  // EQ encodes its right operand first.
  Node c = factory.newVariable();
  Node d = factory.newVariable();
  Node eq = factory.mkEq(c, d);
  Cnf second;
  EXPECT_EQ(eq->toCnf(second), 9u); // d = 4, c = 6, gate 8 negated
  EXPECT_EQ(d->literal, 4u);
  EXPECT_EQ(c->literal, 6u);

  // Constants map to the CNF's constant literals; program variables keep their literal.
  Node v = factory.mkVariable(Formula_nodet::VAR, 0);
  // A program variable's literal is set by hand, and encoding uses it unchanged.
  v->literal = 6;
  Node andNode = factory.mkAndList({v, b, factory.mkNot(v)});
  Cnf third;
  // Taking variables 2 and 3 beforehand moves b and the gate up. v with its negation in one list
  // is not folded.
  third.newVar();
  third.newVar();
  EXPECT_EQ(andNode->toCnf(third), 10u); // b is variable 4, the gate 5
  EXPECT_EQ(b->literal, 8u);
  EXPECT_EQ(factory.getFalse()->toCnf(third), 3u);
}

TEST(CnfTseitinTest, AssertingConstants) {
  FormulaFactory factory;
  Cnf cnf;
  factory.getTrue()->addToCnf(cnf);
  EXPECT_EQ(cnf.numClauses(), 1u);
  factory.getFalse()->addToCnf(cnf);
  ASSERT_EQ(cnf.numClauses(), 2u);
  // Asserting false adds (3), which contradicts clause 0, so the CNF is unsatisfiable.
  EXPECT_EQ(cnf.clause(1).toVector(), std::vector<uint32_t>{3});
  Sat::MinisatSolver solver;
  EXPECT_FALSE(solver.solve(cnf));
}

TEST(CnfTseitinTest, ClearingDeepSharedGraphsVisitsEachNodeOnce) {
  // 60 nested if-then-else levels that share both branches: as a tree the
  // formula has about 2^60 nodes, as a graph a few hundred.
  FormulaFactory factory;
  std::vector<Node> conditions;
  Node formula = factory.newVariable();
  Node other = factory.newVariable();
  // Both new nodes use both previous ones, so the tree size doubles per level while only two nodes
  // are added.
  for (int level = 0; level < 60; ++level) {
    conditions.push_back(factory.newVariable());
    Node next = factory.mkIte(conditions.back(), formula, other);
    other = factory.mkIte(conditions.back(), other, formula);
    formula = next;
  }
  Cnf cnf;
  // Clearing has to visit each shared node once; following every path would take about 2^60 steps.
  formula->clearVisited();
  formula->addToCnf(cnf);
  EXPECT_TRUE(formula->visited);
  formula->clearVisited();
  EXPECT_FALSE(formula->visited);
  EXPECT_FALSE(conditions.front()->visited);
  uint64_t encoded = 0;
  // Summing over every node the factory made checks nodes reached only through sharing too.
  for (const Formula_nodet &node : factory.nodes())
    encoded += node.visited;
  EXPECT_EQ(encoded, 0u);
}

TEST(CnfTseitinTest, LongChainEncodesWithoutRecursion) {
  FormulaFactory factory;
  Node formula = factory.newVariable();
  for (int i = 0; i < 300000; ++i)
    formula = factory.mkNeq(factory.mkNot(formula), factory.newVariable());
  Cnf cnf;
  formula->clearVisited();
  formula->addToCnf(cnf);
  // The count is the constant variable 1, plus 300001 fresh variables, plus one gate per NEQ; NOT
  // nodes only negate and add no variable.
  EXPECT_EQ(cnf.getNumVars(), 1u + 300001u + 300000u);
  formula->clearVisited();
  EXPECT_FALSE(formula->visited);
}
