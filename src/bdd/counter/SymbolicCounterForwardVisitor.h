#ifndef VORN_BDD_COUNTER_SYMBOLICCOUNTERFORWARDVISITOR_H
#define VORN_BDD_COUNTER_SYMBOLICCOUNTERFORWARDVISITOR_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/SymbolicCounterState.h"

#include <set>
#include <utility>

namespace Bdd {
namespace Concurrent {

// Successors of one slot of a symbolic counter state: one thread of the slot
// executes the slot's statement. Either the slot holds exactly one thread
// (the slot moves) or more (one thread leaves into a new slot with counter 1
// and the old slot's counter drops); both cases are computed side by side,
// each on the part of the data where it applies.
class SymbolicCounterForwardVisitor : public ASTVisitor {
public:
  typedef SymbolicCounterState::Node Node;

  SymbolicCounterForwardVisitor(const SymbolicCounterState::Ptr &source, const SymbolicCounterState::Slot *slot);
  SymbolicCounterForwardVisitor(const SymbolicCounterState::Ptr &source, unsigned position);
  ~SymbolicCounterForwardVisitor() override;

  // The slot must have a statement.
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

  bool contributionMode = false;
  SymbolicCounterState::Ptr source;
  const SymbolicCounterState::Slot *slot;
  SymbolicCounterStateList successors;
  BDD contribution;
  bool error = false;
  // Slot positions of the source that every successor loses (a
  // partial-order group's dropped slots): they become dead.
  std::set<unsigned> dropped;

private:
  typedef std::pair<SymbolicCounterState::Ptr, unsigned> Moved;
  Moved moveThread(Node *target);
  Moved splitThread(Node *target);
  SymbolicCounterState::Ptr copySource(const BDD &data);
  void admit(const SymbolicCounterState::Ptr &successor);
  // Both successors for one target; `update` changes the data for the copy
  // the moving thread holds.
  template <class Update> void step(Node *target, Update update, int atomic = -1, const BDD *assertion = nullptr);
  HybridVariableManager &manager() const;
};

} // namespace Concurrent
} // namespace Bdd

#endif
