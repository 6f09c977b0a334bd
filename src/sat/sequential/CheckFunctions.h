#ifndef VORN_SAT_SEQUENTIAL_CHECKFUNCTIONS_H
#define VORN_SAT_SEQUENTIAL_CHECKFUNCTIONS_H

#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"

#include <set>

namespace Sat {

// Walks the statements of every function along their control-flow successors
// (fall-through, goto targets, the statement after a call). It records
// nothing: every statement is visited at least once.
class CheckFunctions : public SatASTVisitor {
public:
  // Identity order of statements; nothing is printed from these sets.
  typedef std::set<SatSymbolTable::ASTBase *> StatementSet;

  CheckFunctions();
  ~CheckFunctions() override;

  // `check` for every function of `program`, in function order.
  void run(SatSymbolTable &program);
  void check(SatSymbolTable::Function &function);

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

  const StatementSet &getPending() const { return pending; }
  const StatementSet &getVisited() const { return visited; }

private:
  // Puts `statement` into `pending` unless it is null, visited or pending.
  void enqueue(SatSymbolTable::ASTBase *statement);

  StatementSet pending;
  StatementSet visited;
};

} // namespace Sat

#endif
