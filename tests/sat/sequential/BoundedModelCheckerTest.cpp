// The bounded engine: `check` runs no search; `explore` explores the states
// given to `addState` depth by depth, with its lines and verdicts.
#include "SequentialProgramFixture.h"

#include "support/ProblemStatistics.h"
#include "sat/sequential/BoundedModelChecker.h"
#include "sat/sequential/ForwardVisitor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Sat::Sequential::BoundedModelChecker;

// The assumption limits g's input to true, so the assertion after it holds; the negation that
// follows leaves one more statement to walk through before the path ends.
const char *const assumeThenAssert = R"(decl g;
void main()
begin
  assume(g);
  assert(g);
  g := !g;
end
)";

// The assertion is main's first statement, so a search from an arbitrary state at statement 0
// checks it at depth 0.
const char *const violatedAtOnce = R"(decl g;
void main()
begin
  assert(g);
end
)";

// Along the only path g becomes T and then F, so the assertion at statement 2 fails, and only at
// depth 2.
const char *const violatedLater = R"(decl g;
void main()
begin
  g := T;
  g := !g;
  assert(g);
end
)";

struct Exploration {
  std::string output;
  bool failed;
};

// Explores from an arbitrary state at main's statement `start`.
Exploration explore(const char *text, std::vector<std::string> options, int start = 0) {
  // The options are set before the program and the checker are made, so both run under them.
  setEngineOptions(std::move(options));
  BuiltProgram program(text);
  CapturedOutput captured;
  BoundedModelChecker checker(program.table());
  Sat::Sequential::ForwardVisitor visitor(program.table(), /*noPruning=*/false);
  // The arbitrary state at main's statement `start` is the one queued state at depth 0, which is
  // why the first depth line reports queue size 1.
  checker.addState(visitor.arbitraryState(program.statement("main", start)));
  checker.explore();
  // The text is read while `captured` is still alive, so it holds everything the checker printed.
  return {captured.text(), checker.hasFailed()};
}

// Even with a bound of 3 and a program that fails at once, `check` prints nothing, reports no
// failure and adds no distinct states.
TEST(BoundedModelCheckerTest, CheckRunsNoSearch) {
  setEngineOptions({"--bmc-depth", "3"});
  BuiltProgram program(violatedAtOnce);
  // The counter is process-wide and other tests also raise it, so the test compares it with its
  // value before the run.
  const uint32_t distinctBefore = ProblemStatistics::instance->distinctStates;
  CapturedOutput captured;
  BoundedModelChecker checker(program.table());
  checker.check();
  EXPECT_EQ("", captured.text());
  EXPECT_FALSE(checker.hasFailed());
  EXPECT_EQ(distinctBefore, ProblemStatistics::instance->distinctStates);
}

// With no state added and a bound of 3, a line is still printed for each of depths 0, 1 and 2, all
// with queue size 0. Here the bound, not the empty queue, ends the search, unlike the unbounded
// case in the table.
TEST(BoundedModelCheckerTest, EmptyQueueWithABound) {
  setEngineOptions({"--bmc-depth", "3"});
  BuiltProgram program(violatedAtOnce);
  CapturedOutput captured;
  BoundedModelChecker checker(program.table());
  checker.explore();
  EXPECT_EQ("Exploring paths up to length: 3\n"
            "Starting BMC Symbolic Simulation\n"
            "Exploring paths with up to length 0 queue size 0...\n"
            "Exploring paths with up to length 1 queue size 0...\n"
            "Exploring paths with up to length 2 queue size 0...\n"
            "\nVERIFICATION SUCCESSFUL\n",
            captured.text());
}

TEST(BoundedModelCheckerTest, Explorations) {
  struct Case {
    const char *name;
    const char *text;
    std::vector<std::string> options;
    bool failed;
    const char *expected; // the output without solver lines
  };
  // A bound of 5 prints depths 0 to 4: depth 4 shows queue size 0 after main's last statement.
  // Without the option the header shows length 0, and the search stops at depth 3 once the queue
  // empties. A bound of 2 prints depths 0 and 1 only, so the assertion at statement 2 is never
  // reached.
  const std::vector<Case> cases = {
      {"violated at depth 0",
       violatedAtOnce,
       {},
       true,
       "Exploring paths up to length: 0\n"
       "Starting BMC Symbolic Simulation\n"
       "Exploring paths with up to length 0 queue size 1...\n"
       "CHECKING ASSERTION\n"
       "Assertion violated\n"
       "\nVERIFICATION FAILED\n"},
      // The guard and the assertion share g's input.
      {"assumption makes the assertion hold",
       assumeThenAssert,
       {"--bmc-depth", "5"},
       false,
       "Exploring paths up to length: 5\n"
       "Starting BMC Symbolic Simulation\n"
       "Exploring paths with up to length 0 queue size 1...\n"
       "Worklist size: 0 main: 0\n"
       "Exploring paths with up to length 1 queue size 1...\n"
       "CHECKING ASSERTION\n"
       "Worklist size: 0 main: 1\n"
       "Exploring paths with up to length 2 queue size 1...\n"
       "Worklist size: 0 main: 2\n"
       "Exploring paths with up to length 3 queue size 1...\n"
       "Worklist size: 0 main: 3\n"
       "Exploring paths with up to length 4 queue size 0...\n"
       "\nVERIFICATION SUCCESSFUL\n"},
      {"without a bound an empty queue ends the exploration",
       assumeThenAssert,
       {},
       false,
       "Exploring paths up to length: 0\n"
       "Starting BMC Symbolic Simulation\n"
       "Exploring paths with up to length 0 queue size 1...\n"
       "Worklist size: 0 main: 0\n"
       "Exploring paths with up to length 1 queue size 1...\n"
       "CHECKING ASSERTION\n"
       "Worklist size: 0 main: 1\n"
       "Exploring paths with up to length 2 queue size 1...\n"
       "Worklist size: 0 main: 2\n"
       "Exploring paths with up to length 3 queue size 1...\n"
       "Worklist size: 0 main: 3\n"
       "\nVERIFICATION SUCCESSFUL\n"},
      {"the bound stops before the violation",
       violatedLater,
       {"--bmc-depth", "2"},
       false,
       "Exploring paths up to length: 2\n"
       "Starting BMC Symbolic Simulation\n"
       "Exploring paths with up to length 0 queue size 1...\n"
       "Worklist size: 0 main: 0\n"
       "Exploring paths with up to length 1 queue size 1...\n"
       "Worklist size: 0 main: 1\n"
       "\nVERIFICATION SUCCESSFUL\n"},
      {"quiet keeps all but worklist and solver lines",
       violatedLater,
       {"--quiet"},
       true,
       "Exploring paths up to length: 0\n"
       "Starting BMC Symbolic Simulation\n"
       "Exploring paths with up to length 0 queue size 1...\n"
       "Exploring paths with up to length 1 queue size 1...\n"
       "Exploring paths with up to length 2 queue size 1...\n"
       "CHECKING ASSERTION\n"
       "Assertion violated\n"
       "\nVERIFICATION FAILED\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Exploration run = explore(c.text, c.options);
    EXPECT_EQ(c.failed, run.failed);
    EXPECT_EQ(c.expected, withoutLines(run.output, "Running MiniSAT, "));
    // Stripping would also hide solver lines printed under --quiet, so the raw output is searched
    // for them separately.
    if (std::find(c.options.begin(), c.options.end(), "--quiet") != c.options.end()) {
      EXPECT_EQ(std::string::npos, run.output.find("Running MiniSAT, "));
    }
  }
}

TEST(BoundedModelCheckerTest, EveryQueuedStateCountsAsDistinct) {
  setEngineOptions({"--quiet"});
  BuiltProgram program(violatedLater);
  BoundedModelChecker checker(program.table());
  Sat::Sequential::ForwardVisitor visitor(program.table(), /*noPruning=*/false);
  // The counter is read after the checker is built and before any state is added, so the
  // difference counts only the adds and the exploration.
  const uint32_t before = ProblemStatistics::instance->distinctStates;
  CapturedOutput captured;
  // Two states at one statement merge into one queued state; both count.
  checker.addState(visitor.arbitraryState(program.statement("main", 0)));
  checker.addState(visitor.arbitraryState(program.statement("main", 0)));
  EXPECT_EQ(2u, ProblemStatistics::instance->distinctStates - before);
  checker.explore();
  // One successor pushed per depth 0 and 1; the violation ends depth 2.
  EXPECT_EQ(4u, ProblemStatistics::instance->distinctStates - before);
}

} // namespace
