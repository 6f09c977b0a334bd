#ifndef VORN_SAT_CONCURRENT_CONCURRENTSATMODELCHECKER_H
#define VORN_SAT_CONCURRENT_CONCURRENTSATMODELCHECKER_H

#include "ir/CounterExample.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSymbolTable.h"
#include "sat/concurrent/AssumeGuarantee.h"
#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/History.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Sat {
namespace Concurrent {

// Symbolic simulation of all thread interleavings of a program on its
// SAT-side form, breadth-first in steps: each step drops the new states that
// a reached state covers, queues (and merges) the rest and expands them over
// the threads the partial-order reduction picks. Ends at the fixpoint or at
// the first failing assertion.
class ConcurrentSatModelChecker {
public:
  explicit ConcurrentSatModelChecker(SatSymbolTable *program);
  ConcurrentSatModelChecker(const ConcurrentSatModelChecker &) = delete;
  ConcurrentSatModelChecker &operator=(const ConcurrentSatModelChecker &) = delete;
  virtual ~ConcurrentSatModelChecker();

  // Runs the search; prints progress, the trace and the verdict.
  void check();
  bool hasFailed() const { return errorState != nullptr; }
  // The internal-level trace of the error state (after a failed check).
  Internal::CounterExample::Trace buildTrace();
  // The states from the error state back to the initial state along `prev`;
  // empty without an error state.
  std::vector<const ConcurrentState *> errorPath() const;

protected:
  ConcurrentStatePtr initialState();
  void expandState();
  std::deque<ConcurrentStatePtr> post();
  Formula_nodet *instantiate(Formula_nodet *formula, FormulaMap &memo, int thread, const ConcurrentStatePtr &state);
  void printCounterExample();
  // With assume-guarantee reasoning: switches `entry`, and the entries its
  // instances start, to the unbounded thread model.
  void addUnboundedEntry(SatSymbolTable::ASTBase *entry);
  // After a step: the transitions recorded since the last pass on every
  // reached state, the older ones on the states the step expanded.
  void applyEnvironment(const EntrySet &unboundedBefore);
  bool isSummarizable(SatSymbolTable::ASTThreadStart &start);
  // A violation found with the unbounded thread model may need an
  // environment no run has: the search runs again with every thread created
  // and the paths past the thread bound cut. Its violation replaces this
  // one; without one, a search that cut nothing refutes it.
  void confirmViolation();

  SatSymbolTable *program;
  AssumeGuarantee assumeGuarantee;
  std::deque<ConcurrentStatePtr> frontier;
  History history;
  ConcurrentStatePtr errorState;
  Formula_nodet *violation = nullptr;
  ConcurrentStatePtr current;
  int currentThread = -1;
  EntrySet unboundedEntries;
  // Unbounded entry -> how many of its transitions every reached state has seen.
  std::map<SatSymbolTable::ASTBase *, size_t, StatementLess> appliedTransitions;
  // The states expanded in the current step.
  std::vector<ConcurrentStatePtr> expandedStates;
  // Numbers of the functions some call enters (-1 once computed).
  std::set<int32_t> calledFunctions;
  // A thread was started with more values than it can have.
  bool overApproximated = false;
  MinisatSolver solver;
  bool confirming = false;
  bool boundHit = false;
  std::unique_ptr<ConcurrentSatModelChecker> confirmation;
};

} // namespace Concurrent
} // namespace Sat

#endif
