// The engine's verdicts against the reference checker on generated programs,
// under the option variants that change the search; failing traces replay.
#include "AgreementShapes.h"
#include "EngineHarness.h"
#include "support/ProgramGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Variant {
  const char *name;
  std::vector<std::string> options;
  bool replay;
};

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
    shape = largeAgreementShape();
  // Gotos and early returns, as in programs made by abstraction tools.
  if (const char *jumps = std::getenv("VORN_AGREEMENT_JUMPS"))
    shape.jumpPercent = std::atoi(jumps);
  // Jumps back into loop bodies from after the loop, and mutual recursion
  // from inside loops (bench/sequential-sweep.sh runs these with time limits).
  if (const char *reentries = std::getenv("VORN_AGREEMENT_REENTRY"))
    shape.reentryPercent = std::atoi(reentries);
  if (std::getenv("VORN_AGREEMENT_MUTUAL"))
    shape.mutualRecursion = true;
  shape.choiceConditionalPercent = TestSupport::choiceConditionalPercent();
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

// Conditional expressions whose condition holds a choice, in every place an
// expression stands: the reference reads them as written.
TEST(SummarisationAgreement, ChoiceConditionalsMatchReference) {
  TestSupport::ProgramShape shape;
  shape.functions = 1;
  shape.statements = 5;
  shape.assertPercent = 15;
  shape.choiceConditionalPercent = 40;
  // Sweeps set the range (VORN_CHOICE_FIRST, VORN_CHOICE_PROGRAMS).
  const char *first = std::getenv("VORN_CHOICE_FIRST");
  const char *count = std::getenv("VORN_CHOICE_PROGRAMS");
  checkAgreement(shape, first ? std::strtoul(first, nullptr, 10) : 1, count ? std::strtoul(count, nullptr, 10) : 120,
                 {{"default", {"--quiet"}, false},
                  {"no-merging", {"--quiet", "--no-merging"}, false},
                  {"unoptimize", {"--quiet", "--unoptimize"}, false},
                  {"trace", {"--quiet", "--trace"}, true}},
                 false, nullptr);
}

// Fixed programs that once gave a wrong verdict or did not finish, checked
// like generated ones. recursive/ holds those the graph writers' sweep over
// the fixture folder leaves out.
TEST(SummarisationAgreement, KnownPrograms) {
  for (const char *name :
       {"sum_liveness_call_global_target.bp", "sum_path_edge_coverage.bp", "sum_return_enforce_other_callers.bp",
        "sum_call_entry_function.bp", "sum_nondet_summary_spurious.bp", "sum_no_merging_second_state.bp",
        "sum_trace_dead_parameter.bp", "sum_trace_first_statement_left_out.bp", "sum_unoptimized_entry.bp",
        "sum_loop_reentered_by_goto.bp", "sum_loop_fed_by_earlier_loop.bp", "sum_irreducible_cycle.bp",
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
