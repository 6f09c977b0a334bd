// The inductive engine: verdicts against the reference checker on generated
// programs (run through `vorn --algo ind` end to end), and its search on small
// programs run in process.
#include "EngineHarness.h"
#include "SequentialProgramFixture.h"

#include "sat/sequential/InductiveModelChecker.h"
#include "support/ProgramGenerator.h"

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
  TestSupport::ProgramShape shape;
};

// Runs the inductive engine on the programs of every shape and compares with
// the reference. A verdict that disagrees with it is a failure; a run without
// a verdict is allowed (the search has no bound), but most runs must end.
void checkInductiveAgreement(const std::vector<AgreementShape> &shapes, uint32_t firstSeed, uint32_t programs) {
  const unsigned cpuSeconds = environmentNumber("VORN_IND_CPU_SECONDS", 4);
  // Each program runs under one of the option sets that change the program
  // the engine sees.
  const std::vector<std::vector<std::string>> optionSets = {{}, {"--no-rebalance"}, {"--unoptimize"}, {"--inline"}};
  uint32_t runs = 0;
  uint32_t undecided = 0;
  for (const AgreementShape &variant : shapes)
    for (uint32_t seed = firstSeed; seed < firstSeed + programs; ++seed) {
      const std::string path = ::testing::TempDir() + "ind_generated_" + std::to_string(seed) + ".bp";
      std::ofstream(path) << TestSupport::generateProgram(seed, variant.shape);
      std::vector<std::string> arguments = optionSets[seed % optionSets.size()];
      std::string optionText;
      for (const std::string &option : arguments)
        optionText += " " + option;
      SCOPED_TRACE(std::string(variant.name) + " seed " + std::to_string(seed) + optionText + ": " + path);
      const bool expected = referenceVerdict(path);
      std::string output;
      arguments.insert(arguments.end(), {"--algo", "ind", "--quiet", "--no-stats", path});
      const Verdict_t verdict = runVorn(arguments, cpuSeconds, output);
      ++runs;
      if (verdict == Verdict_t::NONE)
        ++undecided;
      else
        EXPECT_EQ(expected, verdict == Verdict_t::FAILED) << output;
      if (!::testing::Test::HasFailure())
        std::remove(path.c_str());
    }
  // How many runs end under the CPU limit depends on the machine and the build
  // (sanitizers are slow), so it is reported, not checked.
  std::cout << "[ inductive ] " << runs << " programs, " << undecided << " without a verdict\n";
}

TestSupport::ProgramShape inductiveShape(int functions, int statements, bool recursion, int assertPercent) {
  TestSupport::ProgramShape shape;
  shape.functions = functions;
  shape.statements = statements;
  shape.recursion = recursion;
  shape.assertPercent = assertPercent;
  // Gotos and early returns (VORN_IND_JUMPS), as in programs made by
  // abstraction tools.
  shape.jumpPercent = static_cast<int>(environmentNumber("VORN_IND_JUMPS", 0));
  shape.choiceConditionalPercent = TestSupport::choiceConditionalPercent();
  return shape;
}

TEST(InductiveModelCheckerAgreement, VerdictsMatchReference) {
  // Generated programs: main alone, calls without recursion, recursion; the
  // generator's two globals.
  checkInductiveAgreement({{"main only", inductiveShape(0, 6, false, 12)},
                           {"calls", inductiveShape(2, 4, false, 10)},
                           {"recursion", inductiveShape(2, 4, true, 10)}},
                          environmentNumber("VORN_IND_FIRST_SEED", 1), environmentNumber("VORN_IND_PROGRAMS", 20));
}

// Conditional expressions whose condition holds a choice; the reference
// reads them as written.
TEST(InductiveModelCheckerAgreement, ChoiceConditionalsMatchReference) {
  TestSupport::ProgramShape shape = inductiveShape(1, 5, true, 15);
  shape.choiceConditionalPercent = 40;
  // Sweeps set the range (VORN_CHOICE_FIRST, VORN_CHOICE_PROGRAMS).
  checkInductiveAgreement({{"choice conditionals", shape}}, environmentNumber("VORN_CHOICE_FIRST", 1),
                          environmentNumber("VORN_CHOICE_PROGRAMS", 10));
}

// In-process runs on small programs (without path balancing).

struct EngineRun {
  bool failed;
  std::string output;
};

template <typename Checker> EngineRun runChecker(const std::string &text, std::vector<std::string> options) {
  setEngineOptions(std::move(options));
  BuiltProgram program(text);
  CapturedOutput captured;
  Checker checker(program.table());
  checker.check();
  return {checker.hasFailed(), captured.text()};
}

const char *const firstStatementViolated = R"(void main()
begin
  decl x;
  assert(x);
  x := T;
end
)";

// A loop whose assertion is proved while a later assertion fails.
const char *const fixpointThenViolation = R"(void main()
begin
  decl x, y, z;
  y := T;
  while (*) do
    x := F;
    assert(!x);
  od
  z := !z;
  z := !z;
  z := !z;
  assert(!y);
end
)";

// Runs for ever without the fixpoint: the loop never ends.
const char *const provedLoop = R"(decl g;
void main()
begin
  decl x;
  g := F;
  while (T) do
    x := *;
    if (x) then
      g := F;
    fi
    assert(!g);
  od
end
)";

TEST(InductiveModelCheckerTest, VerdictsOnSmallPrograms) {
  struct Case {
    const char *name;
    const char *text;
    bool failed;
  };
  const Case cases[] = {
      {"first statement violated", firstStatementViolated, true},
      {"fixpoint at one assertion, another fails later", fixpointThenViolation, true},
      {"every assertion proved in an endless loop", provedLoop, false},
      {"no assertion, every path ends", R"(decl g;
void main()
begin
  decl x;
  if (x) then g := T; else g := F; fi
  x := g;
end
)",
       false},
      // The path of length 3 to the assertion passes the failing branch; the
      // one of length 2 the holding branch, from the same start.
      {"start state shared by paths of two lengths", R"(void main()
begin
  decl x, y, z;
  if (x) then
    y := F;
  else
    y := T;
    z := !z;
  fi
  assert(!y);
end
)",
       true},
      // Both calls enter f in the same step; their callers must stay apart.
      {"call contexts: no false alarm", R"(decl g;
void f()
begin
  skip;
  return;
end
void main()
begin
  decl x;
  if (x) then g := T; f(); assert(g); else g := F; f(); skip; fi
end
)",
       false},
      {"call contexts: no lost continuation", R"(decl g;
void f()
begin
  skip;
  return;
end
void main()
begin
  decl x;
  if (x) then g := T; f(); g := F; else g := F; f(); assert(g); fi
end
)",
       true},
      // The suffix that fails starts inside f, in its first call.
      {"violating suffix starts in a callee", R"(decl g, z;
void f()
begin
  z := !z;
  z := !z;
  z := !z;
  assert(!g);
  return;
end
void main()
begin
  decl x;
  g := F;
  if (x) then z := T; fi
  f();
  g := T;
  f();
end
)",
       true},
      {"recursion", R"(decl g;
void r(a)
begin
  if (a) then g := !g; r(F); fi
  return;
end
void main()
begin
  g := F;
  r(T);
  assert(!g);
end
)",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(c.text, {"--quiet"});
    EXPECT_EQ(c.failed, run.failed) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.failed ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n"));
  }
}

TEST(InductiveModelCheckerTest, ViolationAtTheFirstStatement) {
  const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(firstStatementViolated, {});
  EXPECT_EQ("Starting inductive symbolic simulation...\n"
            "Induction frontier size: 3\n"
            "Induction frontier size: 2\n"
            "Step: 0, queue size: 1\n"
            "CHECKING ASSERTION\n"
            "Assertion violated\n"
            "\nVERIFICATION FAILED\n",
            withoutLines(run.output, "Running MiniSAT, "));
}

TEST(InductiveModelCheckerTest, FixpointRetiresOnlyItsAssertion) {
  const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(fixpointThenViolation, {});
  const size_t proved = run.output.find("Fixpoint: YES\n");
  const size_t violated = run.output.find("Assertion violated\n");
  ASSERT_NE(std::string::npos, proved) << run.output;
  ASSERT_NE(std::string::npos, violated) << run.output;
  EXPECT_LT(proved, violated);
  EXPECT_TRUE(run.failed);
}

TEST(InductiveModelCheckerTest, QuietKeepsOnlyProgressAndVerdictLines) {
  const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(fixpointThenViolation, {"--quiet"});
  std::istringstream lines(run.output);
  std::string line;
  size_t steps = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    if (line.compare(0, 6, "Step: ") == 0)
      ++steps;
    const bool allowed = line.empty() || line == "Starting inductive symbolic simulation..." ||
                         line.compare(0, 25, "Induction frontier size: ") == 0 || line.compare(0, 6, "Step: ") == 0 ||
                         line == "Assertion violated" || line == "VERIFICATION FAILED";
    EXPECT_TRUE(allowed);
  }
  EXPECT_GT(steps, 1u);
}

TEST(InductiveModelCheckerTest, FixpointLines) {
  struct Case {
    const char *name;
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      // Nothing reaches the first statement again: no pair is recorded.
      {"no recorded pairs", R"(void main()
begin
  decl x;
  x := T;
  assert(x);
end
)",
       "CHECKING ASSERTION\nChecking inductive fixpoint...\nFixpoint: NO\n"},
      // The condition folds to TRUE: neither test needs the solver.
      {"constant TRUE assertion", R"(decl g;
void main()
begin
  while (*) do
    g := !g;
    assert(!g | g);
  od
end
)",
       "CHECKING ASSERTION\nChecking inductive fixpoint...\nFixpoint: YES\n\nVERIFICATION SUCCESSFUL\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(c.text, {});
    EXPECT_NE(std::string::npos, run.output.find(c.expected)) << run.output;
  }
}

TEST(InductiveModelCheckerTest, ProgramWithoutAssertionsRunsNoFixpointTest) {
  const EngineRun run = runChecker<Sat::Sequential::InductiveModelChecker>(R"(decl g;
void main()
begin
  g := !g;
  g := !g;
end
)",
                                                                           {});
  EXPECT_EQ(std::string::npos, run.output.find("Checking inductive fixpoint"));
  EXPECT_FALSE(run.failed);
}

} // namespace
