#ifndef VORN_BDD_EXPLICIT_THREADMODULARMODELCHECKER_H
#define VORN_BDD_EXPLICIT_THREADMODULARMODELCHECKER_H

#include "bdd/Bdd.h"
#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"

namespace Bdd {

class VariableManager;

namespace Concurrent {

// Thread states of any number of identical threads: one thread's own steps
// closed under the interference of the others, which may change the globals
// in every way the thread itself was seen to. An over-approximation: it
// reports counts only, no verdict.
class ThreadModularModelChecker {
public:
  ThreadModularModelChecker(Internal::InternalSymbolTable *symbolTable, VariableManager *manager, const BDD &relation,
                            const BDD &errorStates);
  ThreadModularModelChecker(const ThreadModularModelChecker &) = delete;
  ThreadModularModelChecker &operator=(const ThreadModularModelChecker &) = delete;
  virtual ~ThreadModularModelChecker();

  void check();
  BigInt countThreadStates(const BDD &set);

  Internal::InternalSymbolTable *symbolTable;
  VariableManager *manager;
  BDD relation;
  BDD errorStates;
  bool error = false;
};

} // namespace Concurrent
} // namespace Bdd

#endif
