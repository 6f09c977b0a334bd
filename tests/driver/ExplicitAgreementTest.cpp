// Verdicts and state counts of the explicit-thread engines against explicit
// reachability on generated single-function programs with atomic sections.
// CI runs a small sample; VORN_EXPLICIT_AGREEMENT=<programs> runs a sweep
// (each program with N = 1..3 and a random choice of the other options);
// VORN_EXPLICIT_FIRST=<index> starts at another program, for sweeps in parts;
// VORN_EXPLICIT_JUMPS=<percent> gives that share of gotos and early returns.

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ExplicitEngineRuns.h"
#include "support/ExplicitThreads.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"

namespace {

struct Configuration {
  std::string engine;
  std::string por; // empty: none
};

const std::vector<Configuration> &configurations() {
  static const std::vector<Configuration> list = {
      {"hybdd", "none"},
      {"hybdd", "ample"},
      {"hybdd", "per"},
      {"hybdd", "ample-per"},
      {"hybdd", "car"},
      {"hybdd", "car-ample"},
      {"bdd", ""},
      {"split", "none"},
      {"split", "ample-per"},
      {"cartesian", "car-ample"},
      {"cartesian", "ample-per"},
  };
  return list;
}

unsigned programCount() {
  const char *value = std::getenv("VORN_EXPLICIT_AGREEMENT");
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 6;
}

TestSupport::ProgramShape shapeFor(std::mt19937 &random, int choicePercent) {
  TestSupport::ProgramShape shape = TestSupport::threadProgramShape();
  shape.globals = 1 + static_cast<int>(random() % 3);
  shape.mainLocals = static_cast<int>(random() % 2);
  shape.statements = 3 + static_cast<int>(random() % 5);
  shape.depth = static_cast<int>(random() % 2);
  if (const char *jumps = std::getenv("VORN_EXPLICIT_JUMPS"))
    shape.jumpPercent = static_cast<int>(std::strtoul(jumps, nullptr, 10));
  shape.choiceConditionalPercent = choicePercent;
  return shape;
}

std::string describe(const std::string &text, const std::vector<std::string> &options, const std::string &engine) {
  std::string line = engine;
  for (const std::string &word : options)
    line += " " + word;
  return line + "\n" + text;
}

bool hasAtomic(const std::string &text) { return text.find("atomic_begin") != std::string::npos; }

// Every engine on the programs from `start` on, against explicit reachability.
void checkExplicitAgreement(unsigned start, unsigned programs, int choicePercent) {
  unsigned compared = 0;
  for (unsigned p = start; p < start + programs; ++p) {
    std::mt19937 random(20261213 + p);
    const uint32_t seed = 1000 + p;
    TestSupport::ProgramShape shape = shapeFor(random, choicePercent);
    const std::string text = TestSupport::generateProgram(seed, shape);
    for (unsigned threads = 1; threads <= 3; ++threads) {
      const bool initZero = random() % 2;
      const bool exact = random() % 2; // counts are compared on the exact pipeline only
      std::vector<std::string> common = {"--parallel", std::to_string(threads), "--no-stats"};
      if (initZero)
        common.push_back("--init-zero");
      if (exact) {
        common.push_back("--unoptimize");
        common.push_back("--disable-alive");
      } else {
        if (random() % 2)
          common.push_back("--unoptimize");
        if (random() % 2)
          common.push_back("--disable-alive");
      }
      if (random() % 3 == 0)
        common.push_back("--no-merging");

      TestSupport::ReachabilityResult expected;
      {
        auto program = TestSupport::buildProgram(text);
        expected = TestSupport::ExplicitThreads(*program, threads).explore(initZero);
      }
      for (const Configuration &configuration : configurations()) {
        std::vector<std::string> options = common;
        if (!configuration.por.empty()) {
          options.push_back("--por");
          options.push_back(configuration.por);
        }
        if (std::getenv("VORN_EXPLICIT_VERBOSE"))
          std::cerr << describe(text, options, configuration.engine) << std::endl;
        ExplicitRun run = runExplicitEngine(configuration.engine, options, text);
        if (run.unsupported) {
          // Only the single-BDD encoding rejects nondeterministic conditions;
          // a "*" inside an expression every engine refuses where no pass
          // expanded it (under --unoptimize).
          const bool mayRefuse = configuration.engine == "bdd" || choicePercent > 0;
          EXPECT_TRUE(mayRefuse && run.error == "* not supported in expression")
              << run.error << "\n"
              << describe(text, options, configuration.engine);
          continue;
        }
        ++compared;
        ASSERT_EQ(run.failed, expected.assertionFails) << describe(text, options, configuration.engine) << run.output;
        if (!exact || configuration.por != "none")
          continue;
        const std::string threadStates = std::to_string(expected.threadStates);
        const std::string globalStates = std::to_string(expected.globalStates);
        if (configuration.engine == "hybdd") {
          EXPECT_EQ(run.reachedThreadStates, threadStates) << describe(text, options, "hybdd");
          EXPECT_EQ(run.reachedStates, globalStates) << describe(text, options, "hybdd");
        } else if (configuration.engine == "split") {
          EXPECT_EQ(run.reachedThreadStates, threadStates) << describe(text, options, "split");
        }
      }
      if (exact && !hasAtomic(text)) {
        std::vector<std::string> options = common;
        ExplicitRun run = runExplicitEngine("bdd", options, text);
        EXPECT_TRUE(!run.unsupported || run.error == "* not supported in expression") << run.error;
        if (!run.unsupported) {
          EXPECT_EQ(run.reachedThreadStates, std::to_string(expected.threadStates)) << describe(text, options, "bdd");
          EXPECT_EQ(run.reachedStates, std::to_string(expected.globalStates)) << describe(text, options, "bdd");
        }
      }
    }
  }
  EXPECT_GT(compared, 0u);
}

} // namespace

TEST(ExplicitAgreement, VerdictsAndCountsMatchExplicitReachability) {
  const char *first = std::getenv("VORN_EXPLICIT_FIRST"); // lets a sweep run in parts
  const unsigned start = first ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 0;
  checkExplicitAgreement(start, programCount(), TestSupport::choiceConditionalPercent());
}

// Conditional expressions whose condition holds a choice, in assumptions and
// constrain clauses (the engines refuse a choice inside other expressions);
// the reference reads them as written.
TEST(ExplicitAgreement, ChoiceConditionalsMatchExplicitReachability) {
  // Sweeps set the range (VORN_CHOICE_FIRST, VORN_CHOICE_PROGRAMS).
  const char *first = std::getenv("VORN_CHOICE_FIRST");
  const char *count = std::getenv("VORN_CHOICE_PROGRAMS");
  checkExplicitAgreement(first ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 0,
                         count ? static_cast<unsigned>(std::strtoul(count, nullptr, 10)) : 6, 40);
}
