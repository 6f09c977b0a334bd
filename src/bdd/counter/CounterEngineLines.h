#ifndef VORN_BDD_COUNTER_COUNTERENGINELINES_H
#define VORN_BDD_COUNTER_COUNTERENGINELINES_H

#include "support/BigInt.h"
#include "support/StandardOutput.h"

#include <iostream>

class Stopwatch;

namespace Bdd {
namespace Concurrent {

// The lines every counter engine prints around its layers.

// The start lines; answers the initial thread count, -1 for unboundedly many.
int printCounterStartLines();

// What one step line reports.
struct CounterStepCounts {
  BigInt globalStates;
  BigInt newStates;
  BigInt threadStates;
  BigInt newThreadStates;
};

// "Step k:" and the counts (left out with --quiet), the peak node count, the
// queue sizes, the trashing ratio when one was computed (not -1), the time.
void printCounterStepLine(unsigned k, const CounterStepCounts &counts, long peakNodeCount, unsigned reachedSize,
                          unsigned frontierSize, float trashingRatio, Stopwatch &stopwatch);

// The --print-queues dumps of a layer.
template <class QueueT> void printCounterQueues(const QueueT &frontier, const QueueT &reached) {
  std::cout << "*** FRONTIER ***\n";
  frontier.print(std::cout) << endLine;
  std::cout << "****************\n";
  std::cout << "*** REACHED ****\n";
  reached.print(std::cout) << endLine;
  std::cout << "****************\n";
}

// "Model diameter = ", the elapsed time, and the "Diameter" row (k - 1).
void printCounterEndLines(unsigned k, const BigInt &globalStates, Stopwatch &stopwatch);

} // namespace Concurrent
} // namespace Bdd

#endif
