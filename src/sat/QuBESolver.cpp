/*
 * Runs QuBE as an external program through exchange files made once per solver instance, passing
 * the command and the two output lines that stand for the verdicts.
 */
#include "sat/QuBESolver.h"

namespace Sat {

QuBESolver::QuBESolver() : files(makeExchangeFiles("QuBE", "qube")) {}

QuBESolver::~QuBESolver() = default;

bool QuBESolver::solve(const QCnf &qcnf, bool) {
  const ExternalSolverCommand command = {name(), "QuBE", "s cnf 1", "s cnf 0"};
  return runExternalQBFSolver(command, files, qcnf);
}

std::string QuBESolver::name() const { return "QuBE"; }

} // namespace Sat
