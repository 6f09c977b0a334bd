#ifndef VORN_BDD_COUNTER_COMPACTCOUNTERFORWARDVISITOR_H
#define VORN_BDD_COUNTER_COMPACTCOUNTERFORWARDVISITOR_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CompactCounterState.h"

#include <list>
#include <utility>

namespace Bdd {
namespace Concurrent {

// Successors of a compact counter state when one thread of one slot executes
// the slot's statement. A thread leaving a slot of several threads gets a
// slot of its own whose copy holds a duplicate of the slot's locals; the
// statement's relations, written over copy 0, are moved to the moving slot's
// copy. Every successor is normalised before it is handed out.
class CompactCounterForwardVisitor : public ASTVisitor {
public:
  typedef CompactCounterState State;
  typedef BddSymbolTable::ASTBase Node;

  // `dropped`: positions of the source whose threads every successor loses
  // (a persistent-set group's other slots); resolved in the source state.
  CompactCounterForwardVisitor(const State::Ptr &source, int position, const std::list<int> &dropped = {});
  ~CompactCounterForwardVisitor() override;

  void run();

  void visit(T::ASTAssert &node) override;
  void visit(T::ASTAssign &node) override;
  void visit(T::ASTAssume &node) override;
  void visit(T::ASTCall &node) override;
  void visit(T::ASTDead &node) override;
  void visit(T::ASTGoto &node) override;
  void visit(T::ASTReturn &node) override;
  void visit(T::ASTSkip &node) override;
  void visit(T::ASTThreadStart &node) override;
  void visit(T::ASTThreadEnd &node) override;
  void visit(T::ASTAtomicBegin &node) override;
  void visit(T::ASTAtomicEnd &node) override;

  // The successor with one thread of the slot moved to pc, and the position
  // of the moved thread's slot in it (before normalisation).
  std::pair<State::Ptr, unsigned> makeSuccessor(Node *pc);

  State::Ptr source;
  unsigned position;
  const State::Slot *slot;
  std::list<State::Ptr> successors;
  bool error = false;

private:
  BDD swap(unsigned copy, const BDD &f) const;
  void admit(const State::Ptr &successor);
  void addMoved(Node *pc);

  HybridVariableManager &manager;
  std::list<int> dropped;
};

} // namespace Concurrent
} // namespace Bdd

#endif
