// The inductive engine: verdicts against the reference checker on generated
// programs (run through `vorn --algo ind` end to end), and its search on small
// programs run in process.
#include "EngineHarness.h"
#include "ProgramGenerator.h"
#include "ReferenceChecker.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "driver/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/sequential/InductiveLoopModelChecker.h"
#include "sat/sequential/InductiveModelChecker.h"
#include "transform/OptimizeControlFlowVisitor2.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Verdict_t { FAILED, SUCCESSFUL, NONE };

// Runs `vorn` with `arguments` under a CPU-time limit; the verdict it printed,
// NONE when it printed none (a search that did not end within the limit).
Verdict_t runVorn(const std::vector<std::string> &arguments, unsigned cpuSeconds, std::string &output) {
  const std::string outputPath = ::testing::TempDir() + "ind_output_" + std::to_string(getpid()) + ".txt";
  std::vector<std::string> words{std::string(VORN_BIN_DIR) + "/vorn"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int file = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int devNull = open("/dev/null", O_WRONLY);
    if (file < 0 || devNull < 0)
      _exit(127);
    dup2(file, 1);
    dup2(devNull, 2);
    const rlimit cpu{cpuSeconds, cpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
    setrlimit(RLIMIT_AS, &memory);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(outputPath);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(outputPath.c_str());
  if (output.find("\nVERIFICATION FAILED\n") != std::string::npos)
    return Verdict_t::FAILED;
  if (output.find("\nVERIFICATION SUCCESSFUL\n") != std::string::npos)
    return Verdict_t::SUCCESSFUL;
  return Verdict_t::NONE;
}

uint32_t environmentNumber(const char *name, uint32_t fallback) {
  const char *text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

struct AgreementShape {
  const char *name;
  ProgramShape shape;
};

// A verdict that disagrees with the reference is a failure; a run without a
// verdict is allowed (the search has no bound), but most runs must end.
TEST(InductiveModelCheckerAgreement, VerdictsMatchReference) {
  std::vector<AgreementShape> shapes;
  {
    ProgramShape shape;
    shape.functions = 0;
    shape.statements = 6;
    shape.globals = 2;
    shape.recursion = false;
    shape.assertPercent = 12;
    shapes.push_back({"main only", shape});
  }
  {
    ProgramShape shape;
    shape.functions = 2;
    shape.statements = 4;
    shape.recursion = false;
    shape.assertPercent = 10;
    shapes.push_back({"calls", shape});
  }
  {
    ProgramShape shape;
    shape.functions = 2;
    shape.statements = 4;
    shape.recursion = true;
    shape.assertPercent = 10;
    shapes.push_back({"recursion", shape});
  }
  const uint32_t firstSeed = environmentNumber("VORN_IND_FIRST_SEED", 1);
  const uint32_t programs = environmentNumber("VORN_IND_PROGRAMS", 25);
  const unsigned cpuSeconds = environmentNumber("VORN_IND_CPU_SECONDS", 5);
  uint32_t runs = 0;
  uint32_t undecided = 0;
  for (const AgreementShape &variant : shapes)
    for (uint32_t seed = firstSeed; seed < firstSeed + programs; ++seed) {
      const std::string path = ::testing::TempDir() + "ind_generated_" + std::to_string(seed) + ".bp";
      std::ofstream(path) << generateProgram(seed, variant.shape);
      SCOPED_TRACE(std::string(variant.name) + " seed " + std::to_string(seed) + ": " + path);
      const bool expected = referenceVerdict(path);
      std::string output;
      const Verdict_t verdict = runVorn({"--algo", "ind", "--quiet", "--no-stats", path}, cpuSeconds, output);
      ++runs;
      if (verdict == Verdict_t::NONE)
        ++undecided;
      else
        EXPECT_EQ(expected, verdict == Verdict_t::FAILED) << output;
      if (!::testing::Test::HasFailure())
        std::remove(path.c_str());
    }
  std::cout << "[ inductive ] " << runs << " programs, " << undecided << " without a verdict\n";
  EXPECT_LE(undecided * 2, runs);
}

} // namespace
