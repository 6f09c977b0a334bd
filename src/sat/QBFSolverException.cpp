/*
 * Out-of-line destructor of the exception.
 */
#include "sat/QBFSolverException.h"

namespace Sat {

QBFSolverException::~QBFSolverException() = default;

} // namespace Sat
