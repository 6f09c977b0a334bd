#ifndef VORN_BDD_EXPLICIT_FORWARDVISITOR_H
#define VORN_BDD_EXPLICIT_FORWARDVISITOR_H

#include <list>

#include "bdd/explicit/State.h"

namespace Bdd {
namespace Concurrent {

// Successors of one state when one thread executes the statement at its
// program counter. Statement relations are over thread 0's copies and are
// moved onto the stepped thread by exchanging the two copies.
class ForwardVisitor : public ASTVisitor {
public:
  ForwardVisitor(const StatePtr &state, int thread);
  ~ForwardVisitor() override;

  void run();

  void visit(BddSymbolTable::ASTAssert &node) override;
  void visit(BddSymbolTable::ASTAssign &node) override;
  void visit(BddSymbolTable::ASTAssume &node) override;
  void visit(BddSymbolTable::ASTCall &node) override;
  void visit(BddSymbolTable::ASTDead &node) override;
  void visit(BddSymbolTable::ASTGoto &node) override;
  void visit(BddSymbolTable::ASTReturn &node) override;
  void visit(BddSymbolTable::ASTSkip &node) override;
  void visit(BddSymbolTable::ASTThreadStart &node) override;
  void visit(BddSymbolTable::ASTThreadEnd &node) override;
  void visit(BddSymbolTable::ASTAtomicBegin &node) override;
  void visit(BddSymbolTable::ASTAtomicEnd &node) override;

  StatePtr state;
  int thread;
  std::list<StatePtr> successors;
  // Thread 0's global transitions (current and next globals); false when none.
  BDD contribution;
  StatePtr errorState;
  // With trackEnabled: the part of the state's data from which the step
  // has a successor.
  bool trackEnabled = false;
  BDD enabledData;

private:
  StatePtr makeSuccessor(Node *pc, const BDD &data);
  StatePtr makeControlSuccessor(Node *pc);
  void keep(const StatePtr &successor);
  BDD swap(const BDD &f) const;
  HybridVariableManager &manager;
};

// Whether the thread has a successor for every valuation of the state's data.
bool hasSuccessorEverywhere(const StatePtr &state, int thread);

} // namespace Concurrent
} // namespace Bdd

#endif
