#ifndef VORN_BDD_COUNTER_COUNTERFORWARDVISITOR_H
#define VORN_BDD_COUNTER_COUNTERFORWARDVISITOR_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CounterState.h"

#include <list>
#include <set>

namespace Bdd {
namespace Concurrent {

// Successors of a plain counter state when one thread executes the statement
// at its program counter; each successor is normalised, one with false data
// is dropped.
class CounterForwardVisitor : public ASTVisitor {
public:
  typedef CounterState::Node Node;

  // The slot's first thread moves.
  CounterForwardVisitor(const CounterState::Ptr &state, const CounterState::Slot *slot);
  // Thread i moves (null slot when no slot holds i).
  CounterForwardVisitor(const CounterState::Ptr &state, unsigned i);
  ~CounterForwardVisitor() override;

  // Needs a slot whose moving thread runs.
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

  CounterState::Ptr state;
  const CounterState::Slot *slot = nullptr;
  unsigned mover = 0;
  // Thread indices of the source that every successor loses (a
  // partial-order group's dropped threads).
  std::set<unsigned> dropped;
  CounterStatePtrList successors;
  bool errorFound = false;

private:
  void addSuccessor(Node *pc, const BDD &data, int atomic = -1);
  BDD moved(const BDD &f) const;
  HybridVariableManager &manager() const;
};

} // namespace Concurrent
} // namespace Bdd

#endif
