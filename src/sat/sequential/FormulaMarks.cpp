// Visited-mark handling and one-formula SAT checks shared by the sequential
// engines' tests.
#include "sat/sequential/FormulaMarks.h"

#include "sat/Cnf.h"
#include "sat/Formula.h"
#include "sat/SatSolver.h"

#include <iostream>
#include <unordered_set>

namespace Sat {
namespace Sequential {

namespace {

template <typename Action> void walkReachable(const std::vector<Formula_nodet *> &roots, Action action) {
  std::unordered_set<const Formula_nodet *> seen;
  std::vector<Formula_nodet *> pending;
  for (Formula_nodet *root : roots)
    if (root && seen.insert(root).second)
      pending.push_back(root);
  while (!pending.empty()) {
    Formula_nodet *node = pending.back();
    pending.pop_back();
    action(node);
    auto visitOperand = [&](Formula_nodet *operand) {
      if (operand && seen.insert(operand).second)
        pending.push_back(operand);
    };
    switch (node->kind) {
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      for (Formula_nodet *child : node->children)
        visitOperand(child);
      break;
    case Formula_nodet::NOT:
      visitOperand(node->left);
      break;
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ:
      visitOperand(node->left);
      visitOperand(node->right);
      break;
    default:
      break;
    }
  }
}

} // namespace

void clearVisitedFrom(const std::vector<Formula_nodet *> &roots) {
  walkReachable(roots, [](Formula_nodet *node) { node->visited = false; });
}

void collectNondetLiterals(const std::vector<Formula_nodet *> &roots, std::set<uint32_t> &literals) {
  walkReachable(roots, [&literals](Formula_nodet *node) {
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
    std::cout << "Running " << solver.name() << ", " << cnf.getNumVars() << " variables, " << cnf.numClauses()
              << " clauses";
  const bool satisfiable = solver.solve(cnf);
  if (!quiet)
    std::cout << (satisfiable ? " => SAT" : " => UNSAT") << std::endl;
  return satisfiable;
}

} // namespace Sequential
} // namespace Sat
