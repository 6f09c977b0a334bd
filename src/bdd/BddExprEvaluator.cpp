// The connectives shared by the BDD expression evaluators.

#include "bdd/BddExprEvaluator.h"

namespace Bdd {

const BDD &BddExprEvaluator::evaluate(IST::ExprBase &expr) {
    sharedOperands.clear();
    expr.accept(*this);
    sharedOperands.clear();
    return result;
}

void BddExprEvaluator::evaluateOperand(const IST::ExprPtr &operand) { sharedOperands.visit(operand, *this, result); }

void BddExprEvaluator::visit(IST::ExprConstTrue &) { result = kernel->one(); }

void BddExprEvaluator::visit(IST::ExprConstFalse &) { result = kernel->zero(); }

void BddExprEvaluator::visit(IST::ExprAnd &expr) {
    BDD product = kernel->one();
    for (const IST::ExprPtr &operand : expr.operands) {
        evaluateOperand(operand);
        product &= result;
    }
    result = product;
}

void BddExprEvaluator::visit(IST::ExprOr &expr) {
    BDD sum = kernel->zero();
    for (const IST::ExprPtr &operand : expr.operands) {
        evaluateOperand(operand);
        sum |= result;
    }
    result = sum;
}

void BddExprEvaluator::visit(IST::ExprNot &expr) {
    evaluateOperand(expr.operand);
    result = !result;
}

void BddExprEvaluator::visit(IST::ExprEq &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = left.xnor(result);
}

void BddExprEvaluator::visit(IST::ExprNeq &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = left ^ result;
}

void BddExprEvaluator::visit(IST::ExprImplies &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = (!left) | result;
}

} // namespace Bdd
