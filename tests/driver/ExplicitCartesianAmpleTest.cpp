// The Cartesian engine's ample hook (reached through the Cartesian runner in
// the modes with ample sets; the option words give these modes to the plain
// hybrid engine).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ExplicitEngineRuns.h"
#include "support/ExplicitThreads.h"
#include "support/ProblemStatistics.h"
#include "support/ProgramText.h"

// A thread that takes the then-branch sets g and spins for ever on
// invisible steps; one that takes the else-branch afterwards fails. An ample
// thread that ran ahead into the loop would drop every state in which the
// other thread could still take the else-branch.
static const char *const spinningProgram = "decl g;\n"
                                           "void main()\n"
                                           "begin\n"
                                           "  if (*) then\n"
                                           "    g := T;\n"
                                           "    skip;\n"
                                           "    skip;\n"
                                           "    while (T) do skip; od\n"
                                           "  else\n"
                                           "    assert(!g);\n"
                                           "  fi\n"
                                           "end\n";

TEST(ExplicitCartesianAmple, HookNeverHidesAnInterleaving) {
  for (unsigned threads = 1; threads <= 3; ++threads) {
    bool expected;
    {
      auto program = TestSupport::buildProgram(spinningProgram);
      expected = TestSupport::ExplicitThreads(*program, threads).explore(/*initZero=*/true).assertionFails;
    }
    EXPECT_EQ(expected, threads > 1);
    for (const char *mode : {"car-ample", "ample", "ample-per"}) {
      for (bool unoptimize : {false, true}) {
        SCOPED_TRACE(std::string(mode) + " threads " + std::to_string(threads) + (unoptimize ? " unoptimized" : ""));
        std::vector<std::string> options = {"--parallel", std::to_string(threads), "--init-zero", "--no-stats", "--por",
                                            mode};
        if (unoptimize)
          options.push_back("--unoptimize");
        const uint32_t invisible = ProblemStatistics::instance->invisibleTransitions;
        ExplicitRun run = runExplicitEngine("cartesian", options, spinningProgram);
        ASSERT_FALSE(run.unsupported) << run.error;
        EXPECT_EQ(run.failed, expected) << run.output;
        EXPECT_NE(run.output.find("Cartesian Partial Order Reduction enabled.\n"), std::string::npos);
        if (threads > 1) {
          EXPECT_GT(ProblemStatistics::instance->invisibleTransitions, invisible);
        }
      }
    }
  }
}
