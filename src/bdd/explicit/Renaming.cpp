// Renaming of next-state copies onto current-state copies for images whose
// relation leaves some variable's both copies in the result (frames of the
// oracle, constrain clauses on unassigned variables).

#include "bdd/explicit/Renaming.h"

#include <set>
#include <vector>

namespace Bdd {
namespace Concurrent {

std::set<unsigned> supportIndices(const BDD &f) {
  std::set<unsigned> support;
  if (f.isNull() || f.isConstant())
    return support;
  for (const NodeEntry &node : Manager::current()->nodes(f))
    support.insert(node.variable);
  return support;
}

BDD renameNextToCurrent(HybridVariableManager &manager, const BDD &f) {
  if (f.isConstant())
    return f;
  // Support flags by variable index rather than supportIndices' set: this
  // runs once per assignment image.
  std::vector<bool> inSupport(manager.bddManager->variableCount(), false);
  for (const NodeEntry &node : manager.bddManager->nodes(f))
    inSupport[node.variable] = true;
  BDD result = f;
  const Permutation &rename = manager.nextToCurrent;
  for (unsigned next = 0; next < inSupport.size(); ++next) {
    if (!inSupport[next] || next >= rename.size() || rename[next] == next)
      continue;
    const unsigned current = rename[next];
    if (current >= inSupport.size() || !inSupport[current])
      continue;
    const BDD nextVariable = manager.bddManager->var(next);
    result = (result & nextVariable.xnor(manager.bddManager->var(current))).exist(nextVariable);
  }
  return result.permute(rename);
}

} // namespace Concurrent
} // namespace Bdd
