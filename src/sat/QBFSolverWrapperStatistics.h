#ifndef VORN_SAT_QBFSOLVERWRAPPERSTATISTICS_H
#define VORN_SAT_QBFSOLVERWRAPPERSTATISTICS_H

#include "sat/QBFSolver.h"

#include <memory>
#include <string>

namespace Sat {

// Times every call of the inner solver and appends a CSV row to
// `prefix`_sat.csv or `prefix`_unsat.csv in the working directory. A call
// that throws writes no row.
class QBFSolverWrapperStatistics : public QBFSolver {
public:
  // `prefix` is read at every call; it must outlive the wrapper.
  QBFSolverWrapperStatistics(std::unique_ptr<QBFSolver> inner, const std::string &prefix);
  ~QBFSolverWrapperStatistics() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;

private:
  std::unique_ptr<QBFSolver> inner;
  const std::string &prefix;
};

} // namespace Sat

#endif
