// Rebuilding of expressions through the factories, shared by the passes that
// copy an expression with its leaves replaced.
#include "ir/ExprRebuildVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

ExprRebuildVisitor::~ExprRebuildVisitor() = default;

// The walk writes every visit's result into `rebuilt`. Resetting it afterwards drops the visitor's
// own reference to the root's copy, so the next rebuild starts from an empty slot.
IST::ExprPtr ExprRebuildVisitor::rebuild(IST::ExprBase &expr) {
  IST::ExprPtr copy = walk.run(expr, *this, rebuilt);
  rebuilt.reset();
  return copy;
}

void ExprRebuildVisitor::visit(IST::ExprConstTrue &) { rebuilt = IST::constTrue(); }

void ExprRebuildVisitor::visit(IST::ExprConstFalse &) { rebuilt = IST::constFalse(); }

// The factories receive the operands' rebuilt results in order and may fold them, so the copy need
// not keep the original's shape.
void ExprRebuildVisitor::visit(IST::ExprAnd &expr) { rebuilt = IST::makeAnd(walk.operands(expr.operands.size())); }

void ExprRebuildVisitor::visit(IST::ExprOr &expr) { rebuilt = IST::makeOr(walk.operands(expr.operands.size())); }

// Negation reads only operand 0, the single child's result.
void ExprRebuildVisitor::visit(IST::ExprNot &) { rebuilt = IST::negate(walk.operand(0)); }

void ExprRebuildVisitor::visit(IST::ExprEq &) { rebuilt = IST::makeEq(walk.operand(0), walk.operand(1)); }

void ExprRebuildVisitor::visit(IST::ExprNeq &) { rebuilt = IST::makeNeq(walk.operand(0), walk.operand(1)); }

void ExprRebuildVisitor::visit(IST::ExprSchoose &) { rebuilt = IST::makeSchoose(walk.operand(0), walk.operand(1)); }

void ExprRebuildVisitor::visit(IST::ExprImplies &) { rebuilt = IST::makeImplies(walk.operand(0), walk.operand(1)); }

} // namespace Internal
