#ifndef VORN_BDD_COUNTER_COUNTERVARIANTMODELCHECKER_H
#define VORN_BDD_COUNTER_COUNTERVARIANTMODELCHECKER_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CounterForwardVisitor.h"
#include "bdd/counter/CounterModelChecker.h"
#include "bdd/counter/CounterState.h"
#include "bdd/counter/SymbolicCounterForwardVisitor.h"
#include "bdd/counter/SymbolicCounterState.h"

#include <list>
#include <memory>

namespace Bdd {
namespace Concurrent {

class ThreadStateSet;

// The counter engine over the plain and the symbolic counter states, for a
// fixed number of threads (--parallel, 0 read as 1): breadth-first layers
// from the initial state until a layer adds nothing, with the split-globals
// engine's thread choice and step lines. Thread states are not counted (the
// step lines show 0); `reached` holds every kept state for inspection.
template <class StateT, class VisitorT, class QueueT> class CounterVariantModelChecker {
public:
  typedef std::shared_ptr<StateT> StatePtrT;
  typedef std::list<StatePtrT> StateListT;

  explicit CounterVariantModelChecker(BddSymbolTable *symbolTable);
  virtual ~CounterVariantModelChecker();
  CounterVariantModelChecker(const CounterVariantModelChecker &) = delete;
  CounterVariantModelChecker &operator=(const CounterVariantModelChecker &) = delete;

  void check();

  // Unboundedly many threads (-1) cannot be served: runtime error.
  StatePtrT initialState(int threads);
  bool add(const StatePtrT &state);
  bool addAll(const StateListT &states);
  bool step();
  StateListT successors(const StatePtrT &state, int position, const std::list<int> &dropped);
  std::list<ThreadGroup> chooseThreads(const StatePtrT &state);
  void collectThreadStates(ThreadStateSet &) const {}

  BddSymbolTable *symbolTable;
  QueueT reached;
  QueueT frontier;
  bool error = false;
  float trashingRatio = -1.0f;
};

typedef CounterVariantModelChecker<CounterState, CounterForwardVisitor, NonMergingStateQueue> PlainCounterModelChecker;
typedef CounterVariantModelChecker<SymbolicCounterState, SymbolicCounterForwardVisitor, FullyMergingStateQueue>
    SymbolicCounterModelChecker;

extern template class CounterVariantModelChecker<CounterState, CounterForwardVisitor, NonMergingStateQueue>;
extern template class CounterVariantModelChecker<SymbolicCounterState, SymbolicCounterForwardVisitor,
                                                 FullyMergingStateQueue>;

} // namespace Concurrent
} // namespace Bdd

#endif
