#ifndef VORN_SAT_SEQUENTIAL_QBFHISTORY_H
#define VORN_SAT_SEQUENTIAL_QBFHISTORY_H

#include "sat/SatSymbolTable.h"
#include "sat/sequential/SatState.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sat {

class QCnf;

namespace Sequential {

class QbfHistoryException : public std::runtime_error {
public:
  explicit QbfHistoryException(const std::string &message) : std::runtime_error(message) {}
  ~QbfHistoryException() override;
};

// Per statement, the states the summarisation engine accepted, with the
// identity test and the QBF coverage tests. A candidate is compared only with
// stored states of its own path edge (the same entry state): a state of
// another edge owes its returns to other callers, so it cannot stand in.
class QbfHistory {
public:
  // The first history of the process also prepares the QBF dump directory
  // and the CSV statistics files.
  explicit QbfHistory(SatSymbolTable &program);
  QbfHistory(const QbfHistory &) = delete;
  QbfHistory &operator=(const QbfHistory &) = delete;
  virtual ~QbfHistory();

  void addState(const SatStatePtr &state);
  SatStatePtr findIdentical(const SatState &candidate);
  SatStatePtr findCovering(const SatState &candidate);

  // Every valuation of `candidate` is one of `stored`'s on the live variables.
  bool checkStateFixpoint(const SatState &stored, const SatState &candidate);
  // The same for the pairs (entry state, state).
  bool checkPathEdgeFixpoint(const SatState &stored, const SatState &candidate);
  void dumpInstance(const SatState &stored, const SatState &candidate, const QCnf &formula);

  // Coverage of whole call stacks: the candidate and each of its callers
  // against the stored state and its callers (chains of equal length).
  bool checkDeepFixpoint(const SatState &stored, const SatState &candidate);
  // Coverage of the pairs (call-site state, state), where a state's call-site
  // state is the caller of its predecessor.
  bool checkSummaryFixpoint(const SatState &stored, const SatState &candidate);
  // Whether the candidate lies in the union of the stored states (those not
  // merged away), on all variables alive at the statement.
  bool checkStateFixpointAll(const std::vector<SatStatePtr> &stored, const SatState &candidate);
  // The same for the pairs (entry state, state).
  bool checkPathEdgeFixpointAll(const std::vector<SatStatePtr> &stored, const SatState &candidate);

  // The coverage query for guards and value lists of a candidate and a stored
  // state: for all candidate inputs, the candidate guard implies the stored
  // guard and equal values.
  static void buildCoverageQuery(QCnf &query, Formula_nodet *candidateGuard, Formula_nodet *storedGuard,
                                 const std::vector<Formula_nodet *> &candidateValues,
                                 const std::vector<Formula_nodet *> &storedValues);

  // Whether every vector of compared values the candidate can take under its
  // guard is one the stored state can take under its own; the stored side's
  // inputs are its own, as in the coverage query, whose answer this is.
  static bool coversByProjection(Formula_nodet *candidateGuard, Formula_nodet *storedGuard,
                                 const std::vector<Formula_nodet *> &candidateValues,
                                 const std::vector<Formula_nodet *> &storedValues);

  // Resets the one-time set-up (tests only).
  static void resetSetUp();

private:
  // Appends the compared variable indices of (stored, candidate) to
  // `selected`; false when two differing constants decide the test.
  static bool selectVariables(const SatState &stored, const SatState &candidate, std::vector<uint32_t> &selected);
  bool solveCoverage(const SatState &stored, const SatState &candidate, Formula_nodet *candidateGuard,
                     Formula_nodet *storedGuard, const std::vector<Formula_nodet *> &candidateValues,
                     const std::vector<Formula_nodet *> &storedValues);
  uint32_t dumpNumber(const SatState *state);
  // Writes `title`, the candidate's function and statement number and a
  // line end.
  void printCheckLine(const char *title, const SatState &candidate);

  std::map<const SatState *, uint32_t> dumpNumbers;
  std::map<const SatSymbolTable::ASTBase *, std::vector<SatStatePtr>> statesByStatement;
  uint32_t dumpCount = 0;
  // Tells this history's check lines apart from other histories' in the
  // buffer they share (never reused, unlike an address).
  const uint64_t serial;
};

} // namespace Sequential
} // namespace Sat

#endif
