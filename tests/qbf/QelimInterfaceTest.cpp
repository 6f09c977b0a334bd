// Call interface of the built-in QBF solver: error texts and their order,
// answers on small formulas, exported values and handle release.

#include "qbf/qelim.h"

#include "qbf/QelimTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace QelimTest;

namespace {

// A call sequence: 'o'/'O' opens an existential/universal scope, 'l' adds a literal.
struct Call {
  // For 'l' this is the literal passed on, with 0 closing the scope or clause. For 'o' and 'O' it
  // is not used: the test passes 0 or 1 based on the kind alone.
  char kind;
  int value;
};

// One sequence of interface calls in which every call but the last must succeed, and the last must
// fail with `expected`.
struct ErrorCase {
  const char *name;
  std::vector<Call> calls;
  const char *expected; // error text of the last call
};

TEST(QelimInterface, ErrorTextsInOrder) {
  const std::vector<ErrorCase> cases = {
      {"scope after a closed clause", {{'l', 1}, {'l', 0}, {'o', 0}}, "misplaced quantifier prefix"},
      {"scope while clause literals are pending", {{'l', 1}, {'o', 0}}, "misplaced quantifier prefix"},
      {"second scope opened without closing", {{'o', 0}, {'O', 0}}, "'0' missing"},
      {"scope variables pending", {{'o', 0}, {'l', 1}, {'o', 0}}, "'0' missing"},
      {"negative quantified variable", {{'o', 0}, {'l', -3}}, "negative quantified variable"},
      {"variable quantified twice",
       {{'o', 0}, {'l', 1}, {'l', 0}, {'O', 0}, {'l', 2}, {'l', 1}, {'l', 0}},
       "variable already quantified earlier"},
      {"duplicate inside one scope", {{'o', 0}, {'l', 4}, {'l', 4}, {'l', 0}}, "variable already quantified earlier"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    const char *last = nullptr;
    for (size_t i = 0; i < c.calls.size(); i++) {
      const Call &call = c.calls[i];
      // 'O' opens a universal scope (argument 1). 'o' opens an existential one (argument 0).
      last = call.kind == 'l' ? qelim_add_literal(h, call.value) : qelim_open_scope(h, call.kind == 'O' ? 1 : 0);
      // Earlier calls must succeed, so that the error is known to come from the last call and not
      // from one before it.
      if (i + 1 < c.calls.size()) {
        ASSERT_EQ(last, nullptr) << "call " << i;
      }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, c.expected);
  }
}

// A rejected negative scope literal leaves the scope open for further variables. Variable 3 is
// never created, while 2 is.
TEST(QelimInterface, NegativeScopeVariableIsNotStored) {
  Handle h;
  ASSERT_EQ(qelim_open_scope(h, 0), nullptr);
  EXPECT_STREQ(qelim_add_literal(h, -3), "negative quantified variable");
  ASSERT_EQ(qelim_add_literal(h, 2), nullptr);
  ASSERT_EQ(qelim_add_literal(h, 0), nullptr);
  EXPECT_EQ(variable(h, 3), nullptr);
  EXPECT_NE(variable(h, 2), nullptr);
}

struct AnswerCase {
  const char *name;
  Prefix prefix;
  std::vector<Clause> clauses;
  int expected;
};

// Quantifier order decides several cases. "x == y" is true when y is chosen after x, and false
// when y must be fixed first. In the xor cases, the clauses force 3 to equal 1 xor 2: it can be
// satisfied when both universals come before 3, but not when 2 is chosen after 3.
TEST(QelimInterface, AnswersSmallFormulas) {
  const std::vector<AnswerCase> cases = {
      {"no clauses", {}, {}, QELIM_TRUE},
      {"empty clause", {{'e', {1}}}, {{1}, {}}, QELIM_FALSE},
      {"forall x exists y, x == y", {{'a', {1}}, {'e', {2}}}, {{1, -2}, {-1, 2}}, QELIM_TRUE},
      {"exists y forall x, x == y", {{'e', {2}}, {'a', {1}}}, {{1, -2}, {-1, 2}}, QELIM_FALSE},
      {"all clauses vanish", {{'e', {1, 2}}}, {{1, 2}, {1, -2}}, QELIM_TRUE},
      {"propositional unsat", {}, {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}}, QELIM_FALSE},
      {"propositional sat", {}, {{1, 2, 3}, {-1, -2}, {-2, -3}, {2, 3}}, QELIM_TRUE},
      {"universal only clause", {{'e', {1}}, {'a', {2}}}, {{2}}, QELIM_FALSE},
      {"forall x exists z, z != x", {{'a', {1}}, {'e', {2}}}, {{1, 2}, {-1, -2}}, QELIM_TRUE},
      {"xor of two universals",
       {{'a', {1, 2}}, {'e', {3}}},
       {{1, 2, -3}, {-1, -2, -3}, {1, -2, 3}, {-1, 2, 3}},
       QELIM_TRUE},
      {"xor needs the inner universal",
       {{'a', {1}}, {'e', {3}}, {'a', {2}}},
       {{1, 2, -3}, {-1, -2, -3}, {1, -2, 3}, {-1, 2, 3}},
       QELIM_FALSE},
  };
  for (const AnswerCase &c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    ASSERT_EQ(feed(h, c.prefix, c.clauses), nullptr);
    EXPECT_EQ(qelim_solve(h), c.expected);
  }
}

// Clause {-1} forces 1 false, {1,2} then forces 2 true, and {3,-2} forces 3 true. Values read back
// as 0 for false and 1 for true, with -1 for variable 4, which never occurs. The exported
// assignment lists these as signed literals ending in 0.
TEST(QelimInterface, ExportedAssignmentOfPropositionalFormula) {
  Handle h;
  ASSERT_EQ(feed(h, {}, {{1, 2}, {-1}, {3, -2}}), nullptr);
  ASSERT_EQ(qelim_solve(h), QELIM_TRUE);
  EXPECT_EQ(qelim_variable_value(h, 1), 0);
  EXPECT_EQ(qelim_variable_value(h, 2), 1);
  EXPECT_EQ(qelim_variable_value(h, 3), 1);
  EXPECT_EQ(qelim_variable_value(h, 4), -1);
  const int *a = qelim_exported_assignment(h);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{-1, 2, 3, 0}));
}

// Under a prefix, only scope variables are exported. Variable 2, seen first in a clause, is
// expected to be placed in the default scope, and the counter of new-variable literals covers both
// occurrences.
TEST(QelimInterface, VariablesFirstSeenInClausesAreNotExportedUnderAPrefix) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1}}}, {{1, 2}}), nullptr);
  EXPECT_TRUE(variable(h, 1)->exported);
  EXPECT_FALSE(variable(h, 2)->exported);
  EXPECT_EQ(variable(h, 2)->scope, h->defaultScope);
  EXPECT_EQ(h->literalsOfNewVariables, 2); // the scope's 1 and the clause's 2
}

// Destroy is called right after create, after a failed duplicate-quantification call, and after
// solving. Peak memory is checked never to fall below current use, and solving is checked never to
// lower it.
TEST(QelimInterface, DestroyIsSafeInAnyState) {
  qelim_destroy(qelim_create());
  QelimHandle *h = qelim_create();
  qelim_open_scope(h, 0);
  qelim_add_literal(h, 1);
  qelim_add_literal(h, 0);
  qelim_open_scope(h, 1);
  qelim_add_literal(h, 1);
  EXPECT_STREQ(qelim_add_literal(h, 0), "variable already quantified earlier");
  qelim_destroy(h);
  h = qelim_create();
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2}, {-3, 2}}), nullptr);
  size_t peakBefore = qelim_peak_bytes(h);
  EXPECT_GT(qelim_current_bytes(h), 0u);
  qelim_solve(h);
  EXPECT_GE(qelim_peak_bytes(h), peakBefore);
  EXPECT_GE(qelim_peak_bytes(h), qelim_current_bytes(h));
  qelim_destroy(h);
}

// Two handles with different formulas are solved in reverse order of feeding, to show that solving
// one leaves the other's answer unchanged.
TEST(QelimInterface, HandlesAreIndependent) {
  Handle a, b;
  ASSERT_EQ(feed(a, {{'e', {1}}}, {{1}, {-1}}), nullptr);
  ASSERT_EQ(feed(b, {{'a', {1}}, {'e', {2}}}, {{1, 2}, {-1, -2}}), nullptr);
  EXPECT_EQ(qelim_solve(b), QELIM_TRUE);
  EXPECT_EQ(qelim_solve(a), QELIM_FALSE);
}

TEST(QelimInterface, FixedTexts) {
  // The same text the front end prints for --version.
  EXPECT_STREQ(qelim_version_text(), "3.0");
  EXPECT_NE(std::string(qelim_notice_text()), "");
  EXPECT_NE(std::string(qelim_revision_id()), "");
}

// Rewinds first, because the writer left the position at the end of the file.
static std::string contents(FILE *file) {
  std::string text;
  rewind(file);
  for (int c = fgetc(file); c != EOF; c = fgetc(file))
    text += static_cast<char>(c);
  return text;
}

// Log lines follow the redirected output; the statistics report borrows a
// stream for its call only and writes nothing to it.
TEST(QelimInterface, RedirectedOutputAndSilentStatistics) {
  FILE *log = tmpfile();
  FILE *report = tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_NE(report, nullptr);
  {
    Environment env{{"QELIM_EXISTS", "0"}, {"QELIM_FORALL", "0"}};
    Handle h;
    qelim_redirect_output(h, log);
    qelim_report_statistics(h, report);
    EXPECT_EQ(h->output, log);
    h->backend = nullptr; // so that the undecided formula is logged
    ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2, 3}, {1, -3, 2}, {-1, -2, -3}}), nullptr);
    // With existential and universal elimination switched off by the environment and no backend,
    // the formula remains undecided.
    EXPECT_EQ(qelim_solve(h), QELIM_UNDECIDED);
  }
  // The undecided outcome is written to the redirected log stream.
  EXPECT_EQ(contents(log), "c qel (no sat solver available)\n");
  EXPECT_EQ(contents(report), "");
  fclose(log); // not the solver's to close
  fclose(report);
}

TEST(QelimInterface, UndecidedWhenEliminationIsSwitchedOff) {
  Environment env{{"QELIM_EXISTS", "0"}, {"QELIM_FORALL", "0"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2, 3}, {1, -3, 2}, {-1, -2, -3}}), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_UNDECIDED);
}

// With a time limit of 0, the solver must stop and report the time limit before its first step,
// even on a formula it would otherwise decide.
TEST(QelimInterface, TimeLimitZeroStopsBeforeTheFirstStep) {
  Environment env{{"QELIM_TIME_LIMIT", "0"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2, 3}, {1, -3, 2}, {-1, -2, -3}}), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_TIME_LIMIT);
}

// A space limit of 0 stops the solver in the same way, reporting the space limit instead.
TEST(QelimInterface, SpaceLimitZeroStopsBeforeTheFirstStep) {
  Environment env{{"QELIM_SPACE_LIMIT", "0"}};
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2, 3}, {-1, -2, 3}, {1, -3, 2}, {-1, -2, -3}}), nullptr);
  EXPECT_EQ(qelim_solve(h), QELIM_SPACE_LIMIT);
}

} // namespace
