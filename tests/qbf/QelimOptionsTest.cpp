// Tuning options: the table, environment reading (strict syntax, range check,
// reading stops at the first bad value) and the dependency rules.

#include "qbf/QelimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace QelimTest;

namespace {

// Checks the option table that qelim_create builds, how it reads QELIM_* environment values, and
// the dependency rules that then adjust h->opts. Values are read when a handle is created, so each
// setting must be in the environment before the handle exists and is removed afterwards. The
// Environment guard and the explicit setenv/unsetenv pairs do this. The table keeps the raw
// defaults, while opts holds the values after the rules, so the two can differ for one option.
TEST(QelimOptions, TableOrderNamesAndDefaults) {
  struct Row {
    const char *environment;
    const char *text;
    bool isInteger;
    double value;
  };
  // Rows follow the exact order of h->options, since entries are matched by position. The value
  // column is a double for both kinds, so integer defaults such as 1000 are cast to int before
  // comparing.
  const std::vector<Row> rows = {
      {"QELIM_BACKWARD_PROCESSING", "--backward-processing=", true, 1},
      {"QELIM_BACKWARD_SUBSUME", "--backward-subsume=", true, 1},
      {"QELIM_BINSTRENGTHEN", "--binstrengthen=", true, 1},
      {"QELIM_CHECK", "--check=", true, 0},
      {"QELIM_EQUIVALENCES", "--equivalences=", true, 0},
      {"QELIM_EXISTS", "--exists=", true, 1},
      {"QELIM_FORALL", "--forall=", true, 1},
      {"QELIM_FORALL_BIAS", "--forall-bias=", false, 1.1},
      {"QELIM_FORWARD_PROCESSING", "--forward-processing=", true, 1},
      {"QELIM_FORWARD_STRENGTHEN", "--forward-strengthen=", true, 1},
      {"QELIM_FORWARD_SUBSUME", "--forward-subsume=", true, 1},
      {"QELIM_FORWARD_SUBSUME_INSTEAD_RECALC", "--forward-subsume-instead-recalc=", true, 0},
      {"QELIM_FUNCTIONS", "--functions=", true, 0},
      {"QELIM_FUNCTION_RESOLUTION", "--function-resolution=", true, 0},
      {"QELIM_HARD_EXISTS_LIMIT", "--hard-exists-limit=", true, 1000},
      {"QELIM_HYPER1RES", "--hyper1res=", true, 1},
      {"QELIM_LITERALS_PER_CLAUSE_FACTOR", "--literals-per-clause-factor=", false, 1.01},
      {"QELIM_LITERALS_PER_CLAUSE_LIMIT", "--literals-per-clause-limit=", false, 4.0},
      {"QELIM_LOG_CLAUSES_OF_SCOPES", "--log-clauses-of-scopes=", true, 0},
      {"QELIM_RECALC_SIGS", "--recalc-sigs=", true, 2},
      {"QELIM_RECYCLE_INDICES", "--recycle-indices=", true, 1},
      {"QELIM_REDUCE_SCOPE", "--reduce-scope=", true, 1},
      {"QELIM_RESOLVE_EXPORTED", "--resolve-exported=", true, 1},
      {"QELIM_SIGREF", "--sigref=", true, 0},
      {"QELIM_SOFT_EXISTS_LENGTH", "--soft-exists-length=", true, 10},
      {"QELIM_SOFT_EXISTS_LIMIT", "--soft-exists-limit=", true, 50},
      {"QELIM_SPACE_LIMIT", "--space-limit=", false, -1.0},
      {"QELIM_TIME_LIMIT", "--time-limit=", false, -1.0},
      {"QELIM_TRIVIAL_FALSITY", "--trivial-falsity=", true, 0},
      {"QELIM_TRIVIAL_TRUTH", "--trivial-truth=", true, 0},
      {"QELIM_VERBOSE", "--verbose=", true, 0},
  };
  Handle h;
  // Asserted rather than expected, so the loop never indexes past the end of either list.
  ASSERT_EQ(h->options.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(rows[i].environment);
    const QelimOption *o = h->options[i];
    EXPECT_EQ(o->environmentName, rows[i].environment);
    EXPECT_EQ(o->optionText, rows[i].text);
    EXPECT_EQ(o->isInteger, rows[i].isInteger);
    // The branch follows the option's own isInteger flag, which the line above already compared,
    // so the default is read from the field that option really uses.
    if (o->isInteger)
      EXPECT_EQ(o->intDefault, static_cast<int>(rows[i].value));
    else
      EXPECT_DOUBLE_EQ(o->floatDefault, rows[i].value);
  }
  // with all defaults the dependency rules switch the optional techniques off
  EXPECT_EQ(h->opts.hyper1res, 0);
  // The table default for binstrengthen is 1, yet opts holds 0. opts is the value after the rules,
  // and without QELIM_EQUIVALENCES the rules clear these techniques; DependencyRules sets it and
  // they stay 1.
  EXPECT_EQ(h->opts.binstrengthen, 0);
  EXPECT_EQ(h->opts.forwardProcessing, 0);
  EXPECT_EQ(h->opts.backwardProcessing, 0);
  // The rules leave this option alone, so it keeps its table default.
  EXPECT_EQ(h->opts.hardExistsLimit, 1000);
  EXPECT_TRUE(h->binaryTable.empty());
  // The history length matches the QELIM_SOFT_EXISTS_LENGTH default of 10; a negative length gives
  // an empty history.
  EXPECT_EQ(h->history.size(), 10u);
}

// One environment scenario: the settings, applied in list order, the exact stdout text expected
// while the handle is created, and three opts fields read back. A rejected value leaves its field
// at the default.
struct EnvCase {
  const char *name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string expectedOutput;
  int hardExistsLimit;
  int verbose;
  double forallBias;
};

TEST(QelimOptions, EnvironmentValues) {
  // Integers take an optional minus sign and digits only, and must fit an int, so 4294967296
  // fails. Floats need digits on both sides of any point. Options are read in table order, not
  // setenv order. After QELIM_HARD_EXISTS_LIMIT fails, QELIM_VERBOSE, which comes later in the
  // table, stays 0. QELIM_FORALL_BIAS, which comes earlier, is still set to 3.
  const std::vector<EnvCase> cases = {
      {"integer", {{"QELIM_HARD_EXISTS_LIMIT", "500"}}, "", 500, 0, 1.1},
      {"negative integer", {{"QELIM_HARD_EXISTS_LIMIT", "-7"}}, "", -7, 0, 1.1},
      {"exponent rejected, later options not read",
       {{"QELIM_HARD_EXISTS_LIMIT", "5e2"}, {"QELIM_VERBOSE", "1"}},
       "*** qelim: QELIM_HARD_EXISTS_LIMIT=5e2 but expected <int>\n",
       1000,
       0,
       1.1},
      {"plus sign rejected",
       {{"QELIM_HARD_EXISTS_LIMIT", "+5"}},
       "*** qelim: QELIM_HARD_EXISTS_LIMIT=+5 but expected <int>\n",
       1000,
       0,
       1.1},
      {"leading blank rejected",
       {{"QELIM_VERBOSE", " 1"}},
       "*** qelim: QELIM_VERBOSE= 1 but expected <int>\n",
       1000,
       0,
       1.1},
      {"integer out of range rejected",
       {{"QELIM_HARD_EXISTS_LIMIT", "4294967296"}},
       "*** qelim: QELIM_HARD_EXISTS_LIMIT=4294967296 but expected <int>\n",
       1000,
       0,
       1.1},
      {"integer float", {{"QELIM_FORALL_BIAS", "2"}}, "", 1000, 0, 2.0},
      {"decimal float", {{"QELIM_FORALL_BIAS", "-0.25"}}, "", 1000, 0, -0.25},
      {"trailing point rejected",
       {{"QELIM_FORALL_BIAS", "2."}},
       "*** qelim: QELIM_FORALL_BIAS=2. but expected <float>\n",
       1000,
       0,
       1.1},
      {"leading point rejected",
       {{"QELIM_FORALL_BIAS", ".5"}},
       "*** qelim: QELIM_FORALL_BIAS=.5 but expected <float>\n",
       1000,
       0,
       1.1},
      {"overflowing float rejected",
       {{"QELIM_FORALL_BIAS", std::string(400, '9')}},
       "*** qelim: QELIM_FORALL_BIAS=" + std::string(400, '9') + " but expected <float>\n",
       1000,
       0,
       1.1},
      {"earlier option still read",
       {{"QELIM_FORALL_BIAS", "3"}, {"QELIM_HARD_EXISTS_LIMIT", "x"}},
       "*** qelim: QELIM_HARD_EXISTS_LIMIT=x but expected <int>\n",
       1000,
       0,
       3.0},
  };
  for (const EnvCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const auto &e : c.environment) {
      setenv(e.first.c_str(), e.second.c_str(), 1);
      names.push_back(e.first);
    }
    // Capture starts before creation because the rejection message is printed while the options
    // are read.
    testing::internal::CaptureStdout();
    QelimHandle *h = qelim_create();
    std::string output = testing::internal::GetCapturedStdout();
    // The settings are removed right after creation and before any expectation, so the next case
    // starts without them.
    for (const std::string &n : names)
      unsetenv(n.c_str());
    EXPECT_EQ(output, c.expectedOutput);
    EXPECT_EQ(h->opts.hardExistsLimit, c.hardExistsLimit);
    EXPECT_EQ(h->opts.verbose, c.verbose);
    EXPECT_DOUBLE_EQ(h->opts.forallBias, c.forallBias);
    qelim_destroy(h);
  }
}

// Each block is its own scope. Environment is declared before Handle, so its settings exist when
// the handle reads them and are removed only after the handle is destroyed at the closing brace.
TEST(QelimOptions, DependencyRules) {
  {
    // QELIM_FUNCTIONS set on its own is switched back off.
    Environment env{{"QELIM_FUNCTIONS", "1"}};
    Handle h;
    EXPECT_EQ(h->opts.functions, 0);
  }
  {
    // With equivalences on, hyper1res, binstrengthen and both processing passes keep their default
    // 1. The binary table is allocated, and the gate table stays empty because functions are off.
    Environment env{{"QELIM_EQUIVALENCES", "1"}};
    Handle h;
    EXPECT_EQ(h->opts.hyper1res, 1);
    EXPECT_EQ(h->opts.binstrengthen, 1);
    EXPECT_EQ(h->opts.forwardProcessing, 1);
    EXPECT_EQ(h->opts.backwardProcessing, 1);
    EXPECT_EQ(h->opts.functions, 0);
    EXPECT_EQ(h->binaryTable.size(), 1024u);
    EXPECT_TRUE(h->gateTable.empty());
  }
  {
    // Turning backward processing off also clears functions, hyper1res and forward processing,
    // even though equivalences and functions were requested.
    Environment env{{"QELIM_EQUIVALENCES", "1"}, {"QELIM_FUNCTIONS", "1"}, {"QELIM_BACKWARD_PROCESSING", "0"}};
    Handle h;
    EXPECT_EQ(h->opts.functions, 0);
    EXPECT_EQ(h->opts.hyper1res, 0);
    EXPECT_EQ(h->opts.forwardProcessing, 0);
  }
  {
    // With equivalences and functions on, function resolution stays set and one gate table entry
    // exists.
    Environment env{{"QELIM_EQUIVALENCES", "1"}, {"QELIM_FUNCTIONS", "1"}, {"QELIM_FUNCTION_RESOLUTION", "1"}};
    Handle h;
    EXPECT_EQ(h->opts.functionResolution, 1);
    EXPECT_EQ(h->gateTable.size(), 1u);
  }
  {
    // forwardSubsumeInsteadRecalc is cleared when forward subsumption is off.
    Environment env{{"QELIM_FORWARD_SUBSUME", "0"}, {"QELIM_FORWARD_SUBSUME_INSTEAD_RECALC", "1"}};
    Handle h;
    EXPECT_EQ(h->opts.forwardSubsumeInsteadRecalc, 0);
  }
  {
    // A negative soft exists length is clamped to 0.
    Environment env{{"QELIM_SOFT_EXISTS_LENGTH", "-3"}};
    Handle h;
    EXPECT_EQ(h->opts.softExistsLength, 0);
    EXPECT_TRUE(h->history.empty());
  }
}

} // namespace
