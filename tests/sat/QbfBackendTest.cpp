// The QBF back ends: the external solvers (through the stand-ins in the
// build's bin directory and fake scripts), the built-in solver, the size
// heuristic and the benchmark mode.

#include "sat/QbfTestSupport.h"

#include "support/ProblemStatistics.h"
#include "support/SignalHandler.h"
#include "sat/QBFSolverException.h"
#include "sat/QelimLibSolver.h"
#include "sat/QuBESolver.h"
#include "sat/SkizzoOrQelimSolver.h"
#include "sat/SkizzoSolver.h"
#include "sat/SkizzoVsQelimSolver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using QbfTest::QbfTestBase;
namespace fs = boost::filesystem;

// One external-solver scenario: which solver to use, the body of a fake script if any, which
// instance to solve, and either the expected answer or the required start of the error message.
struct ExternalCase {
  const char *title;
  bool qube;
  const char *script; // nullptr: the stand-in from the bin directory
  bool trueInstance;
  bool expectedAnswer;
  const char *expectedError; // nullptr: an answer; otherwise the message's start
};

class QbfBackendTest : public QbfTestBase {
protected:
  // A script becomes a fake executable named after the solver. sKizzo reaches it through the
  // skizzo option, while QuBE reaches it through scratchFirstOnPath. Without a script, the solver
  // runs whatever the reset options select.
  std::unique_ptr<Sat::QBFSolver> externalSolver(const ExternalCase &c) {
    if (c.script) {
      const std::string path = fakeSolver(c.qube ? "QuBE" : "sKizzo", c.script);
      if (c.qube)
        scratchFirstOnPath();
      else
        ModelCheckingOptions::instance().skizzo = path;
    }
    if (c.qube)
      return std::make_unique<Sat::QuBESolver>();
    return std::make_unique<Sat::SkizzoSolver>();
  }
};

TEST_F(QbfBackendTest, ExternalSolverVerdicts) {
  // Several scripts print a verdict that contradicts the instance, so a passing case shows the
  // answer came from the output. Lines ending in CR still count, and the first verdict wins.
  // Standard error is read too. Exit status 127 or a death by signal throws away any verdict
  // printed.
  const std::vector<ExternalCase> cases = {
      {"sKizzo stand-in, true", false, nullptr, true, true, nullptr},
      {"sKizzo stand-in, false", false, nullptr, false, false, nullptr},
      {"QuBE stand-in, true", true, nullptr, true, true, nullptr},
      {"QuBE stand-in, false", true, nullptr, false, false, nullptr},
      {"sKizzo verdict ending in CR", false, "printf 'c solving\\r\\nThe instance evaluates to TRUE.\\r\\n'", false,
       true, nullptr},
      {"QuBE verdict ending in CR", true, "printf 's cnf 0\\r\\n'", true, false, nullptr},
      {"first verdict decides", false,
       "echo 'The instance evaluates to FALSE.'; echo 'The instance evaluates to TRUE.'", true, false, nullptr},
      {"verdict on standard error", false, "echo 'The instance evaluates to TRUE.' >&2", false, true, nullptr},
      {"verdict must be the whole line", false, "echo ' The instance evaluates to TRUE.'", true, false,
       "sKizzo failed: unknown result"},
      {"mute sKizzo", false, "exit 0", true, false, "sKizzo failed: unknown result"},
      {"QuBE without verdict", true, "echo 's cnf 2'", true, false, "QuBE failed: unknown result"},
      {"exit status 127 is no answer", false, "echo 'The instance evaluates to TRUE.'; exit 127", true, false,
       "sKizzo failed: couldn't run "},
      {"death by a signal is no answer", false, "echo 'The instance evaluates to TRUE.'; kill -KILL $$", true, false,
       "sKizzo failed: killed by signal 9"},
  };
  for (const ExternalCase &c : cases) {
    SCOPED_TRACE(c.title);
    QbfTest::resetQbfOptions();
    const Sat::QCnf qcnf = c.trueInstance ? QbfTest::trueInstance() : QbfTest::falseInstance();
    std::unique_ptr<Sat::QBFSolver> solver = externalSolver(c);
    EXPECT_EQ(solver->name(), c.qube ? "QuBE" : "sKizzo");
    // The counters are process-wide. These snapshots show that an answered call raises exactly one
    // of them by one, and a failed call raises neither.
    const uint32_t satBefore = ProblemStatistics::instance->satQbfInstances;
    const uint32_t unsatBefore = ProblemStatistics::instance->unsatQbfInstances;
    if (c.expectedError) {
      try {
        solver->solve(qcnf, /*quiet=*/false);
        ADD_FAILURE() << "no exception";
      } catch (const Sat::QBFSolverException &e) {
        // rfind from position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(std::string(e.what()).rfind(c.expectedError, 0), 0u) << e.what();
      }
      EXPECT_EQ(ProblemStatistics::instance->satQbfInstances, satBefore);
      EXPECT_EQ(ProblemStatistics::instance->unsatQbfInstances, unsatBefore);
    } else {
      EXPECT_EQ(solver->solve(qcnf, /*quiet=*/false), c.expectedAnswer);
      EXPECT_EQ(ProblemStatistics::instance->satQbfInstances, satBefore + (c.expectedAnswer ? 1 : 0));
      EXPECT_EQ(ProblemStatistics::instance->unsatQbfInstances, unsatBefore + (c.expectedAnswer ? 0 : 1));
    }
  }
}

TEST_F(QbfBackendTest, MissingExecutableFails) {
  // A path to no file fails with the same "couldn't run" message as exit status 127.
  ModelCheckingOptions::instance().skizzo = (scratch / "no-such-solver").string();
  Sat::SkizzoSolver solver;
  try {
    solver.solve(QbfTest::trueInstance(), /*quiet=*/false);
    FAIL() << "no exception";
  } catch (const Sat::QBFSolverException &e) {
    EXPECT_EQ(std::string(e.what()).rfind("sKizzo failed: couldn't run ", 0), 0u) << e.what();
  }
}

TEST_F(QbfBackendTest, TempPathGivesFixedNamesAndStaleOutputIsNoAnswer) {
  ModelCheckingOptions::instance().tempPath = scratch;
  // The fake answers TRUE for the false instance, so the true answer below comes from the script.
  const std::string script = fakeSolver("fake", "echo 'The instance evaluates to TRUE.'");
  ModelCheckingOptions::instance().skizzo = script;
  const Sat::QCnf qcnf = QbfTest::falseInstance();
  Sat::SkizzoSolver skizzo;
  // With tempPath set, the exchange files have fixed names in that directory, and they are known
  // before any call.
  EXPECT_EQ(skizzo.getQdimacsFile(), (scratch / "skizzo.qdimacs").string());
  EXPECT_EQ(skizzo.getOutputFile(), (scratch / "skizzo.out").string());
  EXPECT_TRUE(skizzo.solve(qcnf, /*quiet=*/false));
  std::ostringstream qdimacs;
  qcnf.print(qdimacs);
  // The input file stays after the call and holds exactly the QDIMACS printout.
  EXPECT_EQ(QbfTest::readFile(skizzo.getQdimacsFile()), qdimacs.str());

  // The verdict of the first call is still in skizzo.out; a mute solver must
  // not inherit it.
  QbfTest::writeScript(script, "exit 0");
  EXPECT_THROW(skizzo.solve(qcnf, /*quiet=*/false), Sat::QBFSolverException);

  Sat::QuBESolver qube;
  EXPECT_EQ(qube.getQdimacsFile(), (scratch / "qube.qdimacs").string());
  // QuBE has its own fixed names, so both solvers can share one tempPath.
  EXPECT_EQ(qube.getOutputFile(), (scratch / "qube.out").string());
}

TEST_F(QbfBackendTest, TempPathWithBlankAndSemicolonRunsNothingElse) {
  // The directory name holds a blank and a semicolon, which would split it if it were shell text.
  const fs::path odd = scratch / "qbf dir; touch injected";
  fs::create_directories(odd);
  ModelCheckingOptions::instance().tempPath = odd;
  Sat::SkizzoSolver skizzo;
  EXPECT_TRUE(skizzo.solve(QbfTest::trueInstance(), /*quiet=*/false));
  EXPECT_FALSE(skizzo.solve(QbfTest::falseInstance(), /*quiet=*/false));
  EXPECT_TRUE(fs::exists(odd / "skizzo.qdimacs"));
  EXPECT_TRUE(fs::exists(odd / "skizzo.out"));

  // The executable name is an argument vector entry too, never shell text.
  ModelCheckingOptions::instance().skizzo = "sKizzo; touch injected";
  EXPECT_THROW(skizzo.solve(QbfTest::trueInstance(), /*quiet=*/false), Sat::QBFSolverException);
  // Neither directory gained a file named injected.
  EXPECT_FALSE(fs::exists(scratch / "injected"));
  EXPECT_FALSE(fs::exists(odd / "injected"));
}

TEST_F(QbfBackendTest, UnwritableQdimacsFileFails) {
  ModelCheckingOptions::instance().tempPath = scratch / "missing";
  Sat::SkizzoSolver skizzo;
  try {
    skizzo.solve(QbfTest::trueInstance(), /*quiet=*/false);
    FAIL() << "no exception";
  } catch (const Sat::QBFSolverException &e) {
    EXPECT_EQ(std::string(e.what()).rfind("sKizzo failed: couldn't write ", 0), 0u) << e.what();
  }
}

TEST_F(QbfBackendTest, PrivateExchangeFilesAreFreshAndRemovedAfterTheCall) {
  Sat::SkizzoSolver first;
  Sat::SkizzoSolver second;
  // Without tempPath, each solver gets its own pair of names in one shared directory, and a call
  // removes both files when done.
  EXPECT_NE(first.getQdimacsFile(), second.getQdimacsFile());
  EXPECT_NE(first.getOutputFile(), second.getOutputFile());
  EXPECT_EQ(fs::path(first.getQdimacsFile()).extension(), ".qdimacs");
  EXPECT_EQ(fs::path(first.getOutputFile()).extension(), ".out");
  const fs::path directory = fs::path(first.getQdimacsFile()).parent_path();
  EXPECT_EQ(directory, fs::path(second.getOutputFile()).parent_path());
  EXPECT_TRUE(fs::is_directory(directory));
  // Masking with group_all and others_all keeps every group and other permission bit; no_perms
  // means none of them is set.
  EXPECT_EQ(fs::status(directory).permissions() & (fs::group_all | fs::others_all), fs::no_perms);
  EXPECT_TRUE(first.solve(QbfTest::trueInstance(), /*quiet=*/false));
  EXPECT_FALSE(fs::exists(first.getQdimacsFile()));
  EXPECT_FALSE(fs::exists(first.getOutputFile()));
}

TEST_F(QbfBackendTest, SolverEndedByTerminationSignalStopsTheRun) {
  ModelCheckingOptions::instance().skizzo = fakeSolver("fake", "kill -TERM $$");
  // The script kills its own shell with SIGTERM. The death-test child must die of that same
  // signal, so the solver passes that ending on instead of returning.
  EXPECT_EXIT(
      {
        Sat::SkizzoSolver skizzo;
        skizzo.solve(QbfTest::trueInstance(), /*quiet=*/false);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(QbfBackendTest, SolverInterruptedEndsTheRunAsAnInterruptDoes) {
  ModelCheckingOptions::instance().skizzo = fakeSolver("fake", "kill -INT $$");
  ModelCheckingOptions::instance().statistics = false;
  // With the handlers installed, SIGINT to the solver must end the process with exit code SIGINT.
  // The empty standard error shows that solve never returned. If freopen fails, abort ends the
  // child by a signal, and the exit-code check fails.
  EXPECT_EXIT(
      {
        // The interruption report goes to standard output; keep it off the test log.
        if (!std::freopen("/dev/null", "w", stdout))
          std::abort();
        installSignalHandlers();
        Sat::SkizzoSolver skizzo;
        skizzo.solve(QbfTest::trueInstance(), /*quiet=*/false);
        std::cerr << "solve returned";
      },
      ::testing::ExitedWithCode(SIGINT), "^$");
}

TEST_F(QbfBackendTest, BuiltInSolver) {
  struct Case {
    const char *title;
    Sat::QCnf qcnf;
    bool expectedAnswer;
    const char *expectedError;
  };
  // A second exists entry for variable 3 and an entry with quantifier NONE are inputs the built-in
  // solver rejects with the messages listed below.
  Sat::QCnf repeated = QbfTest::trueInstance();
  repeated.addExists(3);
  Sat::QCnf unquantified = QbfTest::trueInstance();
  unquantified.addPrefix(Sat::QCnf::NONE, 3);
  // sizedInstance builds no prefix, yet the built-in solver still answers it, with true.
  const std::vector<Case> cases = {
      {"true", QbfTest::trueInstance(), true, nullptr},
      {"false", QbfTest::falseInstance(), false, nullptr},
      {"no prefix", QbfTest::sizedInstance(5, 3), true, nullptr},
      {"variable quantified twice", repeated, false, "variable already quantified earlier"},
      {"quantifier not set", unquantified, false, "Quantifier not specified"},
  };
  Sat::QelimLibSolver qelim;
  EXPECT_EQ(qelim.name(), "QELIM 3.0 (built-in)");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    if (c.expectedError) {
      try {
        qelim.solve(c.qcnf, /*quiet=*/false);
        ADD_FAILURE() << "no exception";
      } catch (const Sat::QBFSolverException &) {
        ADD_FAILURE() << "an error of the built-in solver is no QBFSolverException";
      } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), c.expectedError);
      }
    } else {
      EXPECT_EQ(qelim.solve(c.qcnf, /*quiet=*/false), c.expectedAnswer);
    }
  }
}

TEST_F(QbfBackendTest, SizeHeuristicBoundaries) {
  struct Case {
    uint32_t numVars;
    size_t numClauses;
    bool toSkizzo;
  };
  // sKizzo runs only when both limits are reached, 81 variables and 171 clauses. One short of
  // either limit sends the instance to the built-in solver.
  const std::vector<Case> cases = {
      {81, 171, true}, {81, 170, false}, {80, 1000, false}, {80, 171, false}, {1000, 1000, true}};
  // The fake sKizzo answers false on these true instances, so the answer
  // shows which solver ran.
  ModelCheckingOptions::instance().skizzo = fakeSolver("fake", "echo 'The instance evaluates to FALSE.'");
  Sat::SkizzoOrQelimSolver heuristic;
  EXPECT_EQ(heuristic.name(), "Skizzo or Qelim");
  for (const Case &c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::to_string(c.numVars) + " variables, " + std::to_string(c.numClauses) + " clauses" +
                   (quiet ? ", quiet" : ""));
      const Sat::QCnf qcnf = QbfTest::sizedInstance(c.numVars, c.numClauses);
      ASSERT_EQ(qcnf.getNumVars(), c.numVars);
      ASSERT_EQ(qcnf.numClauses(), c.numClauses);
      // Starting from the answer that would count as a failure means a call that never assigns it
      // fails the check.
      bool answer = c.toSkizzo;
      const std::string output = QbfTest::captureStdout([&] { answer = heuristic.solve(qcnf, quiet); });
      EXPECT_EQ(answer, !c.toSkizzo);
      // The progress line has no newline, and quiet suppresses it for either choice.
      const std::string expected = quiet ? "" : (c.toSkizzo ? "Running sKizzo..." : "Running QELIM 3.0 (built-in)...");
      EXPECT_EQ(output, expected);
    }
  }
}

TEST_F(QbfBackendTest, BenchmarkWritesTimesAndWarnsOnDisagreement) {
  // Two or more hour digits, then minutes, seconds and optional microseconds, in the form the
  // benchmark writes its run times.
  const std::string time = "[0-9]{2,}:[0-9]{2}:[0-9]{2}(\\.[0-9]{6})?";
  const Sat::QCnf qcnf = QbfTest::sizedInstance(81, 171);
  Sat::SkizzoVsQelimSolver benchmark;
  EXPECT_EQ(benchmark.name(), "Skizzo vs. Qelim");

  // The stand-in agrees with the built-in solver.
  bool answer = false;
  std::string output = QbfTest::captureStdout([&] { answer = benchmark.solve(qcnf, /*quiet=*/false); });
  // When not quiet, each solver's progress line is followed by its run time and a newline.
  EXPECT_TRUE(answer);
  EXPECT_TRUE(std::regex_match(output, std::regex("Running sKizzo\\.\\.\\." + time +
                                                  "\nRunning QELIM 3\\.0 \\(built-in\\)\\.\\.\\." + time + "\n")))
      << output;

  // A fake sKizzo that disagrees: the warning also when quiet, sKizzo's answer.
  ModelCheckingOptions::instance().skizzo = fakeSolver("fake", "echo 'The instance evaluates to FALSE.'");
  output = QbfTest::captureStdout([&] { answer = benchmark.solve(qcnf, /*quiet=*/true); });
  EXPECT_FALSE(answer);
  // The warning ignores quiet, and the benchmark returns sKizzo's false over the built-in solver's
  // true.
  EXPECT_EQ(output, "Warning: skizzo and qelim don't agree!!!\n");

  // Each of the two calls appended one row of time, variable count and clause count to both times
  // files, the disagreeing call included.
  const std::regex rows("(" + time + ",81,171\n){2}");
  EXPECT_TRUE(std::regex_match(QbfTest::readFile("skizzo.times"), rows));
  EXPECT_TRUE(std::regex_match(QbfTest::readFile("qelim.times"), rows));
}

} // namespace
