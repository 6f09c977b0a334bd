// Thread-modular engine: the reached thread states of one thread copy grow
// by the thread's own steps and by interference steps, where interference is
// every change of the globals the thread makes from any reached thread state.

#include "bdd/explicit/ThreadModularModelChecker.h"

#include <iostream>
#include <vector>

#include "bdd/VariableManager.h"
#include "bdd/explicit/ExplicitReport.h"
#include "bdd/explicit/SingleBddModelChecker.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"

namespace Bdd {
namespace Concurrent {

// Sums over every program counter from 0 up to and including the statement count: the set is cut
// down to one pc at a time with dataAtPcs, and that slice is counted over manager->variables(5);
// empty slices add nothing.
ThreadModularModelChecker::ThreadModularModelChecker(Internal::InternalSymbolTable *symbolTable,
                                                     VariableManager *manager, const BDD &relation,
                                                     const BDD &errorStates)
    : symbolTable(symbolTable), manager(manager), relation(relation), errorStates(errorStates) {}

ThreadModularModelChecker::~ThreadModularModelChecker() = default;

BigInt ThreadModularModelChecker::countThreadStates(const BDD &set) {
  BigInt total = 0;
  const unsigned n = programShape(*symbolTable).statements;
  for (unsigned pc = 0; pc <= n; ++pc) {
    BDD data = manager->dataAtPcs(set, std::vector<unsigned>(1, pc));
    if (!data.isZero())
      total += manager->countStates(data, manager->variables(5));
  }
  return total;
}

void ThreadModularModelChecker::check() {
  Stopwatch watch;
  std::cout << "Starting thread modular model checking using BDDs...\n";
  // previous starts as the constant one, so the first fixpoint test compares the initial states
  // with the full set; the nodeCount printed at step 0 is that constant's.
  BDD previous = manager->bddManager->one();
  BDD reachedSet = symbolicInitialStates(*manager, 0);
  BDD frontier = reachedSet;
  // Interference starts empty and is handed to each image step with withInterference set.
  BDD interference = manager->bddManager->zero();
  BigInt reachedCount, previousCount;
  unsigned k = 0;
  for (;;) {
    previousCount = reachedCount;
    reachedCount = manager->countStates(reachedSet, manager->variables(4));
    BigInt newStates = reachedCount;
    newStates -= previousCount;
    std::cout << "Step " << k << ":"
              << " reached thread states = " << reachedCount << ", new thread states = " << newStates
              << ", nodeCount = " << previous.nodeCount()
              << ", peakNodeCount = " << manager->bddManager->peakNodeCount() << ", elapsed time: " << watch << "\n";
    // Stops at the first image step that adds nothing, but that step is still printed and counted
    // in k. Example: initial states that are already closed give step 0, one image, step 1 equal
    // to previous, and a break with k = 1.
    if (reachedSet == previous)
      break;
    ++k;
    previous = reachedSet;
    reachedSet = symbolicImage(*manager, previous, frontier, {relation}, interference, /*withInterference=*/true);
    // Only the states added by the last step go forward as the frontier of the next image.
    frontier = reachedSet.without(previous);
  }
  const ProgramShape shape = programShape(*symbolTable);
  std::cout << "Model diameter = " << k << ", reached thread states = " << reachedCount
            << ", conceivable thread states = " << shape.conceivableThreadStates() << "\n";
  std::cout << "Elapsed time: " << watch << "\n";
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  // Since k includes the final step that added nothing, the recorded depth is k - 1: the k = 1
  // example above records 0.
  statistics.diameter = k - 1;
  statistics.threadLocalFixpointDepth = k - 1;
  statistics.explicitThreadStates = reachedCount;
  statistics.conceivableThreadStates = shape.conceivableThreadStates();
}

} // namespace Concurrent
} // namespace Bdd
