#ifndef VORN_SAT_CONCURRENT_COUNTEREXAMPLEBUILDER_H
#define VORN_SAT_CONCURRENT_COUNTEREXAMPLEBUILDER_H

#include "ir/CounterExample.h"
#include "sat/concurrent/ConcurrentState.h"

#include <vector>

namespace Sat {

class MinisatSolver;

namespace Concurrent {

// Turns the chain of states from the initial state to the error state into
// an internal-level trace, with the values of one model of the violation.
class CounterExampleBuilder {
public:
  explicit CounterExampleBuilder(MinisatSolver &solver);
  virtual ~CounterExampleBuilder();

  // `violation` is the formula whose model the solver holds. Every value of
  // the trace is made definite: the model is extended, under the same choices
  // at merged states, to every formula of the path, so that the trace is a
  // real run.
  Internal::CounterExample::Trace build(const ConcurrentStatePtr &errorState, Formula_nodet *violation);

private:
  void addStep(Internal::CounterExample::Trace &trace, const ConcurrentState &state);
  void collectValues(const ConcurrentState &state, int thread,
                     const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                     Internal::CounterExample::ValueMap &map);

  MinisatSolver &solver;
};

} // namespace Concurrent
} // namespace Sat

#endif
