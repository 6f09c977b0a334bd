// The compact counter engine (algorithm value 9, no option word) through its
// runner: its lines and verdicts, and its agreement with the hybrid engine
// and with explicit reachability on generated programs for N = 1..3 threads.
// CI runs a small sample; VORN_COMPACT_AGREEMENT=<programs> runs a sweep and
// VORN_COMPACT_FIRST=<index> starts it at another program.

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ExplicitEngineRuns.h"
#include "support/ExplicitThreads.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"

namespace {

// Joins the option words, each after a space, then a newline and the program text, so a failure
// message shows enough to rerun the case; {"--parallel", "2"} gives " --parallel 2\n" followed by
// the program.
std::string describe(const std::string &text, const std::vector<std::string> &options) {
  std::string line;
  for (const std::string &word : options)
    line += " " + word;
  return line + "\n" + text;
}

// An unset variable gives the fallback; text with no leading digits makes strtoul return 0, which
// here means zero programs.
unsigned environmentNumber(const char *name, unsigned fallback) {
  const char *value = std::getenv(name);
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

} // namespace

TEST(ExplicitCompactCounter, RunnerPrintsItsLinesAndVerdict) {
  // With one thread the assertion holds because x := !t makes x differ from t. A second thread can
  // write x between that assignment and the assertion, so the two-thread run below must fail.
  const std::string program = "decl x;\nvoid main()\nbegin\n  decl t;\n  t := x;\n  x := !t;\n"
                              "  assert(x != t);\nend\n";
  ExplicitRun one = runExplicitEngine("compact", {"--parallel", "1", "--no-stats", "--init-zero"}, program);
  ASSERT_FALSE(one.unsupported) << one.error;
  EXPECT_FALSE(one.failed);
  // The expected lines have N and TIME where node counts and times stand, so they are searched for
  // in the masked output rather than the raw one.
  const std::string text = maskVolatile(one.output);
  EXPECT_NE(text.find("Creating hybrid transition relations... done.\n"
                      "Starting counter abstraction symbolic simulation using BDDs...\n"
                      "(Abstract transitions are constructed on-the-fly).\n"
                      "Using static thread creation with 1 threads.\n"
                      "Step 0: reached states = 0, new states = 0, reached thread states = 1, "
                      "new thread states = 1, peakNodeCount = N, reached size = 1, frontier size = 1, "
                      "elapsed time: TIME\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Model diameter = 5, reached global states = 0\nElapsed time: TIME\n"
                      "\nVERIFICATION SUCCESSFUL\n"),
            std::string::npos)
      << text;
  // Under --quiet the expected step line has no state counts before peakNodeCount.
  ExplicitRun two = runExplicitEngine("compact", {"--parallel", "2", "--no-stats", "--init-zero", "--quiet"}, program);
  EXPECT_TRUE(two.failed) << two.output;
  EXPECT_NE(maskVolatile(two.output).find("Step 3:peakNodeCount = N, reached size = "), std::string::npos)
      << two.output;
}

TEST(ExplicitCompactCounter, QueueDumpsUnfoldSlotsIntoThreads) {
  const std::string program = "decl g;\nvoid main()\nbegin\n  skip;\nend\n";
  // --print-queues makes the run dump its frontier.
  ExplicitRun run = runExplicitEngine("compact", {"--parallel", "2", "--no-stats", "--print-queues"}, program);
  ASSERT_FALSE(run.unsupported) << run.error;
  // The initial slot of two threads is dumped as one explicit state of two.
  EXPECT_NE(run.output.find("*** FRONTIER ***\n[STATE] (0:0)\n"), std::string::npos) << run.output;
}

TEST(ExplicitCompactCounter, RefusesWhatItCannotServe) {
  struct Case {
    std::vector<std::string> options;
    std::string program;
    std::string error;
  };
  // Both cases must be refused with the exact message: --parallel 0 asks for unboundedly many
  // threads, and the second program creates a thread at two threads.
  const std::vector<Case> cases = {
      {{"--parallel", "0"}, "void main()\nbegin\n  skip;\nend\n", "unboundedly many threads not supported!"},
      {{"--parallel", "2"},
       "void main()\nbegin\n  start_thread goto L;\n  L: skip;\nend\n",
       "start_thread not supported!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    ExplicitRun run = runExplicitEngine("compact", c.options, c.program);
    EXPECT_TRUE(run.unsupported) << run.output;
    EXPECT_EQ(run.error, c.error);
  }
}

// Every verdict equals the hybrid engine's and explicit reachability's; on
// the exact pipeline without reduction the thread-state count equals the
// explicit one too (slots are exact, so nothing is over-approximated).
TEST(ExplicitCompactCounter, AgreesWithHybridEngineAndExplicitReachability) {
  // Defaults to 30 programs from index 0; a sweep in parts sets the first index so that every part
  // gets its own seeds.
  const unsigned programs = environmentNumber("VORN_COMPACT_AGREEMENT", 30);
  const unsigned start = environmentNumber("VORN_COMPACT_FIRST", 0);
  static const char *const reductions[] = {"none", "ample", "per", "ample-per"};
  unsigned compared = 0;
  for (unsigned p = start; p < start + programs; ++p) {
    // The generator seed is fixed per index, so program p is the same on every run. Every later
    // random() call depends on the order of the calls before it, so adding or reordering a draw
    // changes all options that follow.
    std::mt19937 random(7301 + p);
    TestSupport::ProgramShape shape = TestSupport::threadProgramShape();
    shape.globals = 1 + static_cast<int>(random() % 3);
    shape.mainLocals = static_cast<int>(random() % 3);
    shape.statements = 3 + static_cast<int>(random() % 5);
    shape.depth = static_cast<int>(random() % 2);
    const std::string text = TestSupport::generateProgram(50000 + p, shape);
    for (unsigned threads = 1; threads <= 3; ++threads) {
      const bool initZero = random() % 2;
      // The exact pipeline turns off the optimiser and alive-variable analysis, the only setting
      // in which the thread-state count is compared.
      const bool exact = random() % 2;
      std::vector<std::string> options = {"--parallel", std::to_string(threads), "--no-stats"};
      if (initZero)
        options.push_back("--init-zero");
      if (exact) {
        options.push_back("--unoptimize");
        options.push_back("--disable-alive");
      }
      if (random() % 3 == 0)
        options.push_back("--no-merging");
      const std::string por = reductions[random() % 4];
      options.push_back("--por");
      options.push_back(por);
      TestSupport::ReachabilityResult expected;
      {
        auto program = TestSupport::buildProgram(text);
        expected = TestSupport::ExplicitThreads(*program, threads).explore(initZero);
      }
      ExplicitRun hybrid = runExplicitEngine("hybdd", options, text);
      ExplicitRun compact = runExplicitEngine("compact", options, text);
      ASSERT_FALSE(compact.unsupported) << compact.error << describe(text, options);
      ASSERT_FALSE(hybrid.unsupported) << hybrid.error << describe(text, options);
      // Both engines must accept every generated program, and the compact verdict must equal both
      // the hybrid engine's and the reference's.
      ASSERT_EQ(compact.failed, hybrid.failed) << describe(text, options) << compact.output;
      ASSERT_EQ(compact.failed, expected.assertionFails) << describe(text, options);
      // Only without reduction and on the exact pipeline is the count comparable, since a
      // reduction or an optimised program reaches other thread states.
      if (exact && por == "none") {
        EXPECT_EQ(compact.reachedThreadStates, std::to_string(expected.threadStates)) << describe(text, options);
      }
      ++compared;
    }
  }
  // An ASSERT above ends the test early, so a finished test has counted each of the three thread
  // numbers for every program.
  EXPECT_EQ(compared, 3 * programs);
}
