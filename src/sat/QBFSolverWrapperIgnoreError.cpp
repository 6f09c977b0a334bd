#include "sat/QBFSolverWrapperIgnoreError.h"
#include "support/StandardOutput.h"

#include "sat/QBFSolverException.h"

#include <iostream>
#include <utility>

namespace Sat {

QBFSolverWrapperIgnoreError::QBFSolverWrapperIgnoreError(std::unique_ptr<QBFSolver> inner) : inner(std::move(inner)) {}

QBFSolverWrapperIgnoreError::~QBFSolverWrapperIgnoreError() = default;

bool QBFSolverWrapperIgnoreError::solve(const QCnf &qcnf, bool quiet) {
  try {
    return inner->solve(qcnf, quiet);
  } catch (const QBFSolverException &) {
    // Printed even when quiet: the answer is a guess from here on.
    std::cout << inner->name() << " failed... ignored" << endLine;
    return false;
  }
}

std::string QBFSolverWrapperIgnoreError::name() const { return inner->name(); }

} // namespace Sat
