/*
 * Tests a propagator over Horn clauses written as signed literals, where literal k names variable
 * k-1 and negative literals form the body. Each test resets the propagator, adds variables, facts
 * and clauses, then compares the satisfiability flag and the order of derived variables. The cases
 * pin which literal is the head, failure once a goal's body is derived, depth-first order, counted
 * removal of duplicates, and a chain of 200000 variables.
 */
#include "support/HornPropagator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clause = HornPropagator::Clause;

struct Outcome {
  bool satisfiable;
  std::vector<int> derived;
};

// Propagates into a fresh vector, so each result holds only what that one call appended.
Outcome propagate(HornPropagator &propagator) {
  Outcome outcome;
  outcome.satisfiable = propagator.propagate(outcome.derived);
  return outcome;
}

TEST(HornPropagatorTest, Propagation) {
  struct Case {
    const char *name;
    int variables;
    std::vector<Clause> clauses;
    bool satisfiable;
    std::vector<int> derived;
  };
  // A clause without a positive literal is a goal: once its body is derived, the result is
  // unsatisfiable. {1, 2} derives only variable 0, its smallest positive literal. "head without a
  // node" adds no variables yet still derives 0 and 2.
  const Case cases[] = {
      {"fact and rule", 2, {{1}, {-1, 2}}, true, {0, 1}},
      {"goal reached", 2, {{1}, {-1, 2}, {-2}}, false, {0, 1}},
      {"rule never fires", 3, {{1}, {-2, 3}}, true, {0}},
      {"only smallest positive is the head", 2, {{1, 2}}, true, {0}},
      {"empty clause never fires", 1, {{}, {1}}, true, {0}},
      {"two-variable body", 3, {{1}, {2}, {-1, -2, 3}}, true, {0, 1, 2}},
      {"two-variable body half derived", 3, {{1}, {-1, -2, 3}}, true, {0}},
      // Depth-first: the successors of 0 first (1 and then what 1 implies),
      // then the entries of 0.
      {"depth-first order", 5, {{1}, {-1, 2}, {-2, 4}, {-1, 3}, {-1, -3, 5}}, true, {0, 1, 3, 2, 4}},
      {"goal over two variables", 2, {{1}, {2}, {-1, -2}}, false, {0, 1}},
      {"head without a node", 0, {{1}, {-1, 3}}, true, {0, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HornPropagator propagator;
    propagator.reset();
    propagator.addVariables(c.variables);
    for (const Clause &clause : c.clauses)
      propagator.addClause(clause);
    const Outcome outcome = propagate(propagator);
    EXPECT_EQ(outcome.satisfiable, c.satisfiable);
    EXPECT_EQ(outcome.derived, c.derived);
  }
}

// propagate appends without clearing the caller's vector, and a second run repeats the same
// derivation and result, giving {0, 1} twice.
TEST(HornPropagatorTest, RepeatedPropagationAppends) {
  HornPropagator propagator;
  propagator.reset();
  propagator.addVariables(2);
  propagator.addClause({1});
  propagator.addClause({-1, 2});
  propagator.addClause({-2});
  std::vector<int> derived;
  EXPECT_FALSE(propagator.propagate(derived));
  EXPECT_FALSE(propagator.propagate(derived));
  EXPECT_EQ(derived, (std::vector<int>{0, 1, 0, 1}));
}

// addFact takes a 0-based variable, like the clause {v+1}. Clauses are counted: the duplicate
// needs two removals before variable 2 stops being derived.
TEST(HornPropagatorTest, RemovingClausesAndFacts) {
  HornPropagator propagator;
  propagator.reset();
  propagator.addVariables(4);
  propagator.addFact(0);
  propagator.addFact(1);
  propagator.addClause({-1, -2, 3});
  propagator.addClause({-1, -2, 4});
  propagator.addClause({-1, -2, 3});
  EXPECT_EQ(propagate(propagator).derived, (std::vector<int>{0, 1, 2, 3}));
  propagator.removeClause({-1, -2, 3});
  // One copy is still in force; it now comes after the entry for 3.
  EXPECT_EQ(propagate(propagator).derived, (std::vector<int>{0, 1, 3, 2}));
  propagator.removeClause({-1, -2, 3});
  EXPECT_EQ(propagate(propagator).derived, (std::vector<int>{0, 1, 3}));
  // Neither removal finds a copy left, so nothing changes; only removeFact(1) narrows the result
  // to variable 0.
  propagator.removeClause({-1, -2, 3});
  propagator.removeClause({-3, -4});
  propagator.removeFact(1);
  EXPECT_EQ(propagate(propagator).derived, (std::vector<int>{0}));
  propagator.addClause({-1, 2});
  propagator.addClause({-1, -2});
  EXPECT_FALSE(propagate(propagator).satisfiable);
  propagator.removeClause({-1, -2});
  propagator.removeClause({-1, 2});
  const Outcome outcome = propagate(propagator);
  EXPECT_TRUE(outcome.satisfiable);
  EXPECT_EQ(outcome.derived, (std::vector<int>{0}));
}

// After clearClauses the fact on variable 2 no longer holds and nothing is derived; after two new
// variables, {2} derives only variable 1 before the goal {-2} fails.
TEST(HornPropagatorTest, ClearClausesDropsFactsOnRemovedVariables) {
  HornPropagator propagator;
  propagator.reset();
  propagator.addVariables(3);
  propagator.addFact(2);
  propagator.addClause({1});
  propagator.addClause({-1, -3});
  EXPECT_FALSE(propagate(propagator).satisfiable);
  propagator.clearClauses();
  Outcome outcome = propagate(propagator);
  EXPECT_TRUE(outcome.satisfiable);
  EXPECT_TRUE(outcome.derived.empty());
  propagator.addVariables(2);
  propagator.addClause({2});
  propagator.addClause({-2});
  outcome = propagate(propagator);
  EXPECT_FALSE(outcome.satisfiable);
  EXPECT_EQ(outcome.derived, (std::vector<int>{1}));
}

// Every one of the 200000 variables must be derived from the fact on variable 0, the last being
// 199999.
TEST(HornPropagatorTest, LongImplicationChain) {
  const int length = 200000;
  HornPropagator propagator;
  propagator.reset();
  propagator.addVariables(length);
  propagator.addFact(0);
  for (int v = 0; v + 1 < length; ++v) {
    // Alternating one-variable rules and two-variable entries (v-1, v -> v+1).
    if (v % 2 == 0)
      propagator.addClause({-(v + 1), v + 2});
    else
      propagator.addClause({-(v + 1), -v, v + 2});
  }
  const Outcome outcome = propagate(propagator);
  EXPECT_TRUE(outcome.satisfiable);
  ASSERT_EQ(outcome.derived.size(), size_t(length));
  EXPECT_EQ(outcome.derived.back(), length - 1);
}

} // namespace
