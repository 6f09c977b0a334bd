// Visited-mark handling and one-formula SAT checks shared by the sequential
// engines' tests.
#include "sat/sequential/FormulaMarks.h"
#include "support/StandardOutput.h"

#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/Formula.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSolver.h"

#include <iostream>
#include <unordered_set>

namespace Sat {
namespace Sequential {

void clearVisitedFrom(const std::vector<Formula_nodet *> &roots) {
  // The mark is reset on every node reachable from any root.
  forEachReachable(roots, [](Formula_nodet *node) { node->visited = false; });
}

// The function decides whether every value vector allowed by the candidate's guard is also allowed
// by the stored side. It enumerates candidate models one at a time, blocking each one once the
// stored side matches it.
bool coversByValueVectors(const std::vector<Formula_nodet *> &candidateRoots,
                          const std::vector<Formula_nodet *> &storedRoots) {
  // Each side in a CNF of its own, its guard asserted; the literals of the
  // guard and of the compared values in order.
  auto encode = [](const std::vector<Formula_nodet *> &roots, Cnf &cnf) {
    clearVisitedFrom(roots);
    std::vector<uint32_t> literals;
    for (Formula_nodet *root : roots)
      literals.push_back(root->toCnf(cnf));
    // The first root is the guard and is asserted true; the remaining roots are the compared
    // values, taken by position.
    cnf.addClause({literals[0]});
    return literals;
  };
  Cnf candidateCnf, storedCnf;
  const std::vector<uint32_t> candidateLiterals = encode(candidateRoots, candidateCnf);
  const std::vector<uint32_t> storedLiterals = encode(storedRoots, storedCnf);
  for (;;) {
    MinisatSolver candidateSolver;
    // When the candidate has no vector left, every vector it allows has been matched.
    if (!candidateSolver.solve(candidateCnf))
      return true;
    Cnf asked = storedCnf;
    std::vector<uint32_t> other;
    // Index 0, the guard, is skipped; each compared stored literal is forced to the candidate's
    // value at the same position.
    for (size_t i = 1; i < candidateLiterals.size(); ++i) {
      const bool value = candidateSolver.value(candidateLiterals[i]) == 2;
      asked.addUnit(storedLiterals[i], value);
      const uint32_t differs = value ? Cnf::negate(candidateLiterals[i]) : candidateLiterals[i];
      // The blocking clause collects the opposite of each current value. A literal equal to the
      // false literal is left out because it can never hold.
      if (differs != candidateCnf.getFalseLiteral())
        other.push_back(differs);
    }
    MinisatSolver storedSolver;
    // The stored side cannot produce this vector, so the candidate is not covered.
    if (!storedSolver.solve(asked))
      return false;
    // Constant values leave the candidate no other vector.
    if (other.empty())
      return true;
    // The clause excludes the vector just checked, so the next solve yields a different one.
    candidateCnf.addClause(other);
  }
}

void collectNondetLiterals(const std::vector<Formula_nodet *> &roots, std::set<uint32_t> &literals) {
  forEachReachable(roots, [&literals](Formula_nodet *node) {
    // Only fresh nodes whose visited mark is still set are collected.
    if (node->kind == Formula_nodet::FRESH && node->visited)
      literals.insert(node->literal);
  });
}

bool checkFormula(SatSolver &solver, Formula_nodet *formula, bool quiet) {
  // Constant formulas are answered without the solver and print nothing.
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
