#ifndef VORN_BDD_COUNTER_COUNTERCHECKLOOP_H
#define VORN_BDD_COUNTER_COUNTERCHECKLOOP_H

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/State.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"

#include <iostream>

namespace Bdd {
namespace Concurrent {

// The verification run of a counter engine, shared by its variants: the start
// lines, one step line per breadth-first layer (with the queue dumps of
// --print-queues), the final lines, the thread-state count and the verdict.
// `addInitial`(thread count, -1 for unboundedly many) adds the initial
// state; the checker supplies symbolTable, reached, frontier, error,
// trashingRatio (-1 when it keeps none), step and collectThreadStates.
template <class CheckerT, class AddInitialT> void checkCounterLayers(CheckerT &checker, AddInitialT addInitial) {
  Stopwatch stopwatch;
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  std::cout << "Starting counter abstraction symbolic simulation using BDDs...\n"
            << "(Abstract transitions are constructed on-the-fly).\n";
  int threads = static_cast<int>(options.parallel);
  if (options.unboundedThreads) {
    std::cout << "Using Karp-Miller with dynamic thread creation with ";
    if (threads != 0)
      std::cout << threads;
    else
      std::cout << "infinitely many";
    if (threads == 0)
      threads = -1;
    std::cout << " initial threads.\n";
  } else {
    std::cout << "Using static thread creation with " << threads << " threads.\n";
  }
  addInitial(threads);
  HybridVariableManager &manager = *checker.symbolTable->variableManager;
  BigInt globalStates(0), newStates(0), threadStateCount(0), newThreadStates(0);
  ThreadStateSet threadStates;
  auto countThreadStates = [&] {
    checker.collectThreadStates(threadStates);
    threadStateCount = BigInt(0);
    for (const ThreadStatePtr &ts : threadStates)
      threadStateCount += manager.countStates(ts->data, manager.variables(4));
  };
  unsigned k = 0;
  bool goOn = true;
  while (true) {
    if (!options.quiet) {
      BigInt previous = threadStateCount;
      if (options.countThreadStates) {
        countThreadStates();
        newThreadStates = threadStateCount;
        newThreadStates -= previous;
      } else {
        newThreadStates = threadStateCount;
      }
    }
    std::cout << "Step " << k << ":";
    if (!options.quiet)
      std::cout << " reached states = " << globalStates << ", new states = " << newStates
                << ", reached thread states = " << threadStateCount << ", new thread states = " << newThreadStates
                << ", ";
    std::cout << "peakNodeCount = " << manager.bddManager->peakNodeCount()
              << ", reached size = " << checker.reached.size() << ", frontier size = " << checker.frontier.size();
    if (checker.trashingRatio != -1.0f) {
      std::cout.precision(2);
      std::cout << " (trashing: " << static_cast<double>(checker.trashingRatio) << "%)";
    }
    std::cout << ", elapsed time: ";
    stopwatch.print(std::cout) << std::endl;
    if (!goOn)
      break;
    ++k;
    if (options.printQueues) {
      std::cout << "*** FRONTIER ***\n";
      checker.frontier.print(std::cout) << std::endl;
      std::cout << "****************\n";
      std::cout << "*** REACHED ****\n";
      checker.reached.print(std::cout) << std::endl;
      std::cout << "****************\n";
    }
    goOn = checker.step();
  }
  std::cout << "Model diameter = " << k << ", reached global states = " << globalStates << std::endl;
  std::cout << "Elapsed time: ";
  stopwatch.print(std::cout) << "\n";
  ProblemStatistics::instance->diameter = k - 1;
  if (options.quiet || !options.countThreadStates)
    countThreadStates();
  ProblemStatistics::instance->explicitThreadStates = threadStateCount;
  if (options.printThreadStates) {
    std::cout << "Thread States:\n";
    for (const ThreadStatePtr &ts : threadStates)
      ThreadState::print(*ts, std::cout) << std::endl;
  }
  std::cout << (checker.error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd

#endif
