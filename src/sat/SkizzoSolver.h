#ifndef VORN_SAT_SKIZZOSOLVER_H
#define VORN_SAT_SKIZZOSOLVER_H

#include "sat/ExternalQBFSolverRun.h"
#include "sat/QBFSolver.h"

#include <string>

namespace Sat {

// The external sKizzo executable (its name set by --skizzo, read at every call).
// The exchange file names are fixed at construction (see makeExchangeFiles).
class SkizzoSolver : public QBFSolver {
public:
  SkizzoSolver();
  ~SkizzoSolver() override;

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
