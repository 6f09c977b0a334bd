#ifndef VORN_SAT_CONCURRENT_CONCURRENTSATMODELCHECKER_H
#define VORN_SAT_CONCURRENT_CONCURRENTSATMODELCHECKER_H

#include "ir/CounterExample.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSymbolTable.h"
#include "sat/concurrent/AssumeGuarantee.h"
#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/History.h"

#include <deque>
#include <memory>
#include <set>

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

protected:
  ConcurrentStatePtr initialState();
  void expandState();
  std::deque<ConcurrentStatePtr> post();
  Formula_nodet *instantiate(Formula_nodet *formula, FormulaMap &memo, int thread, const ConcurrentStatePtr &state);
  void printCounterExample();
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
  std::set<SatSymbolTable::ASTBase *, StatementLess> startedThreads;
  std::set<SatSymbolTable::ASTBase *, StatementLess> unboundedEntries;
  MinisatSolver solver;
  bool confirming = false;
  bool boundHit = false;
  std::unique_ptr<ConcurrentSatModelChecker> confirmation;
};

} // namespace Concurrent
} // namespace Sat

#endif
