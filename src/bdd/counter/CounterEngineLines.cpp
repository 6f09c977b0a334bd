// Start, step and end lines of the counter engines.

#include "bdd/counter/CounterEngineLines.h"

#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"
#include "support/StandardOutput.h"

namespace Bdd {
namespace Concurrent {

// Prints the start lines and turns the --parallel count into the engine's initial thread count.
int printCounterStartLines() {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  std::cout << "Starting counter abstraction symbolic simulation using BDDs...\n"
            << "(Abstract transitions are constructed on-the-fly).\n";
  int threads = static_cast<int>(options.parallel);
  if (options.unboundedThreads) {
    // With unbounded threads, 0 means infinitely many, and it is answered as -1.
    std::cout << "Using Karp-Miller with dynamic thread creation with ";
    if (threads != 0)
      std::cout << threads;
    else
      std::cout << "infinitely many";
    if (threads == 0)
      threads = -1;
    std::cout << " initial threads.\n";
  } else {
    // With static creation, the count is answered as given, 0 included.
    std::cout << "Using static thread creation with " << threads << " threads.\n";
  }
  return threads;
}

void printCounterStepLine(unsigned k, const CounterStepCounts &counts, long peakNodeCount, unsigned reachedSize,
                          unsigned frontierSize, float trashingRatio, Stopwatch &stopwatch) {
  std::cout << "Step " << k << ":";
  // With --quiet, the counts are left out but the sizes and time still print.
  if (!ModelCheckingOptions::instance().quiet)
    std::cout << " reached states = " << counts.globalStates << ", new states = " << counts.newStates
              << ", reached thread states = " << counts.threadStates
              << ", new thread states = " << counts.newThreadStates << ", ";
  std::cout << "peakNodeCount = " << peakNodeCount << ", reached size = " << reachedSize
            << ", frontier size = " << frontierSize;
  // -1 marks an engine that computes no trashing ratio.
  if (trashingRatio != -1.0f) {
    // The precision stays set on std::cout for later floating output.
    std::cout.precision(2);
    std::cout << " (trashing: " << static_cast<double>(trashingRatio) << "%)";
  }
  std::cout << ", elapsed time: ";
  stopwatch.print(std::cout) << endLine;
}

void printCounterEndLines(unsigned k, const BigInt &globalStates, Stopwatch &stopwatch) {
  std::cout << "Model diameter = " << k << ", reached global states = " << globalStates << endLine;
  std::cout << "Elapsed time: ";
  stopwatch.print(std::cout) << "\n";
  // checkCounterLayers runs k steps, the last of which adds nothing, so the diameter is k - 1.
  ProblemStatistics::instance->diameter = k - 1;
}

} // namespace Concurrent
} // namespace Bdd
