// Verdicts of the split-globals counter engine against the thread-count
// reference (unboundedly many threads, thread starts, atomic sections) and
// against the hybrid engine (N = 1..3 threads). VORN_COUNTER_SWEEP=<n> runs
// n programs per case instead of the small CI sample.
#include "bdd/explicit/EngineRuns.h"
#include "support/ProgramText.h"
#include "support/SpawnProgramGenerator.h"
#include "support/ThreadCountReference.h"
#include "support/ThreadProgramGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

int sweepSize(int ciDefault) {
  const char *text = std::getenv("VORN_COUNTER_SWEEP");
  return text ? std::atoi(text) : ciDefault;
}

// The reference's verdict, or -1 when its graph grows too large.
int referenceVerdict(const std::string &text, unsigned threads, bool initZero) {
  auto program = TestSupport::buildProgram(text);
  try {
    ThreadCountReference reference(*program, initZero);
    return reference.assertionCanFail(threads) ? 1 : 0;
  } catch (const std::runtime_error &) {
    return -1;
  }
}

TEST(CounterAgreementTest, UnboundedThreadsAgreeWithReference) {
  int compared = 0, skipped = 0;
  for (int seed = 0; seed < sweepSize(8); ++seed) {
    TestSupport::SpawnProgramShape shape;
    shape.statements = 4;
    // Without locals every statement holds one slot; with locals, slots split
    // by local valuations make the unbounded search much longer.
    shape.locals = 0;
    std::string text = TestSupport::generateSpawnProgram(seed, shape);
    SCOPED_TRACE(text);
    const bool initZero = seed % 3 == 0;
    std::vector<std::string> zero = initZero ? std::vector<std::string>{"--init-zero"} : std::vector<std::string>{};
    for (unsigned threads : {0u, 1u}) {
      int expected = referenceVerdict(text, threads, initZero);
      if (expected < 0) {
        ++skipped;
        continue;
      }
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back(std::to_string(threads));
      if (threads)
        options.push_back("--karp-miller");
      ExplicitRun run = runExplicitEngine("splitglobalscmc", options, text);
      ASSERT_FALSE(run.unsupported) << run.error;
      ASSERT_EQ(run.failed, expected == 1) << threads << " initial threads" << (initZero ? ", --init-zero" : "");
      ++compared;
    }
  }
  EXPECT_GT(compared, 4 * skipped);
}

TEST(CounterAgreementTest, FixedThreadCountsAgreeWithHybridEngine) {
  for (int seed = 0; seed < sweepSize(6); ++seed) {
    TestSupport::ThreadProgramShape shape;
    shape.statements = 4;
    std::string text = TestSupport::generateThreadProgram(seed, shape);
    SCOPED_TRACE(text);
    const bool initZero = seed % 2 == 0;
    std::vector<std::string> zero = initZero ? std::vector<std::string>{"--init-zero"} : std::vector<std::string>{};
    bool anyFailure = false;
    for (unsigned threads = 1; threads <= 3; ++threads) {
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back(std::to_string(threads));
      ExplicitRun hybrid = runExplicitEngine("hybdd", options, text);
      ExplicitRun counter = runExplicitEngine("splitglobalscmc", options, text);
      ASSERT_EQ(hybrid.unsupported, counter.unsupported) << hybrid.error << counter.error;
      if (hybrid.unsupported)
        break;
      ASSERT_EQ(counter.failed, hybrid.failed) << threads << " threads";
      anyFailure = anyFailure || counter.failed;
    }
    if (anyFailure) {
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back("0");
      ExplicitRun unbounded = runExplicitEngine("splitglobalscmc", options, text);
      ASSERT_TRUE(unbounded.failed) << "a failure with finitely many threads is a failure with unboundedly many";
    }
  }
}

} // namespace
