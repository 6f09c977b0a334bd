#ifndef VORN_IR_EXPRREBUILDVISITOR_H
#define VORN_IR_EXPRREBUILDVISITOR_H

#include "ir/ExprResultWalk.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Rebuilds an expression bottom-up through the folding factories; a subclass
// says what the leaves become. The walk is that of ExprResultWalk: no
// recursion, and a node shared by several parents is rebuilt once, so the
// copy keeps the sharing (each occurrence of `*` is still visited on its own).
class ExprRebuildVisitor : public InternalExprVisitor {
public:
  ~ExprRebuildVisitor() override;

  // The rebuilt expression.
  InternalSymbolTable::ExprPtr rebuild(InternalSymbolTable::ExprBase &expr);

  void visit(InternalSymbolTable::ExprConstTrue &expr) override;
  void visit(InternalSymbolTable::ExprConstFalse &expr) override;
  void visit(InternalSymbolTable::ExprAnd &expr) override;
  void visit(InternalSymbolTable::ExprOr &expr) override;
  void visit(InternalSymbolTable::ExprNot &expr) override;
  void visit(InternalSymbolTable::ExprEq &expr) override;
  void visit(InternalSymbolTable::ExprNeq &expr) override;
  void visit(InternalSymbolTable::ExprSchoose &expr) override;
  void visit(InternalSymbolTable::ExprImplies &expr) override;

protected:
  // What a visit leaves as the visited node's new expression.
  InternalSymbolTable::ExprPtr rebuilt;

private:
  ExprResultWalk<InternalSymbolTable::ExprPtr> walk;
};

} // namespace Internal

#endif
