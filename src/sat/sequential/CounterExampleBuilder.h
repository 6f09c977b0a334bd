#ifndef VORN_SAT_SEQUENTIAL_COUNTEREXAMPLEBUILDER_H
#define VORN_SAT_SEQUENTIAL_COUNTEREXAMPLEBUILDER_H

#include "ir/CounterExample.h"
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

  // Model values of one state's variables: 0 false, 1 undetermined, 2 true.
  typedef std::vector<int> Valuation;

private:
  // The search does not keep values that are dead at a statement: a state
  // copied from another activation shows that activation's. They are set to
  // what the execution gives them, so that the trace is a real run.
  static void settleDeadValues(const std::vector<SatStatePtr> &path, std::vector<Valuation> &values);
  static void addStep(Internal::CounterExample::Trace &trace, const SatState &state,
                      const SatSymbolTable::ASTBase *following, const Valuation &values);
  static void collectValues(const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                            const Valuation &values, Internal::CounterExample::ValueMap &map);

  const SatSolver &solver;
};

} // namespace Sequential
} // namespace Sat

#endif
