#ifndef VORN_TRANSFORM_CONSTRAINTVISITOR_H
#define VORN_TRANSFORM_CONSTRAINTVISITOR_H

#include <set>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// The constraint pass: records on each assume, guarded goto and assignment
// the global variables that one of its constraint units ties to a local
// variable or formal (`splitVariables`), and sets `constraintInit` on every
// function. Statements and expressions are not changed.
class ConstraintVisitor : public InternalASTVisitor, public InternalExprVisitorAdapter {
public:
  ConstraintVisitor();
  ~ConstraintVisitor() override;

  void apply(InternalSymbolTable &program);
  // Files a variable under the working set of its kind.
  void addSymbol(InternalSymbolTable::Symbol *symbol);

  using InternalExprVisitorAdapter::visit;
  void visit(InternalSymbolTable::ASTAssert &statement) override;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTAssume &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTDead &statement) override;
  void visit(InternalSymbolTable::ASTGoto &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ASTSkip &statement) override;
  void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
  void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
  void visit(InternalSymbolTable::ASTThreadStart &statement) override;
  void visit(InternalSymbolTable::ASTThreadEnd &statement) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  void collect(const InternalSymbolTable::ExprPtr &expression);
  bool isMixed() const { return !localSymbols.empty() && !globalSymbols.empty(); }
  void clearUnit();

  // Working sets of the current constraint unit; empty between statements.
  std::set<InternalSymbolTable::Symbol *> localSymbols;
  std::set<InternalSymbolTable::Symbol *> globalSymbols;
};

} // namespace Internal

#endif
