// Single-BDD engine: program counters, atomic flags and data of all threads
// in one reached set, imaged with the monolithic relation until nothing is
// added. Besides the global counts it reports the projection onto thread 0
// (thread states), an oracle widening of it by the global changes seen so
// far, and the thread-local fixpoint diagnosis.

#include "bdd/explicit/SingleBddModelChecker.h"

#include <iostream>
#include <vector>

#include "bdd/EvalVisitor.h"
#include "bdd/VariableManager.h"
#include "bdd/explicit/ExplicitReport.h"
#include "bdd/explicit/Renaming.h"
#include "support/Stopwatch.h"
#include "support/StandardOutput.h"

namespace Bdd {
namespace Concurrent {

SingleBddModelChecker::SingleBddModelChecker(Internal::InternalSymbolTable *symbolTable, VariableManager *manager,
                                             const BDD &relation, const BDD &errorStates, unsigned threads)
    : symbolTable(symbolTable), manager(manager), relation(relation), errorStates(errorStates), threads(threads) {}

SingleBddModelChecker::~SingleBddModelChecker() = default;

unsigned SingleBddModelChecker::statementCount() const { return programShape(*symbolTable).statements; }

BDD symbolicInitialStates(VariableManager &manager, unsigned firstStatement) {
    BDD initial = manager.allThreadsAtPc(firstStatement) & manager.initialState();
    for (const auto &thread : manager.threadVariables)
        initial &= !thread.atomicFlag.first;
    return initial;
}

BDD symbolicImage(VariableManager &manager, const BDD &reached, const BDD &relation, BDD &interference,
                  bool withInterference) {
    BDD steps = reached & relation;
    interference |= steps.exist(manager.allThreadsCube) & manager.unchangedThreadRelation(0);
    if (withInterference)
        steps |= reached & interference;
    return reached | renameNextToCurrent(manager, steps.exist(manager.currentCube));
}

// An assertion fails only where its thread can execute it: a thread waiting
// for another thread's atomic section to end does not evaluate its
// assertion in the states inside that section.
bool SingleBddModelChecker::executableErrorReached(const BDD &reachedSet) {
    Internal::InternalSymbolTable::ASTFunction *function = threadFunction(*symbolTable);
    for (unsigned t = 0; t < threads; ++t) {
        EvalVisitor evaluator(manager, static_cast<int>(t));
        const BDD enabled = reachedSet & manager->othersNotAtomic(t);
        for (Internal::InternalSymbolTable::ASTBase *statement : function->statements) {
            if (statement->kind != Internal::InternalSymbolTable::ASSERT)
                continue;
            const BDD failing = !evaluator.evaluate(*statement->asAssert()->condition);
            if (!(enabled & manager->pcEquals(t, static_cast<unsigned>(statement->number)) & failing).isZero())
                return true;
        }
    }
    return false;
}

BigInt SingleBddModelChecker::countStatesByPcs(const BDD &set, int kind) {
    BigInt total = 0;
    const unsigned n = statementCount();
    const unsigned count = kind == 5 ? 1 : threads;
    std::vector<unsigned> pcs(threads, 0);
    const std::vector<unsigned> &list = manager->variables(static_cast<unsigned>(kind));
    for (;;) {
        BDD data = manager->dataAtPcs(set, pcs);
        if (!data.isZero())
            total += manager->countStates(data, list);
        std::size_t position = 0;
        while (position < count) {
            if (++pcs[position] <= n)
                break;
            pcs[position] = 0;
            ++position;
        }
        if (position == count)
            break;
    }
    return total;
}

std::ostream &SingleBddModelChecker::printStates(std::ostream &os, const BDD &set) {
    const unsigned n = statementCount();
    std::vector<unsigned> pcs(threads, 0);
    for (;;) {
        BDD data = manager->dataAtPcs(set, pcs);
        if (!data.isZero()) {
            os << "[STATE] (";
            for (unsigned pc : pcs)
                os << pc << ":";
            os << ")\n";
            manager->printCubes(os, data, manager->variables(3));
            os << endLine;
        }
        std::size_t position = threads;
        while (position > 0) {
            --position;
            if (++pcs[position] < n)
                break;
            pcs[position] = 0;
            if (position == 0) {
                position = threads + 1;
                break;
            }
        }
        if (position == threads + 1 || threads == 0 || n == 0)
            break;
    }
    return os;
}

void SingleBddModelChecker::check() {
    Stopwatch watch;
    FixpointTracker fixpoint(/*closingSetsDepth=*/false);
    std::cout << "Starting concurrent symbolic simulation using BDDs...\n"
              << "Using static thread creation with " << threads << " threads.\n"
              << "Warning: oracle is wrong!!!\n"
              << "TR: " << "nodeCount=" << relation.nodeCount() << "\n";

    const BDD falseBdd = manager->bddManager->zero();
    BDD previous = manager->bddManager->one();
    BDD reachedSet = symbolicInitialStates(*manager, 0);
    BDD interference = falseBdd;
    BigInt reachedCount, previousReached, threadCount, previousThreads;
    unsigned k = 0;
    for (;;) {
        previousReached = reachedCount;
        reachedCount = countStatesByPcs(reachedSet, 3);
        BigInt newStates = reachedCount;
        newStates -= previousReached;
        BDD threadStates = reachedSet.exist(manager->otherThreadsCubeCached(0));
        // The interference keeps thread 0's own variables (next = current), so
        // abstracting every current copy loses nothing and leaves the renaming
        // free of clashes.
        BDD oracleSet =
            threadStates | renameNextToCurrent(*manager, threadStates.andExist(interference, manager->currentCube));
        const bool more = oracleSet != threadStates;
        BigInt oracleCount = countStatesByPcs(oracleSet, 5);
        previousThreads = threadCount;
        threadCount = countStatesByPcs(threadStates, 5);
        BigInt newThreadStates = threadCount;
        newThreadStates -= previousThreads;
        if (!error)
            error = !(reachedSet & errorStates).isZero() && executableErrorReached(reachedSet);
        std::cout << "Step " << k << ":" << " reached states = " << reachedCount << ", new states = " << newStates
                  << ", nodeCount = " << previous.nodeCount() << ", reached thread states = " << threadCount
                  << ", new thread states = " << newThreadStates
                  << ", peakNodeCount = " << manager->bddManager->peakNodeCount() << ", oracle = " << oracleCount
                  << " (more:" << (more ? "yes" : "no") << ")" << ", elapsed time: " << watch << "\n"
                  << flushForTerminal;
        fixpoint.update(k, newThreadStates.compare(int64_t(0)) == 0);
        if (reachedSet == previous)
            break;
        ++k;
        previous = reachedSet;
        reachedSet = symbolicImage(*manager, previous, relation, interference, /*withInterference=*/false);
    }

    const ProgramShape shape = programShape(*symbolTable);
    std::cout << "Thread-local fixpoint: ";
    fixpoint.printDiagnosis(std::cout, /*stabilizedOffset=*/0);
    std::cout << ", model diameter = " << k << ", stable intervals={" << fixpoint.intervals << "}"
              << ", reached global states = " << reachedCount
              << ", conceivable global states = " << shape.conceivableGlobalStates(threads)
              << ", reached thread states = " << threadCount
              << ", conceivable thread states = " << shape.conceivableThreadStates() << "\n";
    std::cout << "Elapsed time: " << watch << "\n";
    std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd
