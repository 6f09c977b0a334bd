// Elimination: cost arithmetic and estimates, resolution and expansion steps,
// the choice limits and the values of exported variables at the end.

#include "qbf/QbfInstanceGenerator.h"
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
    int got = r.op == '+'   ? qelim_cost_add(r.a, r.b)
              : r.op == '*' ? qelim_cost_mul(r.a, r.b)
                            : qelim_cost_sub(r.a, r.b);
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
    ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3, 4, 5}}}, {{1, 2, 3}, {-1, -2, 3}, {-3, 2}, {4, 5}, {-4, -5}}), nullptr);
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
    Environment env{
        {"QELIM_REDUCE_SCOPE", r.reduce}, {"QELIM_RECYCLE_INDICES", r.recycle}, {"QELIM_HARD_EXISTS_LIMIT", "-100"}};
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
  Environment env{{"QELIM_LITERALS_PER_CLAUSE_LIMIT", "0"},
                  {"QELIM_LITERALS_PER_CLAUSE_FACTOR", "2"},
                  {"QELIM_HARD_EXISTS_LIMIT", "100000"},
                  {"QELIM_SOFT_EXISTS_LIMIT", "-100000"}};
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

// Counterexample-guided expansion on exists-forall-exists formulas: decided
// answers with a witness for the outer block, and no answer for other shapes.
TEST(QelimEliminate, GuidedExpansionDecidesThreeBlockFormulas) {
  struct Row {
    const char *name;
    Prefix prefix;
    std::vector<Clause> clauses;
    int expected;
    int witness; // signed outer literal that must hold after a true answer, 0 none
  };
  const std::vector<Row> rows = {
      // u = FALSE leaves (1 | 3) and (1 | -3): 1 must be TRUE, then 3 copies u
      {"true, outer forced",
       {{'e', {1}}, {'a', {2}}, {'e', {3}}},
       {{1, 2, 3}, {1, 2, -3}, {-2, 3}, {2, -3}},
       QELIM_TRUE,
       1},
      // 1 = FALSE is refuted by u = FALSE, 1 = TRUE by u = TRUE: two expansions
      {"false after two counterexamples",
       {{'e', {1}}, {'a', {2}}, {'e', {3}}},
       {{1, 2, 3}, {1, 2, -3}, {-1, -2, 3}, {-1, -2, -3}},
       QELIM_FALSE,
       0},
      // 4 = 2 xor 3; 2 = 3 = FALSE then needs 1
      {"true with two universals",
       {{'e', {1}}, {'a', {2, 3}}, {'e', {4}}},
       {{2, 3, -4}, {-2, -3, -4}, {2, -3, 4}, {-2, 3, 4}, {1, 2, 4}},
       QELIM_TRUE,
       1},
      {"one alternation is left to elimination", {{'a', {1}}, {'e', {2}}}, {{1, 2}, {-1, -2}}, QELIM_UNDECIDED, 0},
      {"four blocks are left to elimination",
       {{'e', {1}}, {'a', {2}}, {'e', {3}}, {'a', {4}}, {'e', {5}}},
       {{1, 2, 3}, {-3, 4, 5}, {-1, -2, -5}},
       QELIM_UNDECIDED,
       0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Handle h;
    ASSERT_EQ(feed(h, r.prefix, r.clauses), nullptr);
    EXPECT_EQ(qelim_guided_expansion(h, 1), r.expected);
    if (r.witness) {
      EXPECT_EQ(qelim_variable_value(h, r.witness > 0 ? r.witness : -r.witness), r.witness > 0 ? 1 : 0);
    }
    Handle whole;
    ASSERT_EQ(feed(whole, r.prefix, r.clauses), nullptr);
    if (r.expected != QELIM_UNDECIDED) {
      EXPECT_EQ(qelim_solve(whole), r.expected);
    }
  }
  Handle few;
  ASSERT_EQ(feed(few, rows[0].prefix, rows[0].clauses), nullptr);
  EXPECT_EQ(qelim_guided_expansion(few, 2), QELIM_UNDECIDED); // one universal is below the bound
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

namespace {

// From scratch, as the choice is defined: the scopes inside the innermost
// occupied universal scope (all of them when it is innermost itself), their
// sums, and the cheapest existential among them (ties: innermost, then index).
struct Reference {
  long literals = 0, clauses = 0;
  QelimVariable *best = nullptr;
};

Reference reference(QelimHandle *h) {
  Reference r;
  std::vector<QelimScope *> occupied;
  for (QelimScope *s = h->outermost; s; s = s->inner)
    if (!s->variables.empty())
      occupied.push_back(s);
  if (occupied.empty())
    return r;
  size_t first = occupied.size() - 1;
  if (occupied.back()->quantifier == QELIM_EXISTS)
    while (first > 0 && occupied[first - 1]->quantifier == QELIM_EXISTS)
      first--;
  long bestCost = 0;
  int bestSequence = 0;
  for (size_t i = first; i < occupied.size(); i++) {
    QelimScope *s = occupied[i];
    r.literals += s->literalSum;
    r.clauses += s->clauses.count;
    if (s->quantifier != QELIM_EXISTS)
      continue;
    for (QelimVariable *v = s->variables.first; v; v = v->scopeLink.next) {
      int cost = qelim_existential_cost(h, v);
      if (cost > QELIM_COST_INF)
        continue;
      bool better = !r.best || cost < bestCost ||
                    (cost == bestCost &&
                     (s->sequence > bestSequence || (s->sequence == bestSequence && v->index < r.best->index)));
      if (better) {
        r.best = v;
        bestCost = cost;
        bestSequence = s->sequence;
      }
    }
  }
  return r;
}

} // namespace

// The block sums and the candidate heap are kept up to date step by step; they
// must agree with a fresh walk after resolutions, expansions and simplification.
TEST(QelimEliminate, IncrementalChoiceAgreesWithAFreshWalk) {
  for (uint64_t seed = 1; seed <= 60; seed++) {
    QbfTest::QbfInstance q = seed % 3 ? QbfTest::randomInstance(seed * 131, 30) : QbfTest::manyUniversalsInstance(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + q.qdimacs());
    Handle h;
    Prefix prefix; // one scope per variable, as the engine opens them
    for (const auto &block : q.prefix)
      for (int v : block.second)
        prefix.push_back({block.first, {v}});
    ASSERT_EQ(feed(h, prefix, q.clauses), nullptr);
    qelim_simplify(h);
    for (int step = 0; step < 12 && !h->emptyClause && h->liveClauses > 0; step++) {
      Reference r = reference(h);
      long literals, clauses;
      qelim_innermost_block_sums(h, &literals, &clauses);
      ASSERT_EQ(literals, r.literals) << "step " << step;
      ASSERT_EQ(clauses, r.clauses) << "step " << step;
      QelimScope *inner = h->occupiedScopes.last;
      if (inner->quantifier == QELIM_EXISTS) {
        ASSERT_EQ(qelim_best_existential(h), r.best) << "step " << step;
      }
      // resolve the candidate, or expand the innermost universal when the
      // candidate is expensive or missing
      QelimVariable *next = r.best && (r.best->cost < 20 || step % 2) ? r.best : nullptr;
      if (!next) {
        if (QelimScope *s = h->occupiedUniversals.last)
          next = s->variables.first;
        if (!next)
          next = r.best;
      }
      if (!next)
        break;
      next->eliminating = true;
      if (next->scope->quantifier == QELIM_EXISTS)
        qelim_resolve_variable(h, next);
      else
        qelim_expand_universal(h, next);
      qelim_simplify(h);
    }
  }
}
