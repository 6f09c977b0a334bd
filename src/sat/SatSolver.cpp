/*
 * Out-of-line destructors, plus a default nextModel that reports no further model.
 */
#include "sat/SatSolver.h"

namespace Sat {

SatSolverException::~SatSolverException() = default;

SatSolver::~SatSolver() = default;

bool SatSolver::nextModel() { return false; }

} // namespace Sat
