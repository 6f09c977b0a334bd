/*
 * Checks three-valued evaluation of formula nodes against a solver model, where 0 means false, 1
 * unknown and 2 true. A table-backed solver gives each variable a chosen value, so each case is
 * fixed. Fresh variables read the model only when marked visited and given a literal. Program
 * variables resolve through a list of value formulas, and a last test evaluates against a real
 * Minisat model of a CNF encoding. Every evaluation records each node's value in a memo keyed by
 * node.
 */
#include "sat/Cnf.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSolver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using Sat::Formula_nodet;
using Sat::FormulaFactory;
using Node = Formula_nodet *;

namespace {

// A model given literal by literal: variable v has modelValues[v].
class TableSolver : public Sat::SatSolver {
public:
  explicit TableSolver(std::vector<int> modelValues) : modelValues(std::move(modelValues)) {}
  // Reports satisfiable without looking at the CNF, since the model is fixed up front.
  bool solve(const Sat::Cnf &) override { return true; }
  // The variable is literal / 2, and an odd literal is its negation, read as 2 - v. For example,
  // literal 6 reads modelValues[3] = 2 (true), literal 7 would give 0, and an unknown 1 stays 1.
  int value(unsigned literal) const override {
    const int v = modelValues.at(literal / 2);
    return (literal & 1u) ? 2 - v : v;
  }
  std::string name() const override { return "table"; }
  std::ostream &printModel(std::ostream &os) const override { return os; }

private:
  std::vector<int> modelValues;
};

} // namespace

TEST(FormulaEvaluationTest, ThreeValuedTable) {
  // Fresh variables: f (model false), t (model true), u (never encoded).
  FormulaFactory factory;
  Node f = factory.newVariable();
  Node t = factory.newVariable();
  Node u = factory.newVariable();
  // Visited with literal 4 marks f as encoded, so it reads modelValues[2] = 0; t with literal 6
  // reads modelValues[3] = 2.
  f->visited = true;
  f->literal = 4;
  t->visited = true;
  t->literal = 6;
  TableSolver solver({1, 2, 0, 2});

  // mkAnd on two non-constant variables builds a real AND node, whose children are then replaced.
  // This lets the evaluator see exact operand lists, including empty ones, that folding would
  // never produce.
  auto andOf = [&](std::vector<Node> operands) {
    Node node = factory.mkAnd(f, t);
    node->children = std::move(operands);
    return node;
  };
  auto orOf = [&](std::vector<Node> operands) {
    Node node = factory.mkOr(f, t);
    node->children = std::move(operands);
    return node;
  };
  Node notT = factory.mkNot(t);
  notT->visited = false; // evaluation ignores the flags of operator nodes
  struct Case {
    const char *name;
    Node formula;
    int value;
  };
  // An empty AND is 2 and an empty OR is 0. In the EQ and NEQ cases an unknown operand acts as
  // false: u == t gives 0, and t != u gives 2.
  const std::vector<Case> cases = {
      {"f", f, 0},
      {"t", t, 2},
      {"u", u, 1},
      {"T", factory.getTrue(), 2},
      {"F", factory.getFalse(), 0},
      {"!f", factory.mkNot(f), 2},
      {"!t", notT, 0},
      {"!u", factory.mkNot(u), 1},
      {"and []", andOf({}), 2},
      {"and t t", andOf({t, t}), 2},
      {"and t u", andOf({t, u}), 1},
      {"and u f", andOf({u, f}), 0},
      {"and f u", andOf({f, u}), 0},
      {"or []", orOf({}), 0},
      {"or f f", orOf({f, f}), 0},
      {"or f u", orOf({f, u}), 1},
      {"or u t", orOf({u, t}), 2},
      {"or t u", orOf({t, u}), 2},
      {"u == u", factory.mkEq(u, factory.newVariable()), 2},
      {"u == t", factory.mkEq(u, t), 0},
      {"f == f", factory.mkEq(f, factory.mkNot(t)), 2},
      {"u != u", factory.mkNeq(u, factory.newVariable()), 0},
      {"f != t", factory.mkNeq(f, t), 2},
      {"t != u", factory.mkNeq(t, u), 2},
      {"program variable", factory.mkVariable(Formula_nodet::VAR, 0), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Formula_nodet::ValueMemo memo;
    EXPECT_EQ(c.formula->evaluate(solver, memo), c.value);
    // The memo holds the root's value as well as those of its operands.
    EXPECT_EQ(memo.at(c.formula), c.value);
  }
}

TEST(FormulaEvaluationTest, ValuesResolveProgramVariables) {
  FormulaFactory factory;
  Node t = factory.newVariable();
  t->visited = true;
  t->literal = 4;
  // t carries literal 4, so it reads modelValues[2] = 2 (true).
  TableSolver solver({1, 2, 2});
  Node v0 = factory.mkVariable(Formula_nodet::VAR, 0);
  Node v1 = factory.mkVariable(Formula_nodet::VAR, 1);
  Node primed = factory.mkVariable(Formula_nodet::PRIMED_VAR, 0);
  const std::vector<Node> values = {factory.mkNot(t), factory.getTrue()};
  Formula_nodet::ValueMemo memo;
  // v0 resolves to values[0] = !t = 0 and v1 to values[1] = T = 2, so the OR is 2.
  EXPECT_EQ(factory.mkOr(v0, v1)->evaluateWithValues(solver, values, memo), 2);
  EXPECT_EQ(memo.at(v0), 0);
  // A new memo keeps cached values from the previous call out of this evaluation.
  Formula_nodet::ValueMemo second;
  // The primed variable takes nothing from values and stays 1, so 2 AND 1 gives 1.
  EXPECT_EQ(factory.mkAnd(v1, primed)->evaluateWithValues(solver, values, second), 1);
}

TEST(FormulaEvaluationTest, UnderARealModel) {
  FormulaFactory factory;
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  Node unused = factory.newVariable();
  Node formula = factory.mkAnd(factory.mkNeq(a, b), a);
  Sat::Cnf cnf;
  // Clears the visited marks so addToCnf encodes every node. Evaluation then reads the marks and
  // literals it set.
  formula->clearVisited();
  formula->addToCnf(cnf);
  Sat::MinisatSolver solver;
  ASSERT_TRUE(solver.solve(cnf));
  Formula_nodet::ValueMemo memo;
  EXPECT_EQ(formula->evaluate(solver, memo), 2);
  EXPECT_EQ(a->evaluate(solver, memo), 2);
  EXPECT_EQ(b->evaluate(solver, memo), 0);
  // unused was never encoded and so stays 1, and 1 OR b's 0 gives 1.
  EXPECT_EQ(factory.mkOr(unused, b)->evaluate(solver, memo), 1);
}
