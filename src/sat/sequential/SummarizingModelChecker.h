#ifndef VORN_SAT_SEQUENTIAL_SUMMARIZINGMODELCHECKER_H
#define VORN_SAT_SEQUENTIAL_SUMMARIZINGMODELCHECKER_H

#include "ir/CounterExample.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/PathEdge.h"
#include "sat/sequential/QbfHistory.h"
#include "sat/sequential/SatState.h"
#include "sat/sequential/UniversalSATSummaryBuilder.h"

#include <deque>
#include <memory>
#include <set>
#include <vector>

namespace Sat {
namespace Sequential {

// The engine of `--algo sumqbf`: explores a sequential program one function
// activation (path edge) at a time, reusing the exit states of path edges at
// further calls, cutting states covered by earlier ones (identity and QBF
// tests), and checking every assertion with the SAT solver. Prints the
// verdict and, when asked, the counterexample trace.
class SummarizingModelChecker {
public:
  explicit SummarizingModelChecker(SatSymbolTable *symbolTable);
  SummarizingModelChecker(const SummarizingModelChecker &) = delete;
  SummarizingModelChecker &operator=(const SummarizingModelChecker &) = delete;
  virtual ~SummarizingModelChecker();

  void check();
  // True once check() found a confirmed violation.
  bool hasFailed() const { return failed; }
  // The internal-level trace of the violation (empty without one).
  Internal::CounterExample::Trace buildTrace();

  PathEdge *addPathEdge(const SatStatePtr &state);
  bool isNewEdge(const SatStatePtr &state);
  void addState(PathEdge *edge, const SatStatePtr &state);
  void recordState(const SatStatePtr &state);
  void activate(PathEdge *edge);
  SatStatePtr processEdges();
  SatStatePtr processEdge(PathEdge *edge);
  bool processState(PathEdge *edge, const SatStatePtr &state);
  bool checkAssertion(Formula_nodet *formula);
  void printCounterExample(const SatStatePtr &errorState);

private:
  // A state whose values may stem from a nondeterministic summary, on its own
  // path or on a caller's.
  static bool dependsOnNondetSummary(const SatState &state);
  // Starts the exact search (no nondeterministic summaries) from the initial
  // state, once.
  void restartExactly();

  SatSymbolTable *symbolTable;
  UniversalSATSummaryBuilder summaryBuilder;
  std::set<PathEdge *> activeEdges;
  std::deque<PathEdge *> worklist;
  std::vector<std::vector<std::unique_ptr<PathEdge>>> pathEdgesByFunction;
  QbfHistory history;
  QbfHistory nondetHistory;
  MinisatSolver solver;
  uint32_t edgeCount = 0;
  SatStatePtr errorState;
  // The formula whose model the solver holds after a violation.
  Formula_nodet *violation = nullptr;
  bool exactRestartDone = false;
  bool failed = false;
};

} // namespace Sequential
} // namespace Sat

#endif
