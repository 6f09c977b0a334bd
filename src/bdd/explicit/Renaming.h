#ifndef VORN_BDD_EXPLICIT_RENAMING_H
#define VORN_BDD_EXPLICIT_RENAMING_H

#include "bdd/Bdd.h"
#include "bdd/HybridVariableManager.h"

namespace Bdd {
namespace Concurrent {

// f with every next copy renamed to its current copy. Where f still depends
// on both copies of a variable, the next copy is substituted by the current
// one (f AND next = current, next abstracted) before renaming, which the
// kernel's renaming alone refuses.
BDD renameNextToCurrent(HybridVariableManager &manager, const BDD &f);

} // namespace Concurrent
} // namespace Bdd

#endif
