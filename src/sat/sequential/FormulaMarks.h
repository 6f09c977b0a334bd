#ifndef VORN_SAT_SEQUENTIAL_FORMULAMARKS_H
#define VORN_SAT_SEQUENTIAL_FORMULAMARKS_H

#include "sat/Formula.h"

#include <cstdint>
#include <set>
#include <unordered_set>
#include <vector>

namespace Sat {

class SatSolver;

namespace Sequential {

// Calls `action` once for every node reachable from `roots` (each root and
// every operand below it, shared nodes once).
template <typename Action> void forEachReachable(const std::vector<Formula_nodet *> &roots, Action action) {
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

// Clears the visited mark (and so the cached CNF literal) of every node
// reachable from `roots`. Encoding only ever meets reachable nodes, so this
// gives the same CNF as clearing the whole factory, at the cost of the formulas
// at hand instead of the factory's size.
void clearVisitedFrom(const std::vector<Formula_nodet *> &roots);

// Adds the cached literal of every fresh input reachable from `roots` whose
// visited mark is set.
void collectNondetLiterals(const std::vector<Formula_nodet *> &roots, std::set<uint32_t> &literals);

// Satisfiability of one formula on `solver` (a fresh CNF); constants are
// answered without the solver. Prints the "Running " line and the answer
// unless `quiet`. The solver keeps the model of a satisfiable call.
bool checkFormula(SatSolver &solver, Formula_nodet *formula, bool quiet);

} // namespace Sequential
} // namespace Sat

#endif
