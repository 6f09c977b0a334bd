// Structural translation of internal expressions into formulas. Operands are
// translated left to right, so fresh-variable numbers follow the order in
// which variables and nondeterministic values are first met.
#include "sat/ExpressionTranslator.h"

namespace Sat {

ExpressionTranslator::ExpressionTranslator() = default;

ExpressionTranslator::~ExpressionTranslator() = default;

// The walk drives the visits and hands back the root's formula; `result` ends up holding it too,
// so getResult matches the value returned here.
Formula_nodet *ExpressionTranslator::translate(IST::ExprBase &expr) { return walk.run(expr, *this, result); }

Formula_nodet *ExpressionTranslator::variableNode(IST::Symbol *symbol, bool primed) {
  // The key packs the symbol address with the primed flag in bit 0, so each symbol has two
  // separate entries: a symbol at address 0x1000 gives key 0x2000 for its current value and 0x2001
  // for its primed one.
  const uintptr_t key = (reinterpret_cast<uintptr_t>(symbol) << 1) | (primed ? 1u : 0u);
  auto found = variableIndex.find(key);
  if (found != variableIndex.end())
    return variables[found->second].node;
  // On first use a fresh factory variable is made and recorded in first-encounter order, so
  // getVariables lists each (symbol, primed) pair once.
  Formula_nodet *node = factory.newVariable();
  variableIndex.emplace(key, variables.size());
  variables.push_back({symbol, primed, node});
  return node;
}

void ExpressionTranslator::clearVariableMarks() {
  // Only the variable nodes recorded here are reset, not the formulas built over them.
  for (const VariableEntry &entry : variables)
    entry.node->visited = false;
}

// Each nondeterministic value gets a new variable, so two occurrences are independent choices.
void ExpressionTranslator::visit(IST::ExprNondet &) { result = factory.newVariable(); }

void ExpressionTranslator::visit(IST::ExprConstTrue &) { result = factory.getTrue(); }

void ExpressionTranslator::visit(IST::ExprConstFalse &) { result = factory.getFalse(); }

void ExpressionTranslator::visit(IST::ExprAnd &expr) {
  result = factory.mkAndList(walk.operands(expr.operands.size()));
}

void ExpressionTranslator::visit(IST::ExprOr &expr) { result = factory.mkOrList(walk.operands(expr.operands.size())); }

void ExpressionTranslator::visit(IST::ExprNot &) { result = factory.mkNot(walk.operand(0)); }

void ExpressionTranslator::visit(IST::ExprEq &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = factory.mkEq(left, right);
}

void ExpressionTranslator::visit(IST::ExprNeq &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = factory.mkNeq(left, right);
}

void ExpressionTranslator::visit(IST::ExprSchoose &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = factory.mkSchoose(left, right);
}

void ExpressionTranslator::visit(IST::ExprImplies &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  // a implies b is built as !a | b.
  result = factory.mkOr(factory.mkNot(left), right);
}

} // namespace Sat
