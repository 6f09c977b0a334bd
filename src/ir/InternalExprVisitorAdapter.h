#ifndef VORN_IR_INTERNALEXPRVISITORADAPTER_H
#define VORN_IR_INTERNALEXPRVISITORADAPTER_H

#include "ir/InternalExprVisitor.h"

namespace Internal {

// Default visits walk into the operands, depth first, left to right; leaves
// do nothing. Shared operands are visited once per occurrence.
class InternalExprVisitorAdapter : public InternalExprVisitor {
public:
    InternalExprVisitorAdapter() = default;
    ~InternalExprVisitorAdapter() override;
    void visit(InternalSymbolTable::ExprNondet &expr) override;
    void visit(InternalSymbolTable::ExprConstTrue &expr) override;
    void visit(InternalSymbolTable::ExprConstFalse &expr) override;
    void visit(InternalSymbolTable::ExprAnd &expr) override;
    void visit(InternalSymbolTable::ExprOr &expr) override;
    void visit(InternalSymbolTable::ExprNot &expr) override;
    void visit(InternalSymbolTable::ExprEq &expr) override;
    void visit(InternalSymbolTable::ExprNeq &expr) override;
    void visit(InternalSymbolTable::ExprVar &expr) override;
    void visit(InternalSymbolTable::ExprSchoose &expr) override;
    void visit(InternalSymbolTable::ExprImplies &expr) override;
};

} // namespace Internal

#endif
