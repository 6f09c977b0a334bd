// The split-globals counter engine over the list queue, which no pipeline
// builds, against the thread-count reference with unboundedly many threads
// created by `start_thread goto L`, and against the trie queue's engine on
// the same programs. VORN_COUNTER_LIST_SWEEP=<programs> runs a sweep.

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterModelChecker.h"
#include "driver/ExplicitEngineRuns.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"
#include "support/ThreadCountReference.h"
#include "transform/ConstraintVisitor.h"
#include "transform/OptimizeConditionVisitor.h"
#include "transform/OptimizeControlFlowVisitor2.h"

namespace {

struct CounterRun {
  // Set from whether the captured output contains "VERIFICATION FAILED".
  bool failed = false;
  std::string output;
};

// The split-globals pipeline's preparation: without the optimiser and the
// liveness that drops dead variables, unbounded searches grow far larger.
void prepare(Internal::InternalSymbolTable &program) {
  // The passes run in a fixed order: control flow and conditions are optimised before recursion,
  // cycles, blocks and liveness are computed, and constraints are applied last.
  Internal::OptimizeControlFlowVisitor2 optimizer(&program);
  optimizer.optimize(/*rewriteReturns=*/true, "");
  Internal::OptimizeConditionVisitor conditions(&program);
  conditions.optimize();
  Internal::RecursiveFunctionsVisitor recursion(program);
  recursion.run();
  Internal::SetCycleInformation cycles(program);
  cycles.run();
  Internal::BlockBuilderVisitor blocks;
  blocks.build(program);
  Internal::LiveVariableAnalysis liveness(program);
  liveness.run();
  Internal::ConstraintVisitor constraints;
  constraints.apply(program);
}

template <class QueueT> CounterRun runCounter(const std::string &text, const std::vector<std::string> &options) {
  // Options are set before the program is built, so the build and the passes see them.
  setRunOptions(options);
  auto program = TestSupport::buildProgram(text);
  std::ostringstream captured;
  // Everything the checker prints goes to a local buffer. std::cout is restored on an exception
  // before rethrowing, because it would otherwise keep pointing at the buffer of a destroyed
  // stream.
  std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
  try {
    prepare(*program);
    Bdd::Concurrent::SplitHybridASTBuilder builder(program.get());
    builder.build();
    Bdd::Concurrent::CounterModelChecker<QueueT> checker(builder.getTable());
    checker.check();
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  CounterRun run;
  run.output = captured.str();
  run.failed = run.output.find("VERIFICATION FAILED") != std::string::npos;
  return run;
}

// Gives 1 when the assertion can fail, 0 when it cannot, and -1 when the reference throws
// runtime_error, in which case the caller skips the comparison.
int referenceVerdict(const std::string &text, unsigned threads, bool initZero) {
  auto program = TestSupport::buildProgram(text);
  try {
    ThreadCountReference reference(*program, initZero);
    return reference.assertionCanFail(threads) ? 1 : 0;
  } catch (const std::runtime_error &) {
    return -1;
  }
}

} // namespace

TEST(ExplicitCounterListQueue, UnboundedThreadsAgreeWithReferenceAndTrieQueue) {
  const char *sweep = std::getenv("VORN_COUNTER_LIST_SWEEP");
  const int programs = sweep ? std::atoi(sweep) : 8;
  int compared = 0;
  for (int seed = 0; seed < programs; ++seed) {
    TestSupport::ProgramShape shape = TestSupport::spawnProgramShape();
    shape.statements = 4;
    // Every fourth seed gives main one local, and seeds divisible by 3 start with zeroed
    // variables.
    shape.mainLocals = seed % 4 == 3 ? 1 : 0;
    const std::string text = TestSupport::generateProgram(static_cast<uint32_t>(7000 + seed), shape);
    SCOPED_TRACE(text);
    const bool initZero = seed % 3 == 0;
    // With 0 initial threads no --karp-miller is passed; with 1 the flag is added.
    for (unsigned threads : {0u, 1u}) {
      const int expected = referenceVerdict(text, threads, initZero);
      if (expected < 0)
        continue;
      std::vector<std::string> options = {"--no-stats", "--quiet", "--parallel", std::to_string(threads)};
      if (threads)
        options.push_back("--karp-miller");
      if (initZero)
        options.push_back("--init-zero");
      CounterRun list = runCounter<Bdd::Concurrent::CounterSplitGlobalsQueue>(text, options);
      ASSERT_EQ(list.failed, expected == 1) << threads << " initial threads\n" << list.output;
      CounterRun trie = runCounter<Bdd::Concurrent::CounterSplitGlobalsQueue2>(text, options);
      ASSERT_EQ(trie.failed, list.failed);
      // The list queue's output must contain the " (trashing: " report.
      EXPECT_NE(list.output.find(" (trashing: "), std::string::npos) << list.output;
      ++compared;
    }
  }
  // At most two comparisons happen per program, so this needs fewer reference refusals than there
  // are programs: with 8 programs, at least 9 of the 16 must be compared.
  EXPECT_GT(compared, programs);
}
