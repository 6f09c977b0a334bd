// Renaming of next-state copies onto current-state copies for images whose
// relation leaves some variable's both copies in the result (frames of the
// oracle, constrain clauses on unassigned variables).

#include "bdd/explicit/Renaming.h"

#include <set>
#include <unordered_set>
#include <vector>

namespace Bdd {
namespace Concurrent {

BDD renameNextToCurrent(HybridVariableManager &manager, const BDD &f) {
    if (f.isConstant())
        return f;
    // The variables f depends on, from one walk over its nodes (the kernel's
    // own support operation keeps a buffer across kernel restarts).
    std::set<unsigned> support;
    std::unordered_set<int> visited;
    std::vector<BDD> pending{f};
    while (!pending.empty()) {
        BDD node = pending.back();
        pending.pop_back();
        if (node.isConstant() || !visited.insert(node.id()).second)
            continue;
        support.insert(node.topVar());
        pending.push_back(node.low());
        pending.push_back(node.high());
    }
    BDD result = f;
    const Permutation &rename = manager.nextToCurrent;
    for (unsigned next : support) {
        if (next >= rename.size() || rename[next] == next)
            continue;
        const unsigned current = rename[next];
        if (!support.count(current))
            continue;
        const BDD nextVariable = manager.bddManager->var(next);
        result = (result & nextVariable.xnor(manager.bddManager->var(current))).exist(nextVariable);
    }
    return result.permute(rename);
}

} // namespace Concurrent
} // namespace Bdd
