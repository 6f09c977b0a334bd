/*
 * Builds QBF solver chains from the options, wrapping from the inside out: chosen solver, then
 * statistics, then error ignoring, with the cache proxy outermost. Each accessor keeps its chain
 * in a function-local static for the rest of the run.
 */
#include "sat/QBFSolverFactory.h"

#include "support/ModelCheckingOptions.h"
#include "sat/QBFCache.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverWrapperIgnoreError.h"
#include "sat/QBFSolverWrapperStatistics.h"
#include "sat/QelimLibSolver.h"
#include "sat/QuBESolver.h"
#include "sat/SkizzoOrQelimSolver.h"
#include "sat/SkizzoSolver.h"
#include "sat/SkizzoVsQelimSolver.h"

#include <stdexcept>

namespace Sat {

std::unique_ptr<QBFSolver> buildQBFSolverChain(QBFCache *cache) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // The benchmark solver is returned bare, with no cache, statistics or error layer.
  if (options.skizzoVsQelim)
    return std::make_unique<SkizzoVsQelimSolver>();

  std::unique_ptr<QBFSolver> solver;
  switch (options.qbfSolver) {
  case ModelCheckingOptions::QBF_SKIZZO:
    solver = std::make_unique<SkizzoSolver>();
    break;
  case ModelCheckingOptions::QBF_SKIZZOORQELIM:
    solver = std::make_unique<SkizzoOrQelimSolver>();
    break;
  case ModelCheckingOptions::QBF_QELIM:
    solver = std::make_unique<QelimLibSolver>();
    break;
  case ModelCheckingOptions::QBF_QUBE:
    solver = std::make_unique<QuBESolver>();
    break;
  }
  // A qbfSolver value none of the cases handles leaves solver null.
  if (!solver)
    throw std::runtime_error("qbf solver not found.");
  // The wrapper keeps a reference to the options' own string, not a copy.
  if (!options.qbfStatisticsFile.empty())
    solver = std::make_unique<QBFSolverWrapperStatistics>(std::move(solver), options.qbfStatisticsFile);
  if (options.ignoreQbfError)
    solver = std::make_unique<QBFSolverWrapperIgnoreError>(std::move(solver));
  return std::make_unique<QBFCache::CacheSolverProxy>(std::move(solver), cache);
}

QBFSolver &getQBFSolver() {
  // Built once, so option changes after the first call are not seen.
  static std::unique_ptr<QBFSolver> chain;
  if (!chain)
    chain = buildQBFSolverChain(QBFCache::instance());
  return *chain;
}

QBFSolver &getQelimLibSolver() {
  static std::unique_ptr<QBFSolver> chain;
  if (!chain)
    chain = std::make_unique<QBFCache::CacheSolverProxy>(std::make_unique<QelimLibSolver>(), QBFCache::instance());
  return *chain;
}

} // namespace Sat
