#ifndef VORN_SAT_SEQUENTIAL_FORWARDVISITOR_H
#define VORN_SAT_SEQUENTIAL_FORWARDVISITOR_H

#include "sat/MinisatSolver.h"
#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/SatState.h"

#include <vector>

namespace Sat {
namespace Sequential {

// Executes one SAT-side statement symbolically on one state and collects the
// successor states and the instantiated assertion conditions. The result lists
// accumulate over the visitor's life.
class ForwardVisitor : public SatASTVisitor {
public:
  ForwardVisitor(SatSymbolTable *symbolTable, bool noPruning);
  ~ForwardVisitor() override;

  // Executes `state`'s statement on it.
  void post(const SatStatePtr &state);
  // Empties the successor and assertion lists, so that one visitor can
  // execute one state after another.
  void clearResults();
  // Successors made from now on get no link to their predecessor, for
  // engines that never walk a path back: each state then keeps only itself
  // alive, not every state before it.
  void dropHistory() { linkPredecessors = false; }

  void visit(SatSymbolTable::ASTAbort &statement) override;
  void visit(SatSymbolTable::ASTAssert &statement) override;
  void visit(SatSymbolTable::ASTAssign &statement) override;
  void visit(SatSymbolTable::ASTAssume &statement) override;
  void visit(SatSymbolTable::ASTCall &statement) override;
  void visit(SatSymbolTable::ASTGoto &statement) override;
  void visit(SatSymbolTable::ASTReturn &statement) override;
  void visit(SatSymbolTable::ASTSkip &statement) override;
  void visit(SatSymbolTable::ASTThreadStart &statement) override;
  void visit(SatSymbolTable::ASTThreadEnd &statement) override;
  void visit(SatSymbolTable::ASTAtomicBegin &statement) override;
  void visit(SatSymbolTable::ASTAtomicEnd &statement) override;

  virtual void addSuccessor(const SatStatePtr &state);
  // Drops the state when its guard is unsatisfiable (unless noPruning).
  virtual void addFeasibleSuccessor(const SatStatePtr &state);

  bool isSatisfiable(Formula_nodet *formula);
  // guard and condition, or guard itself when it already ends with condition.
  Formula_nodet *strengthen(Formula_nodet *guard, Formula_nodet *condition);

  // The program's initial state: main's first statement, all values free.
  SatStatePtr initialState();
  // A blank state at `statement` with fresh values and the enforce guard.
  SatStatePtr arbitraryState(SatSymbolTable::ASTBase *statement);
  // The same, its fresh values made only when first read (states that
  // descend from it share them).
  SatStatePtr unreadState(SatSymbolTable::ASTBase *statement);

  // Arbitrary states at the loop heads of the first function and then at its
  // first statement, offered as feasible successors; an assert's condition on
  // its state goes to the assertions.
  void loopHeadStates();
  // The targets of the gotos on a cycle, in statement order; with
  // backwardOnly, only targets not numbered above their goto.
  std::vector<SatSymbolTable::ASTBase *> loopHeads(SatSymbolTable::Function *function, bool backwardOnly = false);
  // The states from `state` back along `prev`, each resolved among its
  // merged states by the solver's last model.
  std::vector<SatStatePtr> pathTo(const SatStatePtr &state);

  const std::vector<SatStatePtr> &getSuccessors() const { return successors; }
  const std::vector<Formula_nodet *> &getAssertions() const { return assertions; }
  const std::vector<SatStatePtr> &getUncheckedSuccessors() const { return uncheckedSuccessors; }

protected:
  // The successor of `current` at `statement`, null when `statement` is null.
  SatStatePtr successorAt(SatSymbolTable::ASTBase *statement);
  // The function's enforce formula on `state` (fresh memo); null without one.
  Formula_nodet *enforceOn(SatSymbolTable::Function *function, const SatState &state);
  FormulaFactory &factory() { return *symbolTable->factory; }

  SatSymbolTable *symbolTable;
  bool noPruning;
  bool linkPredecessors = true;
  // One all-unread value vector per function number, shared by the
  // unread states of its statements.
  std::vector<std::shared_ptr<SatState::Variables>> unreadValues;
  std::vector<SatStatePtr> successors;
  std::vector<SatStatePtr> uncheckedSuccessors;
  std::vector<Formula_nodet *> assertions;
  SatStatePtr current;
  MinisatSolver solver;
  // The conjuncts of an assignment's successor guard.
  std::vector<Formula_nodet *> guardParts;
};

} // namespace Sequential
} // namespace Sat

#endif
