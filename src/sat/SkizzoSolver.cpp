/*
 * Runs the external sKizzo program on a QCnf through the exchange files named at construction, and
 * takes its verdict from the program's output.
 */
#include "sat/SkizzoSolver.h"

#include "support/ModelCheckingOptions.h"

namespace Sat {

SkizzoSolver::SkizzoSolver() : files(makeExchangeFiles("sKizzo", "skizzo")) {}

SkizzoSolver::~SkizzoSolver() = default;

bool SkizzoSolver::solve(const QCnf &qcnf, bool) {
  // The two strings are the output lines that mark a TRUE or a FALSE verdict.
  const ExternalSolverCommand command = {name(), ModelCheckingOptions::instance().skizzo,
                                         "The instance evaluates to TRUE.", "The instance evaluates to FALSE."};
  return runExternalQBFSolver(command, files, qcnf);
}

std::string SkizzoSolver::name() const { return "sKizzo"; }

} // namespace Sat
