#ifndef VORN_BDD_VARIABLEMANAGER_H
#define VORN_BDD_VARIABLEMANAGER_H

#include <ostream>
#include <set>
#include <vector>

#include "bdd/HybridVariableManager.h"

namespace Bdd {

// The variable manager with symbolic program counters: every thread also has
// an atomic flag and PC bits holding a statement number, least significant
// bit first (only the low bits of a larger value take part).
class VariableManager : public HybridVariableManager {
public:
  VariableManager(IST &symbolTable, unsigned threads);
  ~VariableManager() override;

  // Both copies of every other thread's locals, atomic flag and PC bits.
  BDD otherThreadsCube(unsigned thread) override;
  // The thread does not move: locals, atomic flag and PC bits unchanged.
  BDD unchangedThreadRelation(unsigned thread) override;
  // Thread `from`'s variables onto thread `to`'s.
  virtual Permutation renamePermutation(unsigned to, unsigned from) const;

  // No thread other than `thread` is inside an atomic section.
  BDD othersNotAtomic(unsigned thread);
  // fromThread is at fromPc now and toThread will be at toPc.
  BDD pcTransition(unsigned fromPc, unsigned toPc, unsigned fromThread, unsigned toThread);
  BDD pcEquals(unsigned thread, unsigned pc);
  BDD allThreadsAtPc(unsigned pc);
  // f at one program counter per thread, PC bits and atomic flags abstracted.
  BDD dataAtPcs(const BDD &f, const std::vector<unsigned> &pcs);
  using HybridVariableManager::unchangedRelation;
  // Frame over thread 0's copies, with thread 0's atomic flag when asked.
  BDD unchangedRelation(const std::set<Symbol *> &symbols, bool withAtomic);
  // Thread a's current values carried into thread b's next copies.
  BDD unchangedRelationBetween(const std::set<Symbol *> &symbols, unsigned a, unsigned b, bool withAtomic);
  std::ostream &printConfiguration(std::ostream &os) override;
  // globalsUnchangedRelation, made on first use and kept.
  const BDD &globalsUnchangedRelationCached();

private:
  BDD globalsUnchanged;
};

} // namespace Bdd

#endif
