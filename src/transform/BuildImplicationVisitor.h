#ifndef VORN_TRANSFORM_BUILDIMPLICATIONVISITOR_H
#define VORN_TRANSFORM_BUILDIMPLICATIONVISITOR_H

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// Rewrites constrain clauses of assignments: a conjunct !(x & !'y), with x an
// unprimed and y a primed variable (in either operand order), becomes x -> 'y.
// Only the direct conjuncts of a top-level conjunction are examined.
class BuildImplicationVisitor : public InternalASTVisitor, public InternalExprVisitorAdapter {
public:
  using InternalASTVisitor::visit;
  using InternalExprVisitorAdapter::visit;
  explicit BuildImplicationVisitor(InternalSymbolTable *table);
  ~BuildImplicationVisitor() override;

  // Every statement of every function, in list order.
  void apply();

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

  void visit(InternalSymbolTable::ExprAnd &expr) override;

private:
  InternalSymbolTable *table;
};

} // namespace Internal

#endif
