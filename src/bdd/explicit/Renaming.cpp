// Renaming of next-state copies onto current-state copies for images whose
// relation leaves some variable's both copies in the result (frames of the
// oracle, constrain clauses on unassigned variables).

#include "bdd/explicit/Renaming.h"

#include <set>

namespace Bdd {
namespace Concurrent {

BDD renameNextToCurrent(HybridVariableManager &manager, const BDD &f) {
    if (f.isConstant())
        return f;
    std::set<unsigned> support;
    for (BDD cube = f.support(); !cube.isConstant(); cube = cube.high())
        support.insert(cube.topVar());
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
