/*
 * Chooses a solver for each instance by its size, building that solver anew on every call. Unless
 * quiet, it announces which solver runs, then passes that solver's answer straight back.
 */
#include "sat/SkizzoOrQelimSolver.h"
#include "support/StandardOutput.h"

#include "sat/QCnf.h"
#include "sat/QelimLibSolver.h"
#include "sat/SkizzoSolver.h"

#include <iostream>

namespace Sat {

SkizzoOrQelimSolver::~SkizzoOrQelimSolver() = default;

bool SkizzoOrQelimSolver::isLargeInstance(const QCnf &qcnf) {
  // Both limits must be exceeded: 100 variables with 150 clauses still goes to qelim.
  return qcnf.getNumVars() > 80u && qcnf.numClauses() > 170u;
}

bool SkizzoOrQelimSolver::solve(const QCnf &qcnf, bool quiet) {
  if (isLargeInstance(qcnf)) {
    SkizzoSolver skizzo;
    if (!quiet)
      std::cout << "Running " << skizzo.name() << "..." << flushForTerminal;
    return skizzo.solve(qcnf, quiet);
  }
  QelimLibSolver qelim;
  if (!quiet)
    std::cout << "Running " << qelim.name() << "..." << flushForTerminal;
  return qelim.solve(qcnf, quiet);
}

std::string SkizzoOrQelimSolver::name() const { return "Skizzo or Qelim"; }

} // namespace Sat
