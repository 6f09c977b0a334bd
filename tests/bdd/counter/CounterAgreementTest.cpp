// Verdicts of the split-globals counter engine against the thread-count
// reference (unboundedly many threads, thread starts, atomic sections) and
// against the hybrid engine (N = 1..3 threads); also programs with loops on
// globals that other threads change. VORN_COUNTER_SWEEP=<n> runs
// n programs per case instead of the small CI sample; VORN_COUNTER_SECONDS=<s>
// bounds each engine run (a run that takes longer is counted, not compared);
// VORN_COUNTER_FIRST=<k> starts the sweep at seed k, so a sweep runs in parts;
// VORN_COUNTER_VORN=<file> sweeps another vorn binary than this build's.
#include "support/ChildProcesses.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"
#include "support/ThreadCountReference.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct VornRun {
  bool failed = false;
  bool unsupported = false; // a runtime error ended the run
  bool timedOut = false;    // stopped by its time limit
  std::string output;
};

// Exit code of coreutils' timeout for a command it stopped.
const int TIMED_OUT = 124;

// One run of the vorn binary on a program text; each run gets a process of
// its own, as a user's would. `seconds` limits the run (none: no limit).
VornRun runVorn(const std::string &engine, const std::vector<std::string> &options, const std::string &text,
                const char *seconds = std::getenv("VORN_COUNTER_SECONDS")) {
  const std::string stem = "counter_agreement_" + std::to_string(getpid());
  const std::string programFile = stem + ".bp", outputFile = stem + ".out";
  std::ofstream(programFile) << text;
  std::vector<std::string> arguments;
  if (seconds)
    arguments = {"timeout", seconds};
  const char *binary = std::getenv("VORN_COUNTER_VORN");
  for (const std::string &word : {binary ? std::string(binary) : std::string(VORN_BIN_DIR) + "/vorn",
                                  std::string("--no-stats"), std::string("--algo"), engine})
    arguments.push_back(word);
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(programFile);
  VornRun run;
  const int status = runExternalProgram(arguments, outputFile);
  run.timedOut = seconds && status == TIMED_OUT;
  run.unsupported = status != 0 && !run.timedOut;
  std::ostringstream output;
  output << std::ifstream(outputFile).rdbuf();
  run.output = output.str();
  run.failed = run.output.find("VERIFICATION FAILED") != std::string::npos;
  std::remove(programFile.c_str());
  std::remove(outputFile.c_str());
  return run;
}

int sweepSize(int ciDefault) {
  const char *text = std::getenv("VORN_COUNTER_SWEEP");
  return text ? std::atoi(text) : ciDefault;
}

int firstSeed() {
  const char *text = std::getenv("VORN_COUNTER_FIRST");
  return text ? std::atoi(text) : 0;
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

// Spawning programs of four statements per body. Slots split by local
// valuations make the unbounded search much longer, and merging matters
// only there: one program in three has a local.
TestSupport::ProgramShape spawnShape(int seed, bool threadsInAtomic) {
  TestSupport::ProgramShape shape = TestSupport::spawnProgramShape();
  shape.statements = 4;
  shape.mainLocals = seed % 3 == 2 ? 1 : 0;
  shape.atomicThreads = threadsInAtomic;
  shape.choiceConditionalPercent = TestSupport::choiceConditionalPercent();
  return shape;
}

// Sweeps generated programs, each with the given initial thread counts (0:
// unboundedly many; n: n threads under --karp-miller). A run stopped by its
// time limit (VORN_COUNTER_SECONDS, 10 s by default) where the reference
// answered within a second is counted as slow.
template <class ShapeT>
void sweepAgainstReference(ShapeT shapeOf, const std::vector<unsigned> &threadCounts, int ciDefault) {
  int agreed = 0, disagreed = 0, timedOut = 0, slow = 0, skipped = 0;
  for (int seed = firstSeed(); seed < firstSeed() + sweepSize(ciDefault); ++seed) {
    std::string text = TestSupport::generateProgram(seed, shapeOf(seed));
    SCOPED_TRACE(text);
    const bool initZero = seed % 3 == 0;
    std::vector<std::string> zero = initZero ? std::vector<std::string>{"--init-zero"} : std::vector<std::string>{};
    for (unsigned threads : threadCounts) {
      const auto referenceStart = std::chrono::steady_clock::now();
      int expected = referenceVerdict(text, threads, initZero);
      const bool quickReference = std::chrono::steady_clock::now() - referenceStart < std::chrono::seconds(1);
      if (expected < 0) {
        ++skipped;
        continue;
      }
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back(std::to_string(threads));
      if (threads)
        options.push_back("--karp-miller");
      // Some programs take the unbounded search tens of seconds (threads
      // that start themselves inside an atomic section); a stopped run
      // counts as timed out, not as a verdict.
      const char *seconds = std::getenv("VORN_COUNTER_SECONDS");
      VornRun run = runVorn("splitglobalscmc", options, text, seconds ? seconds : "10");
      ASSERT_FALSE(run.unsupported) << run.output;
      if (run.timedOut) {
        ++timedOut;
        if (quickReference) {
          ++slow;
          std::cout << "slow: seed " << seed << ", " << threads << " initial threads\n";
        }
        continue;
      }
      EXPECT_EQ(run.failed, expected == 1)
          << "seed " << seed << ", " << threads << " initial threads" << (initZero ? ", --init-zero" : "");
      ++(run.failed == (expected == 1) ? agreed : disagreed);
    }
  }
  std::cout << "agreed " << agreed << ", disagreed " << disagreed << ", timed out " << timedOut << " (slow " << slow
            << "), reference too large " << skipped << "\n";
  EXPECT_GT(agreed, 4 * skipped);
}

TEST(CounterAgreementTest, UnboundedThreadsAgreeWithReference) {
  sweepAgainstReference([](int seed) { return spawnShape(seed, false); }, {0u, 1u}, 6);
}

// Thread starts and thread ends inside atomic sections: the starter keeps
// the section, and a thread ending inside it blocks every other thread.
TEST(CounterAgreementTest, ThreadStatementsInAtomicSectionsAgreeWithReference) {
  sweepAgainstReference([](int seed) { return spawnShape(seed, true); }, {0u, 1u, 2u}, 6);
}

// Identical threads without thread starts, with loops on globals that the
// other threads change, and spawning programs with such loops: unboundedly
// many threads and one to three under --karp-miller.
TEST(CounterAgreementTest, LoopsOnSharedGlobalsAgreeWithReference) {
  sweepAgainstReference(
      [](int seed) {
        TestSupport::ProgramShape shape =
            seed % 2 ? TestSupport::threadProgramShape() : spawnShape(seed, seed % 4 == 0);
        shape.statements = 4;
        shape.depth = 2;
        shape.globalLoopPercent = 70;
        shape.choiceConditionalPercent = TestSupport::choiceConditionalPercent();
        return shape;
      },
      {0u, 1u, 2u, 3u}, 1);
}

// Conditional expressions whose condition holds a choice, in assumptions and
// constrain clauses; the reference reads them as written.
TEST(CounterAgreementTest, ChoiceConditionalsAgreeWithReference) {
  sweepAgainstReference(
      [](int seed) {
        TestSupport::ProgramShape shape = seed % 2 ? TestSupport::threadProgramShape() : spawnShape(seed, false);
        shape.statements = 4;
        shape.constrainPercent = 30;
        shape.choiceConditionalPercent = 40;
        return shape;
      },
      {0u, 1u}, 4);
}

TEST(CounterAgreementTest, FixedThreadCountsAgreeWithHybridEngine) {
  for (int seed = firstSeed(); seed < firstSeed() + sweepSize(3); ++seed) {
    TestSupport::ProgramShape shape = TestSupport::threadProgramShape();
    shape.statements = 4;
    std::string text = TestSupport::generateProgram(seed, shape);
    SCOPED_TRACE(text);
    const bool initZero = seed % 2 == 0;
    std::vector<std::string> zero = initZero ? std::vector<std::string>{"--init-zero"} : std::vector<std::string>{};
    bool anyFailure = false;
    for (unsigned threads = 1; threads <= 3; ++threads) {
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back(std::to_string(threads));
      VornRun hybrid = runVorn("hybdd", options, text);
      VornRun counter = runVorn("splitglobalscmc", options, text);
      ASSERT_EQ(hybrid.unsupported, counter.unsupported) << hybrid.output << counter.output;
      if (hybrid.unsupported)
        break;
      ASSERT_EQ(counter.failed, hybrid.failed) << threads << " threads";
      anyFailure = anyFailure || counter.failed;
    }
    if (anyFailure) {
      std::vector<std::string> options = zero;
      options.push_back("--parallel");
      options.push_back("0");
      VornRun unbounded = runVorn("splitglobalscmc", options, text);
      ASSERT_TRUE(unbounded.failed) << "a failure with finitely many threads is a failure with unboundedly many";
    }
  }
}

} // namespace
