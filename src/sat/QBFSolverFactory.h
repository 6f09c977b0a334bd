#ifndef VORN_SAT_QBFSOLVERFACTORY_H
#define VORN_SAT_QBFSOLVERFACTORY_H

#include <memory>

namespace Sat {

class QBFCache;
class QBFSolver;

// The process-wide solver chain of the SAT engines, built from the options on
// the first call: cache proxy, error ignoring (--ignore-qbf-error),
// statistics (--save-qbf-statistics), then the solver chosen by --qbf-solver;
// with --skizzo-vs-qelim the bare benchmark solver. The options must be final
// before the first call. Throws std::runtime_error("qbf solver not found.")
// for an unknown solver choice.
QBFSolver &getQBFSolver();

// The chain of the expression checks: the built-in solver behind the shared
// cache, whatever the options say.
QBFSolver &getQelimLibSolver();

// Builds a fresh chain as getQBFSolver does, over `cache` (may be null).
std::unique_ptr<QBFSolver> buildQBFSolverChain(QBFCache *cache);

} // namespace Sat

#endif
