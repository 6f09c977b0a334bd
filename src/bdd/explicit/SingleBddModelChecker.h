#ifndef VORN_BDD_EXPLICIT_SINGLEBDDMODELCHECKER_H
#define VORN_BDD_EXPLICIT_SINGLEBDDMODELCHECKER_H

#include <iosfwd>

#include "bdd/Bdd.h"
#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"

namespace Bdd {

class VariableManager;

namespace Concurrent {

// The whole state space of N threads (program counters, atomic flags,
// locals and globals) in one BDD, grown breadth-first with one monolithic
// transition relation until it no longer grows. Assertions are tested
// against the builder's error states.
class SingleBddModelChecker {
public:
    SingleBddModelChecker(Internal::InternalSymbolTable *symbolTable, VariableManager *manager, const BDD &relation,
                          const BDD &errorStates, unsigned threads);
    SingleBddModelChecker(const SingleBddModelChecker &) = delete;
    SingleBddModelChecker &operator=(const SingleBddModelChecker &) = delete;
    virtual ~SingleBddModelChecker();

    void check();
    // States of `set` counted per program-counter vector over the variable
    // list of `kind` (3: globals and every thread's locals; 5: globals and
    // thread 0's locals, thread 0's program counter only).
    BigInt countStatesByPcs(const BDD &set, int kind);
    std::ostream &printStates(std::ostream &os, const BDD &set);

    Internal::InternalSymbolTable *symbolTable;
    VariableManager *manager;
    BDD relation;
    BDD errorStates;
    unsigned threads;
    bool error = false;

private:
    unsigned statementCount() const;
};

// The initial set of the symbolic-PC engines: every thread at the first
// statement, no atomic flag set, the data as --init-zero asks.
BDD symbolicInitialStates(VariableManager &manager, unsigned firstStatement);

} // namespace Concurrent
} // namespace Bdd

#endif
