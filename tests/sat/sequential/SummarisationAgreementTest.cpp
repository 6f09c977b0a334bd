// The engine's verdicts against the reference checker on generated programs,
// under the option variants that change the search; failing traces replay.
#include "EngineHarness.h"
#include "support/ProgramGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Variant {
  const char *name;
  std::vector<std::string> options;
  bool replay;
};

// The shape of VORN_AGREEMENT_LARGE runs.
TestSupport::ProgramShape largeShape() {
  TestSupport::ProgramShape shape;
  shape.functions = 3;
  shape.statements = 7;
  return shape;
}

std::string writeProgram(uint32_t seed, const TestSupport::ProgramShape &shape) {
  const std::string path = ::testing::TempDir() + "sum_generated_" + std::to_string(seed) + ".bp";
  std::ofstream(path) << TestSupport::generateProgram(seed, shape);
  return path;
}

// Runs every variant on the programs of the seed range (or on the one file)
// and compares with the reference checker; `skipDfs` leaves out depth-first
// variants.
void checkAgreement(const TestSupport::ProgramShape &shape, uint32_t firstSeed, uint32_t programs,
                    const std::vector<Variant> &variants, bool skipDfs, const char *file) {
  for (uint32_t seed = firstSeed; seed < (file ? firstSeed + 1 : firstSeed + programs); ++seed) {
    const std::string path = file ? std::string(file) : writeProgram(seed, shape);
    const bool expected = referenceVerdict(path);
    for (const Variant &variant : variants) {
      if (skipDfs && std::find(variant.options.begin(), variant.options.end(), "--dfs") != variant.options.end())
        continue;
      SCOPED_TRACE(std::string(variant.name) + " on seed " + std::to_string(seed) + ": " + path);
      std::vector<std::string> arguments = variant.options;
      arguments.push_back(path);
      setOptions(arguments);
      try {
        const EngineResult result = runEngine(path, variant.replay);
        EXPECT_EQ(expected, result.failed);
        EXPECT_EQ("", result.replayProblem);
      } catch (const std::exception &error) {
        ADD_FAILURE() << "exception: " << error.what();
      }
    }
    if (!file && !::testing::Test::HasFailure())
      std::remove(path.c_str());
  }
}

TEST(SummarisationAgreement, VerdictsMatchReference) {
  const std::vector<Variant> variants = {
      {"default", {"--quiet"}, false},
      {"sumqbf", {"--quiet", "--algo", "sumqbf"}, false},
      {"no-universal-summaries", {"--quiet", "--no-universal-summaries"}, false},
      {"eager", {"--quiet", "--algo", "sumqbf", "--eager"}, false},
      {"lazy", {"--quiet", "--algo", "sumqbf", "--lazy"}, false},
      {"no-merging", {"--quiet", "--no-merging"}, false},
      {"dfs", {"--quiet", "--dfs"}, false},
      {"every-step", {"--quiet", "--every-step"}, false},
      {"unoptimize", {"--quiet", "--unoptimize"}, false},
      {"trace", {"--quiet", "--trace"}, true},
      {"trace-no-merging", {"--quiet", "--trace", "--no-merging"}, true},
      {"trace-dfs", {"--quiet", "--trace", "--dfs"}, true},
      {"unoptimized-trace", {"--quiet", "--unoptimize", "--trace"}, true},
  };
  TestSupport::ProgramShape shape;
  shape.functions = 2;
  shape.statements = 5;
  // Larger programs for bench runs; breadth-first variants only, since
  // depth-first order can open many recursive activations there.
  const bool large = std::getenv("VORN_AGREEMENT_LARGE") != nullptr;
  if (large)
    shape = largeShape();
  // Gotos and early returns, as in programs made by abstraction tools.
  if (const char *jumps = std::getenv("VORN_AGREEMENT_JUMPS"))
    shape.jumpPercent = std::atoi(jumps);
  // Longer runs (bench/) set the range through the environment.
  const char *first = std::getenv("VORN_AGREEMENT_FIRST_SEED");
  const char *count = std::getenv("VORN_AGREEMENT_PROGRAMS");
  const uint32_t firstSeed = first ? std::strtoul(first, nullptr, 10) : 1;
  const uint32_t programs = count ? std::strtoul(count, nullptr, 10) : 200;
  // VORN_AGREEMENT_FILE checks one given program instead.
  checkAgreement(shape, firstSeed, programs, variants, large, std::getenv("VORN_AGREEMENT_FILE"));
}

// Unstructured control flow: gotos to any label (loops of their own) and
// returns in the middle of a function.
TEST(SummarisationAgreement, UnstructuredProgramsMatchReference) {
  TestSupport::ProgramShape shape;
  shape.functions = 2;
  shape.statements = 5;
  shape.jumpPercent = 10;
  checkAgreement(shape, 1, 60,
                 {{"default", {"--quiet"}, false},
                  {"no-merging", {"--quiet", "--no-merging"}, false},
                  {"dfs", {"--quiet", "--dfs"}, false},
                  {"unoptimize", {"--quiet", "--unoptimize"}, false},
                  {"trace", {"--quiet", "--trace"}, true},
                  {"unoptimized-trace", {"--quiet", "--unoptimize", "--trace"}, true}},
                 false, nullptr);
}

} // namespace

namespace {

// Writes generated programs of growing size for bench/summarisation-bench.sh
// into $VORN_BENCH_PROGRAMS (run with --gtest_also_run_disabled_tests).
// With VORN_BENCH_SEEDS=first:count it writes that range of the larger
// agreement programs instead (seed<n>.bp), e.g. to time --dfs on them.
TEST(SummarisationBench, DISABLED_WritePrograms) {
  const char *directory = std::getenv("VORN_BENCH_PROGRAMS");
  ASSERT_NE(nullptr, directory);
  if (const char *seeds = std::getenv("VORN_BENCH_SEEDS")) {
    const uint32_t first = std::strtoul(seeds, nullptr, 10);
    const char *colon = std::strchr(seeds, ':');
    const uint32_t number = colon ? std::strtoul(colon + 1, nullptr, 10) : 1;
    // VORN_BENCH_SHAPE="globals:functions:statements:depth:assert percent".
    TestSupport::ProgramShape shape = largeShape();
    if (const char *text = std::getenv("VORN_BENCH_SHAPE"))
      std::sscanf(text, "%d:%d:%d:%d:%d", &shape.globals, &shape.functions, &shape.statements, &shape.depth,
                  &shape.assertPercent);
    for (uint32_t seed = first; seed < first + number; ++seed)
      std::ofstream(std::string(directory) + "/seed" + std::to_string(seed) + ".bp")
          << TestSupport::generateProgram(seed, shape);
    return;
  }
  const char *count = std::getenv("VORN_BENCH_COUNT");
  const int programs = count ? std::atoi(count) : 8;
  for (int size = 1; size <= programs; ++size) {
    TestSupport::ProgramShape shape;
    shape.globals = 2 + size / 4 > 4 ? 4 : 2 + size / 4;
    shape.functions = 1 + size;
    shape.statements = 3 + size;
    shape.depth = 2;
    shape.assertPercent = 1;
    std::ofstream(std::string(directory) + "/size" + (size < 10 ? "0" : "") + std::to_string(size) + ".bp")
        << TestSupport::generateProgram(1000 + size, shape);
  }
}

} // namespace

namespace {

// Fixed programs that once gave a wrong verdict or did not finish, checked
// like generated ones. recursive/ holds those the graph writers' sweep over
// the fixture folder leaves out.
TEST(SummarisationAgreement, KnownPrograms) {
  for (const char *name :
       {"sum_liveness_call_global_target.bp", "sum_path_edge_coverage.bp", "sum_return_enforce_other_callers.bp",
        "sum_call_entry_function.bp", "sum_nondet_summary_spurious.bp", "sum_no_merging_second_state.bp",
        "sum_trace_dead_parameter.bp", "sum_trace_first_statement_left_out.bp", "sum_unoptimized_entry.bp",
        "recursive/sum_liveness_recursive_cycle.bp"}) {
    const std::string path = std::string(VORN_TEST_PROGRAMS) + "/" + name;
    const bool expected = referenceVerdict(path);
    for (const std::vector<std::string> &options : {std::vector<std::string>{"--quiet"},
                                                    {"--quiet", "--no-universal-summaries"},
                                                    {"--quiet", "--algo", "sumqbf", "--lazy"},
                                                    {"--quiet", "--no-merging"},
                                                    {"--quiet", "--trace"},
                                                    {"--quiet", "--unoptimize", "--trace"}}) {
      SCOPED_TRACE(std::string(name) + " with " + options.back());
      std::vector<std::string> arguments = options;
      arguments.push_back(path);
      setOptions(arguments);
      const EngineResult result = runEngine(path, /*replay=*/options.back() == "--trace");
      EXPECT_EQ(expected, result.failed);
      EXPECT_EQ("", result.replayProblem);
    }
  }
}

} // namespace
