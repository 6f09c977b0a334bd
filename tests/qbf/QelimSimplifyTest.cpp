// Simplification steps on small crafted instances: units, pure literals,
// equivalences, hyper-unary resolution, OR gates and forward subsumption.

#include "qbf/QelimTestSupport.h"

#include <gtest/gtest.h>

using namespace QelimTest;

namespace {

// Builds tiny quantified formulas with feed and asserts that it reports no error. It then runs
// qelim_simplify, qelim_solve, qelim_substitute or qelim_subsume_all and inspects the emptyClause
// flag, the live clauses, variable values and equivalence classes. Tests that need equivalence or
// gate detection set QELIM_* variables through Environment before the Handle, because options are
// read at creation.
TEST(QelimSimplify, ContradictoryUnits) {
  Handle h;
  // (1) and (-1) contradict each other, so simplification must derive the empty clause.
  ASSERT_EQ(feed(h, {{'e', {1, 2}}}, {{1}, {-1}, {1, 2}}), nullptr);
  qelim_simplify(h);
  EXPECT_TRUE(h->emptyClause);
}

TEST(QelimSimplify, UnitPropagationShortensClauses) {
  Handle h;
  // Unit 1 satisfies (1 3 4) and shortens the other two clauses to (2 3) and (-2 4).
  ASSERT_EQ(feed(h, {{'a', {4}}, {'e', {1, 2, 3}}}, {{1}, {-1, 2, 3}, {-1, -2, 4}, {1, 3, 4}}), nullptr);
  qelim_simplify(h);
  EXPECT_FALSE(h->emptyClause);
  EXPECT_EQ(variable(h, 1), nullptr); // valued, without occurrences, not exported
  // -2 must hold (4 is reduced away), then 3 follows: nothing is left
  EXPECT_EQ(h->liveClauses, 0);
}

TEST(QelimSimplify, PureLiterals) {
  Handle h;
  // 1 universal only positive, 2 existential only positive, 3 both signs
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3, 4}}}, {{1, 3, 4}, {1, -3, -4}, {2, 3, -4}}), nullptr);
  // Candidates are recorded while clauses are fed, before any simplification runs.
  ASSERT_TRUE(h->pureCandidates.contains(variable(h, 1)));
  ASSERT_TRUE(h->pureCandidates.contains(variable(h, 2)));
  qelim_simplify(h);
  // 1 := FALSE removes it from both clauses, 2 := TRUE removes its clause
  EXPECT_EQ(sortedLiveClauses(h), (std::vector<Clause>{{-3, -4}, {3, 4}}));
}

TEST(QelimSimplify, EquivalentVariablesAreSubstituted) {
  Environment env{{"QELIM_EQUIVALENCES", "1"}};
  Handle h;
  // (1 -2) and (-1 2) state 1 <-> 2, and the class is built during feed.
  ASSERT_EQ(feed(h, {{'e', {1}}, {'e', {2, 3, 4}}}, {{2, 3, 4}, {1, -2}, {-1, 2}, {-2, -3, -4}}), nullptr);
  QelimEquivalenceClass *e = variable(h, 2)->equivalenceClass;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, variable(h, 1)->equivalenceClass);
  EXPECT_EQ(e->representative, variable(h, 1)); // smaller scope order
  qelim_simplify(h);
  // 2 becomes 1 everywhere; the two binary clauses are tautologies then
  EXPECT_EQ(sortedLiveClauses(h), (std::vector<Clause>{{-1, -3, -4}, {1, 3, 4}}));
}

// Equivalence between a universal and an existential is accepted when the existential lies inner
// to the universal. It yields the empty clause when the existential lies outer, and equating two
// universals yields it too.
TEST(QelimSimplify, EquivalenceScopeChecks) {
  Environment env{{"QELIM_EQUIVALENCES", "1"}};
  {
    Handle h;
    ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2}}}, {{1, -2}, {-1, 2}}), nullptr);
    EXPECT_EQ(qelim_solve(h), QELIM_TRUE);
  }
  {
    Handle h;
    ASSERT_EQ(feed(h, {{'e', {2}}, {'a', {1}}}, {{1, -2}, {-1, 2}}), nullptr);
    qelim_simplify(h);
    EXPECT_TRUE(h->emptyClause);
  }
  {
    Handle h;
    ASSERT_EQ(feed(h, {{'a', {1, 2}}, {'e', {3}}}, {{1, -2, 3}}), nullptr);
    qelim_substitute(h, variable(h, 1), literal(h, 2));
    EXPECT_TRUE(h->emptyClause);
  }
}

TEST(QelimSimplify, HyperUnaryResolution) {
  Environment env{{"QELIM_EQUIVALENCES", "1"}};
  Handle h;
  // Either 1 or 2 holds and each implies 3, so 3 is forced true.
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2}, {-1, 3}, {-2, 3}}), nullptr);
  qelim_simplify(h);
  QelimVariable *x = variable(h, 3);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value, QELIM_VALUE_TRUE);
}

TEST(QelimSimplify, GatesOverEqualInputsMakeOutputsEquivalent) {
  Environment env{{"QELIM_EQUIVALENCES", "1"}, {"QELIM_FUNCTIONS", "1"}, {"QELIM_HYPER1RES", "0"}};
  Handle h;
  // 3 <-> 1 | 2 and 4 <-> 1 | 2, plus a clause that tells 3 from 4
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3, 4, 5}}}, {{-3, 1, 2}, {3, -1}, {3, -2}, {-4, 1, 2}, {4, -1}, {4, -2}, {3, -4, 5}}),
            nullptr);
  qelim_simplify(h);
  ASSERT_FALSE(h->emptyClause);
  // deref maps both literals to their class representative, so equal pointers mean 3 and 4 were
  // merged.
  QelimLiteral *three = qelim_deref(h, literal(h, 3));
  QelimLiteral *four = qelim_deref(h, literal(h, 4));
  EXPECT_EQ(three, four);
}

TEST(QelimSimplify, GatesWithComplementaryOutputs) {
  Environment env{{"QELIM_EQUIVALENCES", "1"}, {"QELIM_FUNCTIONS", "1"}, {"QELIM_HYPER1RES", "0"}};
  // 3 <-> 1 | 2 and -4 <-> 1 | 2 make 3 == -4
  const std::vector<Clause> gates = {{-3, 1, 2}, {3, -1}, {3, -2}, {4, 1, 2}, {-4, -1}, {-4, -2}};
  Handle h;
  std::vector<Clause> satisfiable = gates;
  satisfiable.push_back({3, 4});
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3, 4}}}, satisfiable), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_TRUE);
  Handle g;
  std::vector<Clause> contradictory = gates;
  // Adding 3 <-> 4 to 3 == -4 leaves no model.
  contradictory.push_back({3, -4});
  contradictory.push_back({-3, 4});
  ASSERT_EQ(feed(g, {{'e', {1, 2, 3, 4}}}, contradictory), nullptr);
  EXPECT_EQ(qelim_solve(g), QELIM_FALSE);
}

struct SubsumeCase {
  const char *name;
  const char *backwardSubsume;
  std::vector<Clause> clauses;
  std::vector<Clause> left;
};

TEST(QelimSimplify, ForwardSubsumptionPass) {
  // Backward subsumption is off, so every clause is stored at feed time. The forward pass removes
  // a clause only when an earlier clause subsumes it. (1 2 3) goes when (1 2) precedes it and
  // stays when (1 2) comes last. Of two equal clauses, the second goes, since (2 1) is stored
  // sorted as (1 2).
  const std::vector<SubsumeCase> cases = {
      {"shorter clause first", "0", {{1, 2}, {1, 2, 3}}, {{1, 2}}},
      {"shorter clause last", "0", {{1, 2, 3}, {1, 2}}, {{1, 2, 3}, {1, 2}}},
      {"equal clauses without backward subsumption", "0", {{1, 2}, {2, 1}}, {{1, 2}}},
  };
  for (const SubsumeCase &c : cases) {
    SCOPED_TRACE(c.name);
    Environment env{{"QELIM_BACKWARD_SUBSUME", c.backwardSubsume}};
    Handle h;
    ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, c.clauses), nullptr);
    qelim_subsume_all(h);
    EXPECT_EQ(liveClauses(h), c.left);
  }
}

} // namespace
