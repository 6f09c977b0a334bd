#ifndef VORN_SAT_QBFSOLVERWRAPPERIGNOREERROR_H
#define VORN_SAT_QBFSOLVERWRAPPERIGNOREERROR_H

#include "sat/QBFSolver.h"

#include <memory>
#include <string>

namespace Sat {

// Turns a QBFSolverException of the inner solver into the answer false after
// printing "<name> failed... ignored". Other exceptions pass through.
class QBFSolverWrapperIgnoreError : public QBFSolver {
public:
  explicit QBFSolverWrapperIgnoreError(std::unique_ptr<QBFSolver> inner);
  ~QBFSolverWrapperIgnoreError() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;

private:
  std::unique_ptr<QBFSolver> inner;
};

} // namespace Sat

#endif
