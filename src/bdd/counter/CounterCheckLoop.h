#ifndef VORN_BDD_COUNTER_COUNTERCHECKLOOP_H
#define VORN_BDD_COUNTER_COUNTERCHECKLOOP_H

#include "bdd/HybridVariableManager.h"
#include "bdd/counter/CounterEngineLines.h"
#include "bdd/explicit/State.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"

#include <iostream>

namespace Bdd {
namespace Concurrent {

// The verification run of a counter engine over its own queues: start
// lines, one step line per breadth-first layer (with the queue dumps of
// --print-queues), final lines, the thread-state count and the verdict.
// `addInitial`(thread count, -1 for unboundedly many) adds the initial
// state; the checker supplies symbolTable, reached, frontier, error,
// trashingRatio (-1 when it keeps none), step and collectThreadStates.
template <class CheckerT, class AddInitialT> void checkCounterLayers(CheckerT &checker, AddInitialT addInitial) {
  Stopwatch stopwatch;
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  addInitial(printCounterStartLines());
  HybridVariableManager &manager = *checker.symbolTable->variableManager;
  // The global-state counts stay 0: the engine keeps no count of them.
  CounterStepCounts counts{BigInt(0), BigInt(0), BigInt(0), BigInt(0)};
  ThreadStateSet threadStates;
  auto countThreadStates = [&] {
    checker.collectThreadStates(threadStates);
    counts.threadStates = BigInt(0);
    for (const ThreadStatePtr &ts : threadStates)
      counts.threadStates += manager.countStates(ts->data, manager.variables(4));
  };
  unsigned k = 0;
  bool goOn = true;
  while (true) {
    if (!options.quiet) {
      BigInt previous = counts.threadStates;
      if (options.countThreadStates) {
        countThreadStates();
        counts.newThreadStates = counts.threadStates;
        counts.newThreadStates -= previous;
      } else {
        counts.newThreadStates = counts.threadStates;
      }
    }
    printCounterStepLine(k, counts, manager.bddManager->peakNodeCount(), checker.reached.size(),
                         checker.frontier.size(), checker.trashingRatio, stopwatch);
    if (!goOn)
      break;
    ++k;
    if (options.printQueues)
      printCounterQueues(checker.frontier, checker.reached);
    goOn = checker.step();
  }
  printCounterEndLines(k, counts.globalStates, stopwatch);
  if (options.quiet || !options.countThreadStates)
    countThreadStates();
  ProblemStatistics::instance->explicitThreadStates = counts.threadStates;
  if (options.printThreadStates) {
    std::cout << "Thread States:\n";
    printThreadStateSet(threadStates, std::cout);
  }
  std::cout << (checker.error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd

#endif
