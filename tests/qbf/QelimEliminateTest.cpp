// Elimination: cost arithmetic and estimates, resolution and expansion steps,
// the choice limits and the values of exported variables at the end.

#include "qbf/QelimTestSupport.h"

#include <gtest/gtest.h>

using namespace QelimTest;

namespace {

TEST(QelimEliminate, SaturatingCostArithmetic) {
  struct Row {
    char op;
    int a, b, expected;
  };
  const std::vector<Row> rows = {
      {'+', 3, 4, 7},
      {'+', QELIM_COST_INF, -5, QELIM_COST_INF},
      {'+', 2147483640, 5, QELIM_COST_INF},
      {'+', -2147483647, -1, QELIM_COST_INF},
      {'*', 0, QELIM_COST_INF, 0},
      {'*', 3, QELIM_COST_INF, QELIM_COST_INF},
      {'*', 70000, 70000, QELIM_COST_INF},
      {'*', -3, 4, -12},
      {'-', 5, 9, -4},
      {'-', 0, QELIM_COST_INF, -QELIM_COST_INF},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + r.op + std::to_string(r.b));
    int got = r.op == '+' ? qelim_cost_add(r.a, r.b) : r.op == '*' ? qelim_cost_mul(r.a, r.b) : qelim_cost_sub(r.a, r.b);
    EXPECT_EQ(got, r.expected);
  }
}

TEST(QelimEliminate, ExistentialAndUniversalCosts) {
  Environment env{{"QELIM_BACKWARD_SUBSUME", "0"}};
  Handle h;
  // 1 occurs positively in three binary clauses and negatively in two
  ASSERT_EQ(feed(h, {{'a', {9}}, {'e', {1, 2, 3, 4, 5, 6}}}, {{1, 2}, {1, 3}, {1, 4}, {-1, 5}, {-1, 6}, {9, 2, 5}}),
            nullptr);
  EXPECT_EQ(qelim_existential_cost(h, variable(h, 1)), 2);
  EXPECT_EQ(qelim_universal_cost(h, variable(h, 9)), -4);
  variable(h, 1)->value = QELIM_VALUE_TRUE;
  EXPECT_EQ(qelim_existential_cost(h, variable(h, 1)), QELIM_COST_VALUED);
  variable(h, 1)->value = QELIM_VALUE_NONE;
  variable(h, 1)->eliminating = true;
  EXPECT_EQ(qelim_existential_cost(h, variable(h, 1)), QELIM_COST_UNAVAILABLE);
  variable(h, 1)->eliminating = false;
}

TEST(QelimEliminate, ResolutionOfATautologousPairLeavesNothing) {
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2}}}, {{1, 2}, {-1, -2}}), nullptr);
  EXPECT_EQ(qelim_existential_cost(h, variable(h, 2)), -2);
  EXPECT_EQ(qelim_eliminate(h), QELIM_TRUE);
  EXPECT_EQ(h->liveClauses, 0);
}

TEST(QelimEliminate, ResolveVariable) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3, 4}}}, {{1, 2}, {1, 3}, {-1, 4}, {-1, -2}}), nullptr);
  variable(h, 1)->eliminating = true;
  qelim_resolve_variable(h, variable(h, 1));
  // (2 4) (2 -2)=tautology (3 4) (3 -2)
  EXPECT_EQ(sortedLiveClauses(h), (std::vector<Clause>{{-2, 3}, {2, 4}, {3, 4}}));
  EXPECT_TRUE(variable(h, 1)->removed); // exported: kept without occurrences
  EXPECT_TRUE(h->exportedRemoved.contains(variable(h, 1)));
}

TEST(QelimEliminate, ExpansionCopiesOnlyConnectedVariables) {
  for (const char *reduce : {"1", "0"}) {
    SCOPED_TRACE(reduce);
    Environment env{{"QELIM_FORWARD_SUBSUME", "0"}, {"QELIM_RECYCLE_INDICES", "0"}, {"QELIM_REDUCE_SCOPE", reduce}};
    Handle h;
    // x=1 universal; 2,3 connected to x, 4,5 in a separate component
    ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3, 4, 5}}}, {{1, 2, 3}, {-1, -2, 3}, {-3, 2}, {4, 5}, {-4, -5}}),
              nullptr);
    qelim_simplify(h);
    size_t before = h->variables.size();
    variable(h, 1)->eliminating = true;
    qelim_expand_universal(h, variable(h, 1));
    EXPECT_EQ(variable(h, 1), nullptr);
    // copies of 2 and 3 only, unless the whole block is copied
    EXPECT_EQ(h->variables.size(), before + (reduce[0] == '1' ? 2 : 4));
    EXPECT_FALSE(qelim_has_universal_variables(h));
  }
}

TEST(QelimEliminate, ExpansionIsExactOnTheInstanceLevel) {
  struct Row {
    const char *reduce;
    const char *recycle;
  };
  for (const Row &r : std::vector<Row>{{"1", "1"}, {"0", "1"}, {"1", "0"}, {"0", "0"}}) {
    SCOPED_TRACE(std::string("reduce ") + r.reduce + " recycle " + r.recycle);
    Environment env{{"QELIM_REDUCE_SCOPE", r.reduce}, {"QELIM_RECYCLE_INDICES", r.recycle},
                    {"QELIM_HARD_EXISTS_LIMIT", "-100"}};
    Handle t, f;
    // forall 1 2 exists 3: 3 == 1 xor 2 is true; with 3 outside it is false
    const std::vector<Clause> xorClauses = {{1, 2, -3}, {-1, -2, -3}, {1, -2, 3}, {-1, 2, 3}};
    ASSERT_EQ(feed(t, {{'a', {1, 2}}, {'e', {3}}}, xorClauses), nullptr);
    ASSERT_EQ(feed(f, {{'a', {1}}, {'e', {3}}, {'a', {2}}}, xorClauses), nullptr);
    EXPECT_EQ(qelim_solve(t), QELIM_TRUE);
    EXPECT_EQ(qelim_solve(f), QELIM_FALSE);
  }
}

TEST(QelimEliminate, LiteralsPerClauseLimitGrowsWhenItForcesExpansion) {
  Environment env{{"QELIM_LITERALS_PER_CLAUSE_LIMIT", "0"}, {"QELIM_LITERALS_PER_CLAUSE_FACTOR", "2"},
                  {"QELIM_HARD_EXISTS_LIMIT", "100000"}, {"QELIM_SOFT_EXISTS_LIMIT", "-100000"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}, {'a', {4}}, {'e', {5, 6}}},
                 {{1, 2, 5}, {-1, 3, -5}, {4, 5, 6}, {-4, -5, -6}, {2, 3, 6}, {-2, -3, -6}}),
            nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_TRUE);
  EXPECT_EQ(h->literalsPerClauseLimit, 0.0); // 0 times the factor stays 0
  Environment env2{{"QELIM_LITERALS_PER_CLAUSE_LIMIT", "1"}};
  Handle g;
  ASSERT_EQ(feed(g, {{'a', {1}}, {'e', {2, 3}}, {'a', {4}}, {'e', {5, 6}}},
                 {{1, 2, 5}, {-1, 3, -5}, {4, 5, 6}, {-4, -5, -6}, {2, 3, 6}, {-2, -3, -6}}),
            nullptr);
  qelim_solve(g);
  EXPECT_GT(g->literalsPerClauseLimit, 1.0);
}

TEST(QelimEliminate, ForallOffResolvesRegardlessOfTheHardLimit) {
  Environment env{{"QELIM_FORALL", "0"}, {"QELIM_HARD_EXISTS_LIMIT", "-1000"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2, 3}, {1, -3, 2}, {-1, -2, -3}}), nullptr);
  size_t before = h->variables.size();
  // the existentials are resolved away, nothing is expanded (2 == -1 makes it true)
  EXPECT_EQ(qelim_solve(h), QELIM_TRUE);
  EXPECT_EQ(h->variables.size(), before);
}

TEST(QelimEliminate, RemovedExportedVariableGetsFalse) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2}, {-1, 2}, {2, -3}, {-2, 1, -3}}), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_TRUE);
  for (int i = 1; i <= 3; i++)
    EXPECT_NE(qelim_variable_value(h, i), -1) << i;
}

TEST(QelimEliminate, EmptyClauseAfterEliminationIsFalseWithoutSat) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1}}, {'a', {2}}, {'e', {3}}}, {{1, 2, 3}, {1, 2, -3}, {-1, 2}, {-1, -2, 3}, {-1, -2, -3}}),
            nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_FALSE);
}

TEST(QelimEliminate, SubsumedClauseStillGetsItsExpansionCopy) {
  // expanding 5 adds (-8), which subsumes (5 -8) before that clause's copy
  // (the x = FALSE image, a unit on the copy of 8) is made
  Environment env{{"QELIM_HARD_EXISTS_LIMIT", "0"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {4}}, {'a', {5}}, {'e', {8}}}, {{-4, 5, 8}, {-5, -8}, {4, 8}, {5, -8}}), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_FALSE);
}

} // namespace
