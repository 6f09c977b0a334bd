// Relations over the symbolic program counters and atomic flags of the
// single-BDD encoding. PC values are statement numbers; a terminated thread
// holds the number of statements of the first function.

#include "bdd/VariableManager.h"

#include <iostream>
#include "support/Messenger.h"
#include "support/StandardOutput.h"

namespace Bdd {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("VariableManager");

// The base is built with symbolic PCs and without counters, which is what gives each thread the
// pcBits and atomic flag used below.
VariableManager::VariableManager(IST &symbolTable, unsigned threads)
    : HybridVariableManager(symbolTable, threads, /*symbolicPc=*/true, /*withCounters=*/false) {}

VariableManager::~VariableManager() { globalsUnchanged = BDD(); }

const BDD &VariableManager::globalsUnchangedRelationCached() {
  // A null BDD marks the relation as not yet built; once made, the relation is kept and not
  // recomputed.
  if (globalsUnchanged.isNull())
    globalsUnchanged = globalsUnchangedRelation();
  return globalsUnchanged;
}

// Bit k is read as bit k mod 32, so with more than 32 PC bits, bit 32 repeats bit 0. For value 5,
// bits 0 and 2 are set and bit 1 is clear.
static bool pcBit(unsigned value, unsigned bit) { return (value & (1u << (bit % 32))) != 0; }

// A quantification cube covering both copies of the other threads' own variables; globals are not
// included.
BDD VariableManager::otherThreadsCube(unsigned thread) {
  BDD cube = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t) {
    if (t == thread)
      continue;
    const ThreadVariables &variables = threadVariables[t];
    for (const auto &entry : variables.localVariables)
      cube &= entry.second.first & entry.second.second;
    cube &= variables.atomicFlag.first & variables.atomicFlag.second;
    for (const VariablePair &bit : variables.pcBits)
      cube &= bit.first & bit.second;
  }
  return cube;
}

BDD VariableManager::unchangedThreadRelation(unsigned thread) {
  const ThreadVariables &variables = threadVariables[thread];
  BDD relation = bddManager->one();
  for (const auto &entry : variables.localVariables)
    relation &= entry.second.second.xnor(entry.second.first);
  relation &= variables.atomicFlag.second.xnor(variables.atomicFlag.first);
  for (const VariablePair &bit : variables.pcBits)
    relation &= bit.second.xnor(bit.first);
  return relation;
}

Permutation VariableManager::renamePermutation(unsigned to, unsigned from) const {
  // Starts from the identity over all variable indices, so only thread from's and thread to's
  // variables change places.
  Permutation array = Permutation::identity(maxVariableIndex + 1);
  mapThread(array, from, to);
  return array;
}

// Reads only current copies; with a single thread the result is the constant one.
BDD VariableManager::othersNotAtomic(unsigned thread) {
  BDD result = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t)
    if (t != thread)
      result &= !threadVariables[t].atomicFlag.first;
  return result;
}

// fromPc is fixed on the current copies of fromThread, and toPc on the next copies of toThread.
// With two bits, fromPc 2 gives current (0,1) and toPc 3 gives next (1,1). The loop uses from's
// bit count to index `to`, so toThread must have at least as many PC bits.
BDD VariableManager::pcTransition(unsigned fromPc, unsigned toPc, unsigned fromThread, unsigned toThread) {
  BDD result = bddManager->one();
  const std::vector<VariablePair> &from = threadVariables[fromThread].pcBits;
  const std::vector<VariablePair> &to = threadVariables[toThread].pcBits;
  for (unsigned k = 0; k < from.size(); ++k) {
    result &= pcBit(fromPc, k) ? from[k].first : !from[k].first;
    result &= pcBit(toPc, k) ? to[k].second : !to[k].second;
  }
  return result;
}

// Only current copies are fixed. Only the low bits are compared, so with three bits, pc 9 encodes
// the same as pc 1.
BDD VariableManager::pcEquals(unsigned thread, unsigned pc) {
  BDD result = bddManager->one();
  const std::vector<VariablePair> &bits = threadVariables[thread].pcBits;
  for (unsigned k = 0; k < bits.size(); ++k)
    result &= pcBit(pc, k) ? bits[k].first : !bits[k].first;
  return result;
}

BDD VariableManager::allThreadsAtPc(unsigned pc) {
  BDD result = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t)
    result &= pcEquals(t, pc);
  return result;
}

// pcs needs one entry per thread. The selector fixes each thread's PC, and the cube removes the
// current PC bits and flags. Next copies are left as they are.
BDD VariableManager::dataAtPcs(const BDD &f, const std::vector<unsigned> &pcs) {
  BDD cube = bddManager->one(), selector = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t) {
    const ThreadVariables &variables = threadVariables[t];
    cube &= variables.atomicFlag.first;
    for (const VariablePair &bit : variables.pcBits)
      cube &= bit.first;
    selector &= pcEquals(t, pcs[t]);
  }
  return f.andExist(selector, cube);
}

BDD VariableManager::unchangedRelation(const std::set<Symbol *> &symbols, bool withAtomic) {
  BDD relation = bddManager->one();
  // Only thread 0's flag is handled, matching relations that are built over thread 0 and swapped
  // afterwards.
  if (withAtomic)
    relation &= threadVariables[0].atomicFlag.second.xnor(threadVariables[0].atomicFlag.first);
  return relation & HybridVariableManager::unchangedRelation(symbols);
}

BDD VariableManager::unchangedRelationBetween(const std::set<Symbol *> &symbols, unsigned a, unsigned b,
                                              bool withAtomic) {
  BDD relation = bddManager->one();
  // Links a's current copy to b's next copy, both for the flag and for each symbol. With a = 0 and
  // b = 2, thread 2's next values equal thread 0's current ones.
  if (withAtomic)
    relation &= threadVariables[b].atomicFlag.second.xnor(threadVariables[a].atomicFlag.first);
  for (const Symbol *symbol : symbols)
    relation &= pairOf(symbol, b).second.xnor(pairOf(symbol, a).first);
  return relation;
}

// The minterm printer writes to standard output, whatever the stream.
std::ostream &VariableManager::printConfiguration(std::ostream &os) {
  // Each heading is flushed before its minterms are printed, so headings written to os and
  // minterms written to std::cout come out in order on a terminal.
  os << "Variable Configuration:\n"
     << "Globals:\n"
     << flushForTerminal;
  bddManager->printMinterm(std::cout, globalsCube);
  for (unsigned t = 0; t < threadCount(); ++t) {
    const ThreadVariables &variables = threadVariables[t];
    os << "Thread " << t << endLine << "Atomic:\n" << flushForTerminal;
    // Both copies are put into one cube so the printout shows the current and next variables of
    // each group together.
    bddManager->printMinterm(std::cout, variables.atomicFlag.first & variables.atomicFlag.second);
    os << "PC:\n" << flushForTerminal;
    BDD pc = bddManager->one();
    for (const VariablePair &bit : variables.pcBits)
      pc &= bit.first & bit.second;
    bddManager->printMinterm(std::cout, pc);
    os << "Locals:\n" << flushForTerminal;
    BDD locals = bddManager->one();
    for (const auto &entry : variables.localVariables)
      locals &= entry.second.first & entry.second.second;
    bddManager->printMinterm(std::cout, locals);
  }
  return os;
}

} // namespace Bdd
