#ifndef VORN_SAT_SEQUENTIAL_COUNTEREXAMPLEBUILDER_H
#define VORN_SAT_SEQUENTIAL_COUNTEREXAMPLEBUILDER_H

#include "frontend/CounterExample.h"
#include "sat/sequential/SatState.h"

#include <vector>

namespace Sat {

class SatSolver;

namespace Sequential {

// Turns the error state of the summarisation engine into an internal-level
// trace, from the initial state to the error state, with the values of the
// solver's current model (the model of the violated assertion's check).
class CounterExampleBuilder {
public:
  explicit CounterExampleBuilder(const SatSolver &solver);
  virtual ~CounterExampleBuilder();

  // With `violation` (the formula whose model the solver holds), every value
  // of the trace is made definite: the model is extended, under the same
  // choices at merged states, to the inputs the check did not encode.
  Internal::CounterExample::Trace build(const SatStatePtr &errorState, Formula_nodet *violation = nullptr);

private:
  void addStep(Internal::CounterExample::Trace &trace, const SatStatePtr &state,
               const SatSymbolTable::ASTBase *following, const SatSolver &model);
  void collectValues(const SatState &state, const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                     Internal::CounterExample::ValueMap &values, const SatSolver &model);

  const SatSolver &solver;
};

} // namespace Sequential
} // namespace Sat

#endif
