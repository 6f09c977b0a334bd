#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

typedef InternalSymbolTable IST;

InternalExprVisitorAdapter::~InternalExprVisitorAdapter() = default;

void InternalExprVisitorAdapter::visit(IST::ExprNondet &) {}
void InternalExprVisitorAdapter::visit(IST::ExprConstTrue &) {}
void InternalExprVisitorAdapter::visit(IST::ExprConstFalse &) {}
void InternalExprVisitorAdapter::visit(IST::ExprVar &) {}

void InternalExprVisitorAdapter::visit(IST::ExprAnd &expr) {
    for (const auto &operand : expr.operands)
        operand->accept(*this);
}

void InternalExprVisitorAdapter::visit(IST::ExprOr &expr) {
    for (const auto &operand : expr.operands)
        operand->accept(*this);
}

void InternalExprVisitorAdapter::visit(IST::ExprNot &expr) { expr.operand->accept(*this); }

void InternalExprVisitorAdapter::visit(IST::ExprEq &expr) {
    expr.left->accept(*this);
    expr.right->accept(*this);
}

void InternalExprVisitorAdapter::visit(IST::ExprNeq &expr) {
    expr.left->accept(*this);
    expr.right->accept(*this);
}

void InternalExprVisitorAdapter::visit(IST::ExprSchoose &expr) {
    expr.left->accept(*this);
    expr.right->accept(*this);
}

void InternalExprVisitorAdapter::visit(IST::ExprImplies &expr) {
    expr.left->accept(*this);
    expr.right->accept(*this);
}

} // namespace Internal
