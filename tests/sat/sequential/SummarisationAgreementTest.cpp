// The engine's verdicts against the reference checker on generated programs,
// under the option variants that change the search; failing traces replay.
#include "EngineHarness.h"
#include "ProgramGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Variant {
  const char *name;
  std::vector<std::string> options;
  bool replay;
};

std::string writeProgram(uint32_t seed, const ProgramShape &shape) {
  const std::string path = ::testing::TempDir() + "sum_generated_" + std::to_string(seed) + ".bp";
  std::ofstream(path) << generateProgram(seed, shape);
  return path;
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
      {"trace", {"--quiet", "--trace"}, true},
  };
  ProgramShape shape;
  const uint32_t programs = 40;
  for (uint32_t seed = 1; seed <= programs; ++seed) {
    const std::string path = writeProgram(seed, shape);
    const bool expected = referenceVerdict(path);
    for (const Variant &variant : variants) {
      SCOPED_TRACE(std::string(variant.name) + " on seed " + std::to_string(seed) + ": " + path);
      std::vector<std::string> arguments = variant.options;
      arguments.push_back(path);
      setOptions(arguments);
      const EngineResult result = runEngine(path, variant.replay);
      EXPECT_EQ(expected, result.failed);
      EXPECT_EQ("", result.replayProblem);
    }
    std::remove(path.c_str());
  }
}

} // namespace
