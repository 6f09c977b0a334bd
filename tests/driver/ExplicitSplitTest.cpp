// The split engine (algorithm value 8, no option word) through its runner.

#include <gtest/gtest.h>

#include "driver/ExplicitEngineRuns.h"

TEST(ExplicitSplit, RunnerPrintsItsLinesAndVerdict) {
  const std::string program = "decl x;\nvoid main()\nbegin\n  decl t;\n  t := x;\n  x := !t;\n"
                              "  assert(x != t);\nend\n";
  // With one thread the assertion holds: t holds the old x and x becomes its negation, so x != t.
  ExplicitRun one = runExplicitEngine("split", {"--parallel", "1", "--no-stats", "--init-zero"}, program);
  ASSERT_FALSE(one.unsupported) << one.error;
  EXPECT_FALSE(one.failed);
  const std::string text = maskVolatile(one.output);
  EXPECT_NE(text.find("Starting hybrid concurrent symbolic simulation using splitted BDDs...\n"
                      "(No replication of thread transitions!).\n"
                      "Using static thread creation with 1 threads.\nVariable Configuration:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(", model diameter = "), std::string::npos) << text;
  // With two threads both write the shared x between each other's read and assert, and the test
  // expects the split engine to report that failure.
  ExplicitRun two = runExplicitEngine("split", {"--parallel", "2", "--no-stats", "--init-zero"}, program);
  EXPECT_TRUE(two.failed) << two.output;
}
