/*
 * Out-of-line destructors of the solver interface and the proxy base, whose name() reports the
 * solver behind it.
 */
#include "sat/QBFSolver.h"

#include <cassert>
#include <utility>

namespace Sat {

QBFSolver::~QBFSolver() = default;

QBFSolverProxy::QBFSolverProxy(std::unique_ptr<QBFSolver> inner) : inner(std::move(inner)) {
  assert(this->inner && "a proxy needs a solver behind it");
}

QBFSolverProxy::~QBFSolverProxy() = default;

std::string QBFSolverProxy::name() const { return inner->name(); }

} // namespace Sat
