// Expands nondeterministic choice by trying every value: each pass rebuilds
// the expression through the folding factories with every leaf fixed to
// TRUE or FALSE, counting through the values in binary; the result is the
// disjunction of the passes. Leaves are nodes: a shared node is one choice.
// Leaves are ordered by first occurrence, so the result never depends on
// addresses.
#include "ir/ExpandNondetVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

// The owning program is not consulted.
ExpandNondetVisitor::ExpandNondetVisitor(InternalSymbolTable *) {}

ExpandNondetVisitor::~ExpandNondetVisitor() = default;

IST::ExprPtr ExpandNondetVisitor::rebuild(IST::ExprBase &expr) {
    expr.accept(*this);
    return result;
}

IST::ExprPtr ExpandNondetVisitor::expand(const IST::ExprPtr &expr) {
    IST::ExprList passes;
    for (;;) {
        passes.push_back(rebuild(*expr));
        size_t digit = 0;
        for (; digit < choices.size(); ++digit) {
            if (!choices[digit].second) {
                choices[digit].second = true;
                break;
            }
            choices[digit].second = false;
        }
        if (digit == choices.size())
            break;
    }
    return IST::makeOr(passes);
}

void ExpandNondetVisitor::visit(IST::ExprNondet &expr) {
    auto found = choiceIndex.find(&expr);
    if (found == choiceIndex.end()) {
        choiceIndex.emplace(&expr, choices.size());
        choices.emplace_back(&expr, false);
        result = IST::constFalse();
        return;
    }
    result = choices[found->second].second ? IST::constTrue() : IST::constFalse();
}

void ExpandNondetVisitor::visit(IST::ExprConstTrue &) { result = IST::constTrue(); }

void ExpandNondetVisitor::visit(IST::ExprConstFalse &) { result = IST::constFalse(); }

void ExpandNondetVisitor::visit(IST::ExprAnd &expr) {
    IST::ExprList operands;
    operands.reserve(expr.operands.size());
    for (const auto &operand : expr.operands)
        operands.push_back(rebuild(*operand));
    result = IST::makeAnd(operands);
}

void ExpandNondetVisitor::visit(IST::ExprOr &expr) {
    IST::ExprList operands;
    operands.reserve(expr.operands.size());
    for (const auto &operand : expr.operands)
        operands.push_back(rebuild(*operand));
    result = IST::makeOr(operands);
}

void ExpandNondetVisitor::visit(IST::ExprNot &expr) { result = IST::negate(rebuild(*expr.operand)); }

void ExpandNondetVisitor::visit(IST::ExprEq &expr) {
    IST::ExprPtr left = rebuild(*expr.left);
    result = IST::makeEq(left, rebuild(*expr.right));
}

void ExpandNondetVisitor::visit(IST::ExprNeq &expr) {
    IST::ExprPtr left = rebuild(*expr.left);
    result = IST::makeNeq(left, rebuild(*expr.right));
}

void ExpandNondetVisitor::visit(IST::ExprVar &expr) { result = std::make_shared<IST::ExprVar>(expr.symbol, expr.primed); }

void ExpandNondetVisitor::visit(IST::ExprSchoose &expr) {
    IST::ExprPtr left = rebuild(*expr.left);
    result = IST::makeSchoose(left, rebuild(*expr.right));
}

void ExpandNondetVisitor::visit(IST::ExprImplies &expr) {
    IST::ExprPtr left = rebuild(*expr.left);
    result = IST::makeImplies(left, rebuild(*expr.right));
}

} // namespace Internal
