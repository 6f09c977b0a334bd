/*
 * Times each inner solve with a Stopwatch and passes the printed time and the instance's size to
 * appendQBFTimingRow, choosing the file by the answer.
 */
#include "sat/QBFSolverWrapperStatistics.h"

#include "support/Stopwatch.h"
#include "sat/QBFTimingRow.h"

#include <sstream>
#include <utility>

namespace Sat {

QBFSolverWrapperStatistics::QBFSolverWrapperStatistics(std::unique_ptr<QBFSolver> inner, const std::string &prefix)
    : inner(std::move(inner)), prefix(prefix) {}

QBFSolverWrapperStatistics::~QBFSolverWrapperStatistics() = default;

bool QBFSolverWrapperStatistics::solve(const QCnf &qcnf, bool quiet) {
  Stopwatch stopwatch;
  const bool answer = inner->solve(qcnf, quiet);
  stopwatch.stop();
  std::ostringstream elapsed;
  stopwatch.print(elapsed);
  // With prefix "stats" and the answer true, the row goes to stats_sat.csv.
  appendQBFTimingRow(prefix + (answer ? "_sat.csv" : "_unsat.csv"), elapsed.str(), qcnf);
  return answer;
}

std::string QBFSolverWrapperStatistics::name() const { return inner->name(); }

} // namespace Sat
