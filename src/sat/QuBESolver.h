#ifndef VORN_SAT_QUBESOLVER_H
#define VORN_SAT_QUBESOLVER_H

#include "sat/ExternalQBFSolverRun.h"
#include "sat/QBFSolver.h"

#include <string>

namespace Sat {

// The external QuBE executable.
// The exchange file names are fixed at construction (see makeExchangeFiles).
class QuBESolver : public QBFSolver {
public:
  QuBESolver();
  ~QuBESolver() override;

  // Throws QBFSolverException when no verdict can be read; `quiet` has no effect.
  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;

  const std::string &getQdimacsFile() const { return files.qdimacsFile; }
  const std::string &getOutputFile() const { return files.outputFile; }

private:
  ExchangeFiles files;
};

} // namespace Sat

#endif
