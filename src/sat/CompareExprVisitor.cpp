// Equivalence and complement of two conditions: both are translated into one
// factory (sharing variable nodes), and the XOR (for equivalence) or the
// equivalence (for complement) must be unsatisfiable. Folding answers the
// trivial cases without a solver.
#include "sat/CompareExprVisitor.h"

#include "support/Messenger.h"
#include "sat/Cnf.h"
#include "sat/MinisatSolver.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("CompareExprVisitor");

CompareExprVisitor::CompareExprVisitor() = default;

CompareExprVisitor::~CompareExprVisitor() = default;

// The formula's values under 64 assignments of its leaves at once, one per
// bit, each leaf with a fixed pseudo-random pattern of its kind and index.
static uint64_t sampleValues(const Formula_nodet *root) {
  std::unordered_map<const Formula_nodet *, uint64_t> values;
  std::vector<std::pair<const Formula_nodet *, bool>> pending{{root, false}};
  while (!pending.empty()) {
    const Formula_nodet *node = pending.back().first;
    const bool expanded = pending.back().second;
    pending.pop_back();
    if (!expanded && values.count(node))
      continue;
    if (node->isLeaf()) {
      uint64_t pattern = 0;
      if (node->isTrue()) {
        pattern = ~uint64_t(0);
      } else if (!node->isFalse()) {
        // splitmix64 of (kind, index)
        pattern = (uint64_t(node->kind) << 32 | node->index) + 0x9e3779b97f4a7c15u;
        pattern = (pattern ^ (pattern >> 30)) * 0xbf58476d1ce4e5b9u;
        pattern = (pattern ^ (pattern >> 27)) * 0x94d049bb133111ebu;
        pattern ^= pattern >> 31;
      }
      values[node] = pattern;
      continue;
    }
    if (!expanded) {
      pending.emplace_back(node, true);
      for (size_t i = 0; const Formula_nodet *operand = node->operand(i); ++i)
        if (!values.count(operand))
          pending.emplace_back(operand, false);
      continue;
    }
    uint64_t value = 0;
    switch (node->kind) {
    case Formula_nodet::AND:
      value = ~uint64_t(0);
      for (const Formula_nodet *child : node->children)
        value &= values[child];
      break;
    case Formula_nodet::OR:
      for (const Formula_nodet *child : node->children)
        value |= values[child];
      break;
    case Formula_nodet::NOT:
      value = ~values[node->left];
      break;
    case Formula_nodet::EQ:
      value = ~(values[node->left] ^ values[node->right]);
      break;
    case Formula_nodet::NEQ:
      value = values[node->left] ^ values[node->right];
      break;
    default:
      break;
    }
    values[node] = value;
  }
  return values[root];
}

bool CompareExprVisitor::isUnsatisfiable(Formula_nodet *difference) {
  if (difference->isFalse())
    return true;
  if (difference->isTrue())
    return false;
  // A sampled assignment that satisfies it answers without a solver.
  if (sampleValues(difference) != 0)
    return false;
  Cnf cnf;
  difference->clearVisited();
  difference->addToCnf(cnf);
  MinisatSolver solver;
  return !solver.solve(cnf);
}

bool CompareExprVisitor::areEquivalent(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  Formula_nodet *left = translate(*a);
  Formula_nodet *right = translate(*b);
  return isUnsatisfiable(factory.mkNeq(left, right));
}

bool CompareExprVisitor::areComplementary(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  Formula_nodet *left = translate(*a);
  Formula_nodet *right = translate(*b);
  return isUnsatisfiable(factory.mkEq(left, right));
}

} // namespace Sat
