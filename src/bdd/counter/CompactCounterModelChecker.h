#ifndef VORN_BDD_COUNTER_COMPACTCOUNTERMODELCHECKER_H
#define VORN_BDD_COUNTER_COMPACTCOUNTERMODELCHECKER_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CompactCounterQueue.h"
#include "bdd/counter/CounterModelChecker.h"

#include <list>

namespace Bdd {
namespace Concurrent {

class ThreadStateSet;

// The compact counter-abstraction engine for a fixed number of threads:
// breadth-first layers of compact counter states until a layer adds nothing,
// with the step lines, final lines and verdict of the counter engines.
class CompactCounterModelChecker {
public:
  explicit CompactCounterModelChecker(BddSymbolTable *symbolTable);
  virtual ~CompactCounterModelChecker();
  CompactCounterModelChecker(const CompactCounterModelChecker &) = delete;
  CompactCounterModelChecker &operator=(const CompactCounterModelChecker &) = delete;

  void check();

  // The thread count -1 (unboundedly many threads) is refused with a
  // runtime error: every thread needs a copy of the locals.
  CompactStatePtr initialState(int threads);
  bool add(const CompactStatePtr &state);
  bool addAll(const CompactStateList &states);
  bool step();
  CompactStateList successors(const CompactStatePtr &state, int position, const std::list<int> &dropped);
  std::list<ThreadGroup> chooseThreads(const CompactStatePtr &state);
  void collectThreadStates(ThreadStateSet &set) const;

  BddSymbolTable *symbolTable;
  CompactCounterQueue reached;
  CompactCounterQueue frontier;
  bool error = false;
  float trashingRatio = -1.0f; // no layer computes one here
};

} // namespace Concurrent
} // namespace Bdd

#endif
