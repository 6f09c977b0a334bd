// Visited-mark handling and one-formula SAT checks shared by the sequential
// engines' tests.
#include "sat/sequential/FormulaMarks.h"
#include "support/StandardOutput.h"

#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/Formula.h"
#include "sat/SatSolver.h"

#include <iostream>
#include <unordered_set>

namespace Sat {
namespace Sequential {

void clearVisitedFrom(const std::vector<Formula_nodet *> &roots) {
  forEachReachable(roots, [](Formula_nodet *node) { node->visited = false; });
}

void collectNondetLiterals(const std::vector<Formula_nodet *> &roots, std::set<uint32_t> &literals) {
  forEachReachable(roots, [&literals](Formula_nodet *node) {
    if (node->kind == Formula_nodet::FRESH && node->visited)
      literals.insert(node->literal);
  });
}

bool checkFormula(SatSolver &solver, Formula_nodet *formula, bool quiet) {
  if (formula->isFalse())
    return false;
  if (formula->isTrue())
    return true;
  clearVisitedFrom({formula});
  Cnf cnf;
  formula->addToCnf(cnf);
  if (!quiet)
    printRunning(std::cout, solver.name(), cnf);
  const bool satisfiable = solver.solve(cnf);
  if (!quiet)
    std::cout << (satisfiable ? " => SAT" : " => UNSAT") << endLine;
  return satisfiable;
}

} // namespace Sequential
} // namespace Sat
