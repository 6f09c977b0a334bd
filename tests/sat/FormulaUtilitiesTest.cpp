/*
 * Tests the free helpers over formulas, CNFs and QCNFs: printers, existential quantification,
 * collectors that see shared nodes once, equality up to renaming of fresh variables, and strongly
 * connected components. They also cover the CNF inline printer and ite gate, QCNF prefix queries
 * with existential DIMACS output, and rebuildFormula's leaf order and deep walks. Formula tests
 * share a fixture with x as a VAR and y as a PRIMED_VAR, both made before any fresh variable.
 */
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using Sat::Formula_nodet;
using Sat::FormulaFactory;
using Node = Formula_nodet *;

namespace {

std::string text(const Formula_nodet *node) {
  std::ostringstream os;
  node->print(os);
  return os.str();
}

class FormulaUtilitiesTest : public ::testing::Test {
protected:
  FormulaFactory factory;
  Node T = factory.getTrue();
  Node F = factory.getFalse();
  Node x = factory.mkVariable(Formula_nodet::VAR, 1);
  Node y = factory.mkVariable(Formula_nodet::PRIMED_VAR, 2);
};

TEST_F(FormulaUtilitiesTest, Printers) {
  Node a = factory.newVariable(); // *0
  Node b = factory.newVariable(); // *1
  Node formula = factory.mkAnd(factory.mkNot(a), factory.mkEq(b, x));
  std::ostringstream numbered;
  Sat::printNumbered(numbered, factory, *formula);
  // Node list, newest first: the AND, the EQ, the NOT, b, a, then y and x.
  EXPECT_EQ("(!4 & (3 == ))", numbered.str());
  std::ostringstream whole;
  Sat::printFactory(whole, factory);
  // The count of 7 is x, y, a, b, the NOT, the EQ and the AND; T and F are printed on their own
  // lines.
  EXPECT_EQ("[FormulaFactory]\nfalse: F\ntrue: T\n# formulas: 7\n", whole.str());
}

TEST_F(FormulaUtilitiesTest, ExistsQuantifyExpandsEachVariable) {
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node formula = factory.mkAnd(a, factory.mkOr(b, x));
  // Quantifying a out of a & (b | x) leaves b | x. Quantifying b as well gives T, and an empty
  // list returns the formula unchanged.
  EXPECT_EQ("(*1 | v1)", text(Sat::existsQuantify(factory, formula, {a})));
  EXPECT_EQ(T, Sat::existsQuantify(factory, formula, {a, b}));
  EXPECT_EQ(formula, Sat::existsQuantify(factory, formula, {}));
}

TEST_F(FormulaUtilitiesTest, CollectorsVisitSharedNodesOnce) {
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node shared = factory.mkOr(b, a);
  Node formula = factory.mkAndList({shared, factory.mkNeq(x, shared), y, factory.mkNot(a)});
  std::vector<Node> list;
  Sat::collectFreshVariables(formula, list);
  // The list follows first-met order and holds b and a once each, even though shared is reached
  // twice.
  EXPECT_EQ(std::vector<Node>({b, a}), list);
  Sat::FormulaSet set;
  Sat::collectFreshVariables(formula, set);
  EXPECT_EQ(Sat::FormulaSet({a, b}), set);
  std::set<uint32_t> indices;
  // Both VAR and PRIMED_VAR indices are collected, giving 1 for x and 2 for y.
  Sat::collectVariableIndices(formula, indices);
  EXPECT_EQ(std::set<uint32_t>({1, 2}), indices);

  Sat::Cnf cnf;
  formula->clearVisited();
  // Only nodes encoded after clearVisited count as encoded, so a is left out.
  factory.mkNot(b)->toCnf(cnf); // encodes b only
  std::set<uint32_t> literals;
  Sat::collectEncodedFreshLiterals(formula, literals);
  EXPECT_EQ(std::set<uint32_t>({b->literal}), literals);

  // The whole formula holds program variables, while shared holds only fresh ones. A fresh
  // variable listed in the second argument makes the answer false, and a constant stays
  // fresh-only.
  EXPECT_FALSE(Sat::isFreshOnly(formula, {}));
  EXPECT_TRUE(Sat::isFreshOnly(shared, {}));
  EXPECT_FALSE(Sat::isFreshOnly(shared, {a}));
  EXPECT_TRUE(Sat::isFreshOnly(T, {a}));
}

TEST_F(FormulaUtilitiesTest, EqualUpToRenamingNeedsAOneToOneRenaming) {
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node c = factory.newVariable();
  Node d = factory.newVariable();
  struct Case {
    Node left;
    Node right;
    bool expected;
  };
  // Fresh variables must map one to one: b and c onto c and c fails, and a and a onto c and d
  // fails. Program variables, operators and operand counts must match exactly.
  const std::vector<Case> cases = {
      {factory.mkAnd(a, factory.mkNot(b)), factory.mkAnd(c, factory.mkNot(d)), true},
      {factory.mkAnd(a, factory.mkNot(b)), factory.mkAnd(c, factory.mkNot(c)), false},
      {factory.mkAnd(a, factory.mkNot(a)), factory.mkAnd(c, factory.mkNot(d)), false},
      {factory.mkEq(a, x), factory.mkEq(b, x), true},
      {factory.mkEq(a, x), factory.mkNeq(b, x), false},
      {factory.mkOr(a, x), factory.mkOr(a, factory.mkVariable(Formula_nodet::VAR, 3)), false},
      {factory.mkAndList({a, b, x}), factory.mkAndList({a, b}), false},
      {T, T, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].expected, Sat::equalUpToRenaming(cases[i].left, cases[i].right));
  }
}

TEST_F(FormulaUtilitiesTest, ComponentsOfAFormulaAreSingleOperatorNodes) {
  Node a = factory.newVariable();
  Node inner = factory.mkNot(a);
  Node formula = factory.mkAnd(factory.mkOr(inner, x), inner);
  // Each operator node is its own component, listed from the innermost outward. The shared NOT
  // appears once, and leaves form none, so a lone variable gives an empty result.
  const std::vector<Sat::FormulaSet> components = Sat::stronglyConnectedComponents(formula);
  ASSERT_EQ(3u, components.size());
  EXPECT_EQ(Sat::FormulaSet({inner}), components[0]);
  EXPECT_EQ(Sat::FormulaSet({formula->children[0]}), components[1]);
  EXPECT_EQ(Sat::FormulaSet({formula}), components[2]);
  EXPECT_TRUE(Sat::stronglyConnectedComponents(a).empty());
}

TEST(CnfUtilities, InlinePrinterAndIteGate) {
  Sat::Cnf cnf;
  const uint32_t a = cnf.newVar();
  const uint32_t b = cnf.newVar();
  const uint32_t c = cnf.newVar();
  cnf.addClause({a, Sat::Cnf::negate(b)});
  std::ostringstream inline_;
  Sat::printClausesInline(inline_, cnf);
  EXPECT_EQ("(1) (2 -3)", inline_.str());

  // A constant selector returns the chosen branch, and equal branches return that branch, without
  // adding variables.
  EXPECT_EQ(b, Sat::iteGate(cnf, cnf.getTrueLiteral(), b, c));
  EXPECT_EQ(c, Sat::iteGate(cnf, cnf.getFalseLiteral(), b, c));
  EXPECT_EQ(b, Sat::iteGate(cnf, a, b, b));
  const uint32_t before = cnf.getNumVars();
  // The general case adds three variables, and the returned literal is 2 * getNumVars(), the
  // positive literal of the last one added.
  const uint32_t ite = Sat::iteGate(cnf, a, b, c);
  EXPECT_EQ(before + 3, cnf.getNumVars());
  EXPECT_EQ(2 * cnf.getNumVars(), ite);
}

TEST(CnfUtilities, PrefixQueriesAndRenamedDimacs) {
  Sat::QCnf qcnf;
  const uint32_t u = qcnf.newVar(); // 2
  const uint32_t e = qcnf.newVar(); // 3
  qcnf.addPrefix(Sat::QCnf::FORALL, u >> 1);
  qcnf.addPrefix(Sat::QCnf::EXISTS, e >> 1);
  // e is given EXISTS first and FORALL after, and it still reads as EXISTS and counts once.
  qcnf.addPrefix(Sat::QCnf::FORALL, e >> 1);
  qcnf.addClause({Sat::Cnf::negate(u), e});
  EXPECT_EQ(1u, Sat::countExistentials(qcnf));
  // quantifierOf takes a literal, so u's negation finds u's FORALL entry.
  EXPECT_EQ(Sat::QCnf::FORALL, Sat::quantifierOf(qcnf, Sat::Cnf::negate(u)).quantifier);
  EXPECT_EQ(Sat::QCnf::EXISTS, Sat::quantifierOf(qcnf, e).quantifier);
  // A variable with no prefix entry yields quantifier 0 and its own variable number, here literal
  // 2 giving variable 1.
  const Sat::QCnf::PrefixEntry free = Sat::quantifierOf(qcnf, 2);
  EXPECT_EQ(0, free.quantifier);
  EXPECT_EQ(1u, free.variable);
  std::ostringstream dimacs;
  Sat::printExistentialDimacs(dimacs, qcnf);
  // The constant-true variable and u are not existential: each occurrence
  // gets a variable of its own.
  EXPECT_EQ("p cnf 5 2\n4 0\n5 3 0\n", dimacs.str());
}

TEST_F(FormulaUtilitiesTest, RebuildAsksLeavesInOrderAndWalksDeepChainsWithoutRecursion) {
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node difference = factory.mkNeq(a, b);
  for (bool leftFirst : {false, true}) {
    SCOPED_TRACE(leftFirst ? "left first" : "right first");
    std::vector<Node> asked;
    Sat::FormulaMap memo;
    // The callback supplies each leaf's image. leftFirst picks which operand of a binary node is
    // asked first, and a != b rebuilt with T and F folds to T.
    Node image = Sat::rebuildFormula(
        factory, difference, memo,
        [&](Node leaf) {
          asked.push_back(leaf);
          return leaf == a ? T : F;
        },
        /*memoisePrimed=*/true, leftFirst);
    EXPECT_EQ(image, T);
    EXPECT_EQ(asked, leftFirst ? std::vector<Node>({a, b}) : std::vector<Node>({b, a}));
  }
  // A chain deeper than a recursive walk could follow; each leaf is asked once.
  Node chain = x;
  for (int i = 0; i < 100000; ++i)
    chain = factory.mkNeq(chain, i % 2 ? x : y);
  size_t leaves = 0;
  Sat::FormulaMap memo;
  // An identity callback rebuilds the same shape, and the memo means x and y are each asked once
  // across all 100000 levels.
  Node image = Sat::rebuildFormula(factory, chain, memo, [&](Node leaf) {
    ++leaves;
    return leaf;
  });
  EXPECT_EQ(leaves, 2u);
  EXPECT_EQ(text(image).size(), text(chain).size());
}

} // namespace
