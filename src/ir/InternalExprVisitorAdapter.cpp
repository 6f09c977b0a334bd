/*
 * Default visits for the adapter: leaves do nothing, and each operator node queues its operands
 * and calls descend. Only the outermost descend loops, calling accept on each popped operand;
 * visits reached from inside that loop only queue and return, so stack depth does not grow with
 * nesting.
 */
#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

typedef InternalSymbolTable IST;

InternalExprVisitorAdapter::~InternalExprVisitorAdapter() = default;

void InternalExprVisitorAdapter::visit(IST::ExprNondet &) {}
void InternalExprVisitorAdapter::visit(IST::ExprConstTrue &) {}
void InternalExprVisitorAdapter::visit(IST::ExprConstFalse &) {}
void InternalExprVisitorAdapter::visit(IST::ExprVar &) {}

// visitedShared is cleared only here, at the start of an outermost walk, so sharing is tracked per
// root.
void InternalExprVisitorAdapter::descend() {
  if (walking)
    return;
  walking = true;
  visitedShared.clear();
  // Resets the flag and drops leftovers even when accept throws, so the next walk is not taken for
  // a nested one.
  struct WalkEnd {
    InternalExprVisitorAdapter &adapter;
    ~WalkEnd() {
      adapter.walking = false;
      adapter.pendingOperands.clear();
    }
  } walkEnd{*this};
  while (!pendingOperands.empty()) {
    auto [operand, shared] = pendingOperands.back();
    pendingOperands.pop_back();
    if (shared && !visitedShared.insert(operand).second)
      continue;
    operand->accept(*this);
  }
}

void InternalExprVisitorAdapter::visit(IST::ExprAnd &expr) {
  // Reverse order: for And(a, b, c) the stack gets c, b, a, and a pops first.
  for (size_t i = expr.operands.size(); i-- > 0;)
    queue(expr.operands[i]);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprOr &expr) {
  for (size_t i = expr.operands.size(); i-- > 0;)
    queue(expr.operands[i]);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprNot &expr) {
  queue(expr.operand);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprEq &expr) {
  queue(expr.right);
  queue(expr.left);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprNeq &expr) {
  queue(expr.right);
  queue(expr.left);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprSchoose &expr) {
  queue(expr.right);
  queue(expr.left);
  descend();
}

void InternalExprVisitorAdapter::visit(IST::ExprImplies &expr) {
  queue(expr.right);
  queue(expr.left);
  descend();
}

} // namespace Internal
