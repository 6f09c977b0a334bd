// The connectives shared by the BDD expression evaluators.

#include "bdd/BddExprEvaluator.h"

namespace Bdd {

// The walk passes this evaluator over the expression and leaves each node's value in `result`;
// operandValue reads the operands' values from the same walk, so the connectives below are only
// valid while `evaluate` runs.
const BDD &BddExprEvaluator::evaluate(IST::ExprBase &expr) { return walk.run(expr, *this, result); }

const BDD &BddExprEvaluator::operandValue(size_t index) const { return walk.operand(index); }

void BddExprEvaluator::visit(IST::ExprConstTrue &) { result = kernel->one(); }

void BddExprEvaluator::visit(IST::ExprConstFalse &) { result = kernel->zero(); }

void BddExprEvaluator::visit(IST::ExprAnd &expr) {
  // Starting from TRUE, the neutral element of AND, makes an And with no operands evaluate to
  // TRUE; operands a, b give TRUE & a & b.
  BDD product = kernel->one();
  for (size_t i = 0; i < expr.operands.size(); ++i)
    product &= operandValue(i);
  result = product;
}

void BddExprEvaluator::visit(IST::ExprOr &expr) {
  // Starting from FALSE makes an Or with no operands evaluate to FALSE.
  BDD sum = kernel->zero();
  for (size_t i = 0; i < expr.operands.size(); ++i)
    sum |= operandValue(i);
  result = sum;
}

void BddExprEvaluator::visit(IST::ExprNot &) { result = !operandValue(0); }

// XNOR is TRUE exactly where both operands take the same value.
void BddExprEvaluator::visit(IST::ExprEq &) { result = operandValue(0).xnor(operandValue(1)); }

void BddExprEvaluator::visit(IST::ExprNeq &) { result = operandValue(0) ^ operandValue(1); }

// The implication is FALSE only where operand 0 holds and operand 1 does not.
void BddExprEvaluator::visit(IST::ExprImplies &) { result = (!operandValue(0)) | operandValue(1); }

} // namespace Bdd
