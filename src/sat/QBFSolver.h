#ifndef VORN_SAT_QBFSOLVER_H
#define VORN_SAT_QBFSOLVER_H

#include <memory>
#include <string>

namespace Sat {

class QCnf;

// Decides whether a quantified CNF is true. `quiet` suppresses progress and
// cache lines; failure messages and benchmark warnings are printed anyway.
class QBFSolver {
public:
  QBFSolver() = default;
  QBFSolver(const QBFSolver &) = delete;
  QBFSolver &operator=(const QBFSolver &) = delete;
  virtual ~QBFSolver();

  virtual bool solve(const QCnf &qcnf, bool quiet) = 0;
  virtual std::string name() const = 0;
};

// A layer in front of another solver, which it owns.
class QBFSolverProxy : public QBFSolver {
public:
  explicit QBFSolverProxy(std::unique_ptr<QBFSolver> inner);
  ~QBFSolverProxy() override;

  std::string name() const override;

protected:
  std::unique_ptr<QBFSolver> inner;
};

} // namespace Sat

#endif
