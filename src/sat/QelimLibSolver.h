#ifndef VORN_SAT_QELIMLIBSOLVER_H
#define VORN_SAT_QELIMLIBSOLVER_H

#include "sat/QBFSolver.h"

#include <string>

namespace Sat {

// The built-in QBF solver, one library instance per call. Its input errors
// and undecided results become std::runtime_error (not QBFSolverException:
// --ignore-qbf-error does not hide them).
class QelimLibSolver : public QBFSolver {
public:
  QelimLibSolver() = default;
  ~QelimLibSolver() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;
};

} // namespace Sat

#endif
