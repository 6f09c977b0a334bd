// Nondeterminism collection: a refolded copy of an expression in which each
// `*` is a fresh node, with the list of those nodes.
#include "transform/CollectNondetVisitor.h"

#include <memory>
#include <utility>

namespace Internal {

typedef InternalSymbolTable IST;

CollectNondetVisitor::CollectNondetVisitor(void *) {}

CollectNondetVisitor::~CollectNondetVisitor() = default;

CollectNondetVisitor::Collection CollectNondetVisitor::collect(const IST::ExprPtr &source) {
    Collection collection;
    collection.expression = rebuild(source);
    collection.nondets.swap(nondets);
    return collection;
}

IST::ExprPtr CollectNondetVisitor::rebuild(const IST::ExprPtr &source) {
    source->accept(*this);
    return expression;
}

void CollectNondetVisitor::visit(IST::ExprNondet &) {
    expression = std::make_shared<IST::ExprNondet>();
    nondets.push_back(expression);
}

void CollectNondetVisitor::visit(IST::ExprConstTrue &) { expression = IST::constTrue(); }
void CollectNondetVisitor::visit(IST::ExprConstFalse &) { expression = IST::constFalse(); }

void CollectNondetVisitor::visit(IST::ExprAnd &expr) {
    IST::ExprList operands;
    for (const IST::ExprPtr &operand : expr.operands)
        operands.push_back(rebuild(operand));
    expression = IST::makeAnd(operands);
}

void CollectNondetVisitor::visit(IST::ExprOr &expr) {
    IST::ExprList operands;
    for (const IST::ExprPtr &operand : expr.operands)
        operands.push_back(rebuild(operand));
    expression = IST::makeOr(operands);
}

void CollectNondetVisitor::visit(IST::ExprNot &expr) { expression = IST::negate(rebuild(expr.operand)); }

void CollectNondetVisitor::visit(IST::ExprEq &expr) {
    IST::ExprPtr left = rebuild(expr.left);
    expression = IST::makeEq(left, rebuild(expr.right));
}

void CollectNondetVisitor::visit(IST::ExprNeq &expr) {
    IST::ExprPtr left = rebuild(expr.left);
    expression = IST::makeNeq(left, rebuild(expr.right));
}

void CollectNondetVisitor::visit(IST::ExprVar &expr) {
    expression = std::make_shared<IST::ExprVar>(expr.symbol, expr.primed);
}

void CollectNondetVisitor::visit(IST::ExprSchoose &expr) {
    IST::ExprPtr left = rebuild(expr.left);
    expression = IST::makeSchoose(left, rebuild(expr.right));
}

void CollectNondetVisitor::visit(IST::ExprImplies &expr) {
    IST::ExprPtr left = rebuild(expr.left);
    expression = IST::makeImplies(left, rebuild(expr.right));
}

} // namespace Internal
