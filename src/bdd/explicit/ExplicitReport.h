#ifndef VORN_BDD_EXPLICIT_EXPLICITREPORT_H
#define VORN_BDD_EXPLICIT_EXPLICITREPORT_H

#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"

namespace Bdd {
namespace Concurrent {

// The sizes behind the conceivable-state figures: the number of globals,
// the statements of the threads' function and its non-formal variables.
struct ProgramShape {
  unsigned globals = 0;
  unsigned statements = 0;
  unsigned locals = 0;
  // 2^G * (S * 2^L)^threads
  BigInt conceivableGlobalStates(unsigned threads) const;
  // S * 2^(G+L)
  BigInt conceivableThreadStates() const;
};

// The function every thread runs: the program's first one.
Internal::InternalSymbolTable::ASTFunction *threadFunction(const Internal::InternalSymbolTable &program);
ProgramShape programShape(const Internal::InternalSymbolTable &program);

} // namespace Concurrent
} // namespace Bdd

#endif
