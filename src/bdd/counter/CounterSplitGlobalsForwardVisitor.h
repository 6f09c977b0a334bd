#ifndef VORN_BDD_COUNTER_COUNTERSPLITGLOBALSFORWARDVISITOR_H
#define VORN_BDD_COUNTER_COUNTERSPLITGLOBALSFORWARDVISITOR_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CounterSplitGlobalsState.h"

#include <list>
#include <vector>

namespace Bdd {
namespace Concurrent {

// Successors of a split-globals counter state when one thread of one slot
// executes the slot's statement: the thread is split off its slot, the
// statement's image over (globals, the thread's locals) is projected back
// onto a globals BDD and a local BDD (case-split on the statement's split
// variables), dead variables are dropped, and with unboundedly many threads
// every successor is accelerated against its ancestors.
class CounterSplitGlobalsForwardVisitor : public ASTVisitor {
public:
  typedef CounterSplitGlobalsState State;
  typedef BddSymbolTable::ASTBase Node;

  // `outsideDead`, when given, holds the globals dead at the statements of
  // threads that the state leaves out and that stay where they are (the
  // others while a section's holder runs alone).
  CounterSplitGlobalsForwardVisitor(const State::Ptr &state, int position,
                                    const BddSymbolTable::VariableSet *outsideDead = nullptr);
  ~CounterSplitGlobalsForwardVisitor() override;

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

  State::Ptr state;
  int position;
  State::Slots::const_iterator slot;
  std::list<State::Ptr> successors;
  bool error = false;
  // With unboundedly many threads and this set given, successors outside
  // atomic sections lose their terminated threads, whose thread states go
  // here.
  ThreadStateSet *finishedThreads = nullptr;

private:
  HybridVariableManager &manager() const;
  BDD deadCube(Node *pc) const;
  State::Ptr makeControlSuccessor(Node *pc);
  State::Ptr makeSuccessor(Node *pc, const BDD &globals, const BDD &local);
  State::Ptr makeMovedSuccessor(Node *pc);
  State::Ptr makeImageSuccessor(Node *pc, const BDD &image);
  void addSuccessor(const State::Ptr &successor);
  void addImage(const BDD &image, Node *pc, const std::vector<BDD> &splitVariables);
  void splitImage(const BDD &image, Node *pc, std::vector<BDD> splitVariables);

  // Globals dead at every statement the other threads occupy once the
  // moving thread left (computed on first use; every successor needs it).
  mutable bool othersKnown = false;
  mutable bool othersAny = false;
  mutable BddSymbolTable::VariableSet othersDead;
  const BddSymbolTable::VariableSet *outsideDead;
};

} // namespace Concurrent
} // namespace Bdd

#endif
