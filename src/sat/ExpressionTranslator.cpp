// Structural translation of internal expressions into formulas. Operands are
// translated left to right, so fresh-variable numbers follow the order in
// which variables and nondeterministic values are first met.
#include "sat/ExpressionTranslator.h"

namespace Sat {

ExpressionTranslator::ExpressionTranslator() = default;

ExpressionTranslator::~ExpressionTranslator() = default;

Formula_nodet *ExpressionTranslator::translate(IST::ExprBase &expr) {
  sharedOperands.clear();
  expr.accept(*this);
  sharedOperands.clear();
  return result;
}

Formula_nodet *ExpressionTranslator::translateOperand(const IST::ExprPtr &operand) {
  sharedOperands.visit(operand, *this, result);
  return result;
}

Formula_nodet *ExpressionTranslator::variableNode(IST::Symbol *symbol, bool primed) {
  const uintptr_t key = (reinterpret_cast<uintptr_t>(symbol) << 1) | (primed ? 1u : 0u);
  auto found = variableIndex.find(key);
  if (found != variableIndex.end())
    return variables[found->second].node;
  Formula_nodet *node = factory.newVariable();
  variableIndex.emplace(key, variables.size());
  variables.push_back({symbol, primed, node});
  return node;
}

void ExpressionTranslator::clearVariableMarks() {
  for (const VariableEntry &entry : variables)
    entry.node->visited = false;
}

void ExpressionTranslator::visit(IST::ExprNondet &) { result = factory.newVariable(); }

void ExpressionTranslator::visit(IST::ExprConstTrue &) { result = factory.getTrue(); }

void ExpressionTranslator::visit(IST::ExprConstFalse &) { result = factory.getFalse(); }

void ExpressionTranslator::visit(IST::ExprAnd &expr) {
  std::vector<Formula_nodet *> operands;
  operands.reserve(expr.operands.size());
  for (const IST::ExprPtr &operand : expr.operands)
    operands.push_back(translateOperand(operand));
  result = factory.mkAndList(operands);
}

void ExpressionTranslator::visit(IST::ExprOr &expr) {
  std::vector<Formula_nodet *> operands;
  operands.reserve(expr.operands.size());
  for (const IST::ExprPtr &operand : expr.operands)
    operands.push_back(translateOperand(operand));
  result = factory.mkOrList(operands);
}

void ExpressionTranslator::visit(IST::ExprNot &expr) { result = factory.mkNot(translateOperand(expr.operand)); }

void ExpressionTranslator::visit(IST::ExprEq &expr) {
  Formula_nodet *left = translateOperand(expr.left);
  Formula_nodet *right = translateOperand(expr.right);
  result = factory.mkEq(left, right);
}

void ExpressionTranslator::visit(IST::ExprNeq &expr) {
  Formula_nodet *left = translateOperand(expr.left);
  Formula_nodet *right = translateOperand(expr.right);
  result = factory.mkNeq(left, right);
}

void ExpressionTranslator::visit(IST::ExprSchoose &expr) {
  Formula_nodet *left = translateOperand(expr.left);
  Formula_nodet *right = translateOperand(expr.right);
  result = factory.mkSchoose(left, right);
}

void ExpressionTranslator::visit(IST::ExprImplies &expr) {
  Formula_nodet *left = translateOperand(expr.left);
  Formula_nodet *right = translateOperand(expr.right);
  result = factory.mkOr(factory.mkNot(left), right);
}

} // namespace Sat
