#ifndef VORN_BDD_EXPLICIT_RENAMING_H
#define VORN_BDD_EXPLICIT_RENAMING_H

#include <set>

#include "bdd/Bdd.h"
#include "bdd/HybridVariableManager.h"

namespace Bdd {
namespace Concurrent {

// f with every next copy renamed to its current copy. Where f still depends
// on both copies of a variable, the next copy is substituted by the current
// one (f AND next = current, next abstracted) before renaming, which the
// kernel's renaming alone refuses.
BDD renameNextToCurrent(HybridVariableManager &manager, const BDD &f);

// The indices of the variables f depends on, from one walk over its nodes
// (the kernel's own support operation keeps a buffer across kernel restarts).
std::set<unsigned> supportIndices(const BDD &f);

} // namespace Concurrent
} // namespace Bdd

#endif
