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

// Calls `visit` on each operand of `node`, in order.
template <typename Visit> void forEachOperand(Formula_nodet *node, Visit visit) {
  switch (node->kind) {
  case Formula_nodet::AND:
  case Formula_nodet::OR:
    for (Formula_nodet *child : node->children)
      visit(child);
    break;
  case Formula_nodet::NOT:
    visit(node->left);
    break;
  case Formula_nodet::EQ:
  case Formula_nodet::NEQ:
    visit(node->left);
    visit(node->right);
    break;
  default:
    break;
  }
}

// Calls `action` once for every node reachable from `roots` (each root and
// every operand below it, shared nodes once).
template <typename Action> void forEachReachable(const std::vector<Formula_nodet *> &roots, Action action) {
  std::unordered_set<const Formula_nodet *> seen;
  std::vector<Formula_nodet *> pending;
  auto visit = [&](Formula_nodet *node) {
    if (node && seen.insert(node).second)
      pending.push_back(node);
  };
  for (Formula_nodet *root : roots)
    visit(root);
  while (!pending.empty()) {
    Formula_nodet *node = pending.back();
    pending.pop_back();
    action(node);
    forEachOperand(node, visit);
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

// Past these sizes a coverage QBF is decided by the value vectors instead
// (coversByValueVectors): both QBF back ends can take seconds on a few
// hundred variables, while few compared values leave few vectors.
constexpr uint32_t valueVectorMinVariables = 150;
constexpr size_t valueVectorMaxValues = 8;

// The coverage QBF's answer from SAT tests only. `candidateRoots` and
// `storedRoots` each hold a state's guard first and then its compared values,
// pairwise. Each side is encoded apart, so the stored side's inputs are its
// own, as in the QBF: the stored state covers the candidate exactly when every
// vector of values the candidate can take under its guard is one the stored
// state can take under its own. One SAT test finds a vector of the candidate
// not yet matched, one more asks the stored state for it.
bool coversByValueVectors(const std::vector<Formula_nodet *> &candidateRoots,
                          const std::vector<Formula_nodet *> &storedRoots);

// Satisfiability of one formula on `solver` (a fresh CNF); constants are
// answered without the solver. Prints the "Running " line and the answer
// unless `quiet`. The solver keeps the model of a satisfiable call.
bool checkFormula(SatSolver &solver, Formula_nodet *formula, bool quiet);

} // namespace Sequential
} // namespace Sat

#endif
