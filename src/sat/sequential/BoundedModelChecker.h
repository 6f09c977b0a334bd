#ifndef VORN_SAT_SEQUENTIAL_BOUNDEDMODELCHECKER_H
#define VORN_SAT_SEQUENTIAL_BOUNDEDMODELCHECKER_H

#include "sat/MinisatSolver.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/LocationMergingQueue.h"
#include "sat/sequential/SatState.h"

namespace Sat {
namespace Sequential {

// The engine of `--algo bmc`. Its runner builds it and calls `check`, which
// runs no search. `explore` is a bounded breadth-first symbolic exploration of
// the states queued with `addState`.
class BoundedModelChecker {
public:
  explicit BoundedModelChecker(SatSymbolTable *program);
  BoundedModelChecker(const BoundedModelChecker &) = delete;
  BoundedModelChecker &operator=(const BoundedModelChecker &) = delete;
  virtual ~BoundedModelChecker();

  // No effect: the bounded runner ends without a search.
  void check();

  // Queues `state` for `explore` (merging it into a queued state of its
  // location and context) and counts it as a distinct state object.
  void addState(const SatStatePtr &state);
  // Explores the queued states depth by depth up to `--bmc-depth` (no bound
  // when 0) and prints the verdict.
  void explore();

  // After `explore`: whether an assertion was found violated.
  bool hasFailed() const { return errorState != nullptr; }

private:
  // Executes `state`'s statement, tests the assertions met and queues the
  // successors; false when an assertion is violated.
  bool processState(const SatStatePtr &state);
  bool isSatisfiable(Formula_nodet *formula);

  SatSymbolTable &program;
  LocationMergingQueue queue;
  SatStatePtr errorState;
  MinisatSolver solver;
};

} // namespace Sequential
} // namespace Sat

#endif
