/*
 * Runs both solvers on the same instance, one after the other, each through runTimed. The two
 * answers are then compared.
 */
#include "sat/SkizzoVsQelimSolver.h"
#include "support/StandardOutput.h"

#include "support/Stopwatch.h"
#include "sat/QBFTimingRow.h"
#include "sat/QelimLibSolver.h"
#include "sat/SkizzoSolver.h"

#include <iostream>
#include <sstream>

namespace Sat {

namespace {

// Stops the clock before formatting, so printing is not timed; the timing row is appended even
// when quiet.
bool runTimed(QBFSolver &solver, const QCnf &qcnf, bool quiet, const std::string &timesFile) {
  if (!quiet)
    std::cout << "Running " << solver.name() << "..." << flushForTerminal;
  Stopwatch stopwatch;
  const bool answer = solver.solve(qcnf, quiet);
  stopwatch.stop();
  std::ostringstream elapsed;
  stopwatch.print(elapsed);
  if (!quiet)
    std::cout << elapsed.str() << endLine;
  appendQBFTimingRow(timesFile, elapsed.str(), qcnf);
  return answer;
}

} // namespace

SkizzoVsQelimSolver::~SkizzoVsQelimSolver() = default;

bool SkizzoVsQelimSolver::solve(const QCnf &qcnf, bool quiet) {
  SkizzoSolver skizzo;
  const bool skizzoAnswer = runTimed(skizzo, qcnf, quiet, "skizzo.times");
  QelimLibSolver qelim;
  const bool qelimAnswer = runTimed(qelim, qcnf, quiet, "qelim.times");
  // This warning is printed even when quiet is set.
  if (skizzoAnswer != qelimAnswer)
    std::cout << "Warning: skizzo and qelim don't agree!!!" << endLine;
  return skizzoAnswer;
}

std::string SkizzoVsQelimSolver::name() const { return "Skizzo vs. Qelim"; }

} // namespace Sat
