/*
 * Declares the double-dispatch interface for expression nodes: each node's accept calls the visit
 * overload for its own kind, so an implementer gets the concrete node type without casts. Every
 * overload is pure, so adding a node kind means adding an overload here and in each implementer.
 */
#ifndef VORN_IR_INTERNALEXPRVISITOR_H
#define VORN_IR_INTERNALEXPRVISITOR_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Expression visitor, visits in expression kind-code order.
class InternalExprVisitor {
public:
  virtual ~InternalExprVisitor();
  virtual void visit(InternalSymbolTable::ExprNondet &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprConstTrue &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprConstFalse &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprAnd &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprOr &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprNot &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprEq &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprNeq &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprVar &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprSchoose &expr) = 0;
  virtual void visit(InternalSymbolTable::ExprImplies &expr) = 0;
};

} // namespace Internal

#endif
