// The concurrent engines' verdicts against the reference checker on
// generated threaded programs, under every thread-choice mode and the option
// variants that change the search; failing traces replay as interleavings.
// VORN_CONC_AGREEMENT=<n> runs n programs (the CI runs a small sample);
// VORN_CONC_AGREEMENT_FIRST sets the first seed.
#include "ConcurrentHarness.h"
#include "EngineHarness.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramGenerator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Variant {
  const char *name;
  std::vector<std::string> options;
  bool replay;
};

const unsigned maxThreads = 4;
const size_t maxExplored = 20000;

// Every variant runs with the built-in QBF solver; the "skizzo" variants
// take the default external chain, on a sample of the programs.
std::vector<Variant> variants(bool everyOne, uint32_t seed) {
  std::vector<Variant> all = {
      {"none", {"--por", "none"}, true},
      {"ample", {"--por", "ample"}, true},
      {"per", {"--por", "per"}, true},
      {"ample-per", {"--por", "ample-per"}, true},
      {"car", {"--por", "car"}, true},
      {"car-ample", {"--por", "car-ample"}, true},
      {"no-merging", {"--no-merging"}, true},
      {"local-fp", {"--local-fp"}, true},
      {"parallel-0", {"--parallel", "0"}, true},
      {"parallel-2", {"--parallel", "2"}, true},
      {"parallel-2-car", {"--parallel", "2", "--por", "car"}, true},
      {"init-zero", {"--init-zero"}, true},
      {"no-assertion", {"--no-assertion"}, false},
  };
  for (Variant &variant : all) {
    variant.options.push_back("--qbf-solver");
    variant.options.push_back("qelim");
  }
  const std::vector<Variant> skizzo = {
      {"skizzo-none", {"--por", "none"}, true}, {"skizzo-ample", {"--por", "ample"}, true},
      {"skizzo-per", {"--por", "per"}, true},   {"skizzo-ample-per", {"--por", "ample-per"}, true},
      {"skizzo-car", {"--por", "car"}, true},   {"skizzo-car-ample", {"--por", "car-ample"}, true},
  };
  if (!everyOne) {
    std::vector<Variant> sample = {all[0], all[2], all[4], all[5], all[6], all[9]};
    if (seed % 4 == 0)
      sample.push_back(skizzo[seed % 8 == 0 ? 0 : 4]);
    return sample;
  }
  // The external chain on every tenth program: without reduction and with
  // one reduction mode, in turn.
  if (seed % 10 == 0) {
    all.push_back(skizzo[0]);
    all.push_back(skizzo[1 + seed / 10 % 5]);
  }
  return all;
}

// In long runs every third program also has gotos (loops made of them,
// returns from inside them), unless VORN_CONC_AGREEMENT_JUMPS chooses: 0
// none, 1 all. The short run adds one such program of its own.
bool hasJumps(uint32_t seed) {
  const char *text = std::getenv("VORN_CONC_AGREEMENT_JUMPS");
  if (text)
    return std::strtoul(text, nullptr, 10) != 0;
  return std::getenv("VORN_CONC_AGREEMENT") && seed % 3 == 2;
}

const uint32_t jumpSeedOffset = 1000000;

TestSupport::ProgramShape threadedShape(uint32_t seed, int choicePercent) {
  const bool jumps = seed >= jumpSeedOffset || hasJumps(seed);
  TestSupport::ProgramShape shape = TestSupport::concurrentProgramShape(seed, jumps, /*spawning=*/false);
  shape.choiceConditionalPercent = choicePercent;
  return shape;
}

std::string writeProgram(uint32_t seed, int choicePercent) {
  const std::string path = ::testing::TempDir() + "conc_generated_" + std::to_string(seed) + ".bp";
  std::ofstream(path) << TestSupport::generateProgram(seed, threadedShape(seed, choicePercent));
  return path;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char *outcomeName(ConcurrentResult::Outcome outcome) {
  switch (outcome) {
  case ConcurrentResult::SUCCESSFUL:
    return "SUCCESSFUL";
  case ConcurrentResult::FAILED:
    return "FAILED";
  case ConcurrentResult::THREAD_MAX:
    return "thread max";
  case ConcurrentResult::OTHER_ERROR:
    return "error";
  }
  return "?";
}

void checkProgram(uint32_t seed, const std::string &path, const std::vector<Variant> &chosen) {
  // Reference verdicts by the settings that change them (copies of main,
  // --init-zero, --no-assertion): the variants share most of them.
  std::map<std::tuple<unsigned, bool, bool>, std::pair<ConcurrentReferenceChecker::Verdict, size_t>> references;
  for (const Variant &variant : chosen) {
    SCOPED_TRACE(std::string(variant.name) + " on seed " + std::to_string(seed) + ": " + path);
    std::vector<std::string> arguments{"--quiet", "--max-threads", std::to_string(maxThreads)};
    arguments.insert(arguments.end(), variant.options.begin(), variant.options.end());
    arguments.push_back(path);
    setOptions(arguments);
    const ModelCheckingOptions &options = ModelCheckingOptions::instance();
    const auto key =
        std::make_tuple(options.parallel == 0 ? 1u : options.parallel, options.initZero, options.noAssertion);
    auto known = references.find(key);
    if (known == references.end()) {
      size_t explored = 0;
      const ConcurrentReferenceChecker::Verdict verdict = concurrentReferenceVerdict(path, maxThreads, &explored);
      known = references.emplace(key, std::make_pair(verdict, explored)).first;
    }
    const ConcurrentReferenceChecker::Verdict expected = known->second.first;
    const size_t explored = known->second.second;
    // The symbolic search of large interleaving spaces takes minutes; they
    // are left to the benchmark.
    if (expected == ConcurrentReferenceChecker::BOUND_HIT || explored > maxExplored)
      continue;
    const auto start = std::chrono::steady_clock::now();
    const ConcurrentResult result = runConcurrentEngine(path, variant.replay);
    if (std::getenv("VORN_CONC_AGREEMENT_VERBOSE"))
      std::cerr << "seed " << seed << " " << variant.name << ": reference " << explored << " states, "
                << (expected == ConcurrentReferenceChecker::FAILED ? "FAILED" : "SUCCESSFUL") << "; engine "
                << outcomeName(result.outcome) << ", " << secondsSince(start) << " s\n";
    if (result.outcome == ConcurrentResult::OTHER_ERROR)
      ADD_FAILURE() << "error: " << result.error;
    // A search that meets the thread bound before the failing assertion
    // gives no verdict, which is not a wrong one.
    if (expected == ConcurrentReferenceChecker::FAILED && result.outcome == ConcurrentResult::THREAD_MAX)
      continue;
    const char *wanted = expected == ConcurrentReferenceChecker::FAILED ? "FAILED" : "SUCCESSFUL";
    EXPECT_STREQ(wanted, outcomeName(result.outcome));
    EXPECT_EQ("", result.replayProblem);
  }
}

uint32_t environmentCount(const char *name, uint32_t fallback) {
  const char *text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(ConcurrentAgreement, VerdictsMatchReference) {
  const uint32_t programs = environmentCount("VORN_CONC_AGREEMENT", 0);
  const uint32_t first = environmentCount("VORN_CONC_AGREEMENT_FIRST", 1);
  const bool large = programs > 0;
  const uint32_t count = large ? programs : 8;
  std::vector<uint32_t> seeds;
  for (uint32_t seed = first; seed < first + count; ++seed)
    seeds.push_back(seed);
  if (!large)
    seeds.push_back(jumpSeedOffset + 1);
  for (uint32_t seed : seeds) {
    const std::string path = writeProgram(seed, TestSupport::choiceConditionalPercent());
    checkProgram(seed, path, variants(large, seed));
    if (!::testing::Test::HasFailure())
      std::remove(path.c_str());
  }
}

// Conditional expressions whose condition holds a choice; the reference
// reads them as written.
TEST(ConcurrentAgreement, ChoiceConditionalsMatchReference) {
  // Sweeps set the range (VORN_CHOICE_FIRST, VORN_CHOICE_PROGRAMS).
  const uint32_t first = environmentCount("VORN_CHOICE_FIRST", 1);
  const uint32_t programs = environmentCount("VORN_CHOICE_PROGRAMS", 6);
  for (uint32_t seed = first; seed < first + programs; ++seed) {
    const std::string path = writeProgram(seed, 30);
    checkProgram(seed, path, variants(/*everyOne=*/false, seed));
    if (!::testing::Test::HasFailure())
      std::remove(path.c_str());
  }
}

// Threads started in loops under assume-guarantee reasoning: every failure
// the reference finds within the thread bound must be reported, a program
// the reference proves must be proved, and a reported failure replays as a
// real run (a violation of the environment alone is confirmed or refuted
// with the threads created). Every thread-choice mode but the Cartesian
// ones; every fourth program also with the default QBF chain.
TEST(ConcurrentAgreement, AssumeGuaranteeOverApproximates) {
  const uint32_t programs = environmentCount("VORN_CONC_AGREEMENT", 0);
  const uint32_t first = environmentCount("VORN_CONC_AGREEMENT_FIRST", 1);
  const uint32_t count = programs > 0 ? programs : 8;
  const unsigned bound = 3;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    TestSupport::ProgramShape shape = TestSupport::concurrentProgramShape(seed, hasJumps(seed), /*spawning=*/true);
    shape.choiceConditionalPercent = TestSupport::choiceConditionalPercent();
    const std::string text = TestSupport::generateProgram(seed, shape);
    if (text.find("start_thread") == std::string::npos)
      continue;
    const std::string path = ::testing::TempDir() + "conc_ag_" + std::to_string(seed) + ".bp";
    std::ofstream(path) << text;
    // The reference reads the thread settings of the options: not those an
    // earlier test left.
    setOptions({"--quiet", "--max-threads", std::to_string(bound), path});
    const ConcurrentReferenceChecker::Verdict expected = concurrentReferenceVerdict(path, bound);
    // The first mode searches every interleaving.
    std::vector<std::vector<std::string>> modes = {{"--por", "none", "--qbf-solver", "qelim"},
                                                   {"--por", "ample", "--qbf-solver", "qelim"},
                                                   {"--por", "per", "--qbf-solver", "qelim"},
                                                   {"--por", "ample-per", "--qbf-solver", "qelim"}};
    if (seed % 4 == 0)
      modes.push_back({"--por", "none"});
    int boundReachable = -1; // unknown until needed
    for (const std::vector<std::string> &mode : modes) {
      std::string name;
      for (const std::string &word : mode)
        name += " " + word;
      SCOPED_TRACE("assume-guarantee" + name + " on seed " + std::to_string(seed) + ": " + path);
      std::vector<std::string> arguments{"--quiet", "--assume-guarantee", "--max-threads", std::to_string(bound)};
      arguments.insert(arguments.end(), mode.begin(), mode.end());
      arguments.push_back(path);
      setOptions(arguments);
      const auto start = std::chrono::steady_clock::now();
      const ConcurrentResult result = runConcurrentEngine(path, /*replay=*/true);
      if (std::getenv("VORN_CONC_AGREEMENT_VERBOSE"))
        std::cerr << "seed " << seed << " assume-guarantee" << name << ": reference "
                  << (expected == ConcurrentReferenceChecker::FAILED       ? "FAILED"
                      : expected == ConcurrentReferenceChecker::SUCCESSFUL ? "SUCCESSFUL"
                                                                           : "bound")
                  << "; engine " << outcomeName(result.outcome)
                  << (result.output.find("started in a loop") != std::string::npos ? "; loop" : "") << ", "
                  << secondsSince(start) << " s\n";
      // A reduced search, or any search where some run reaches the thread
      // bound, may meet the bound before the failing assertion: no verdict,
      // not a wrong one.
      const bool reduced = &mode != &modes.front();
      if (expected == ConcurrentReferenceChecker::FAILED && result.outcome == ConcurrentResult::THREAD_MAX &&
          !reduced && boundReachable < 0)
        boundReachable = concurrentThreadBoundReachable(path, bound);
      if (expected == ConcurrentReferenceChecker::FAILED &&
          !((reduced || boundReachable == 1) && result.outcome == ConcurrentResult::THREAD_MAX))
        EXPECT_STREQ("FAILED", outcomeName(result.outcome)) << result.error;
      else if (expected == ConcurrentReferenceChecker::SUCCESSFUL)
        EXPECT_STREQ("SUCCESSFUL", outcomeName(result.outcome)) << result.error;
      else
        EXPECT_STRNE("error", outcomeName(result.outcome)) << result.error;
      EXPECT_EQ("", result.replayProblem);
    }
    if (!::testing::Test::HasFailure())
      std::remove(path.c_str());
  }
}

} // namespace
