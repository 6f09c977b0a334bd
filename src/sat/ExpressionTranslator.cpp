// Structural translation of internal expressions into formulas. Operands are
// translated left to right, so fresh-variable numbers follow the order in
// which variables and nondeterministic values are first met.
#include "sat/ExpressionTranslator.h"

#include <algorithm>
#include <utility>

namespace Sat {

ExpressionTranslator::ExpressionTranslator() = default;

ExpressionTranslator::~ExpressionTranslator() = default;

Formula_nodet *ExpressionTranslator::translate(IST::ExprBase &expr) {
  expr.accept(*this);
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
    operands.push_back(translate(*operand));
  result = factory.mkAndList(operands);
}

void ExpressionTranslator::visit(IST::ExprOr &expr) {
  std::vector<Formula_nodet *> operands;
  operands.reserve(expr.operands.size());
  for (const IST::ExprPtr &operand : expr.operands)
    operands.push_back(translate(*operand));
  result = factory.mkOrList(operands);
}

void ExpressionTranslator::visit(IST::ExprNot &expr) { result = factory.mkNot(translate(*expr.operand)); }

void ExpressionTranslator::visit(IST::ExprEq &expr) {
  Formula_nodet *left = translate(*expr.left);
  Formula_nodet *right = translate(*expr.right);
  result = factory.mkEq(left, right);
}

void ExpressionTranslator::visit(IST::ExprNeq &expr) {
  Formula_nodet *left = translate(*expr.left);
  Formula_nodet *right = translate(*expr.right);
  result = factory.mkNeq(left, right);
}

void ExpressionTranslator::visit(IST::ExprSchoose &expr) {
  Formula_nodet *left = translate(*expr.left);
  Formula_nodet *right = translate(*expr.right);
  result = factory.mkSchoose(left, right);
}

void ExpressionTranslator::visit(IST::ExprImplies &expr) {
  Formula_nodet *left = translate(*expr.left);
  Formula_nodet *right = translate(*expr.right);
  result = factory.mkOr(factory.mkNot(left), right);
}

uint64_t ExpressionTranslator::sampleValues(const Formula_nodet *root, bool &dependsOnChoice) const {
  std::unordered_map<const Formula_nodet *, uint64_t> values;
  std::vector<std::pair<const Formula_nodet *, bool>> pending{{root, false}};
  while (!pending.empty()) {
    const Formula_nodet *node = pending.back().first;
    const bool expanded = pending.back().second;
    pending.pop_back();
    if (!expanded && values.count(node))
      continue;
    if (node->isLeaf()) {
      uint64_t pattern = 0;
      if (node->isTrue()) {
        pattern = ~uint64_t(0);
      } else if (!node->isFalse()) {
        if (node->kind == Formula_nodet::FRESH &&
            std::none_of(variables.begin(), variables.end(),
                         [node](const VariableEntry &entry) { return entry.node == node; }))
          dependsOnChoice = true;
        // splitmix64 of (kind, index)
        pattern = (uint64_t(node->kind) << 32 | node->index) + 0x9e3779b97f4a7c15u;
        pattern = (pattern ^ (pattern >> 30)) * 0xbf58476d1ce4e5b9u;
        pattern = (pattern ^ (pattern >> 27)) * 0x94d049bb133111ebu;
        pattern ^= pattern >> 31;
      }
      values[node] = pattern;
      continue;
    }
    if (!expanded) {
      pending.emplace_back(node, true);
      for (size_t i = 0; const Formula_nodet *operand = node->operand(i); ++i)
        if (!values.count(operand))
          pending.emplace_back(operand, false);
      continue;
    }
    uint64_t value = 0;
    switch (node->kind) {
    case Formula_nodet::AND:
      value = ~uint64_t(0);
      for (const Formula_nodet *child : node->children)
        value &= values[child];
      break;
    case Formula_nodet::OR:
      for (const Formula_nodet *child : node->children)
        value |= values[child];
      break;
    case Formula_nodet::NOT:
      value = ~values[node->left];
      break;
    case Formula_nodet::EQ:
      value = ~(values[node->left] ^ values[node->right]);
      break;
    case Formula_nodet::NEQ:
      value = values[node->left] ^ values[node->right];
      break;
    default:
      break;
    }
    values[node] = value;
  }
  return values[root];
}

} // namespace Sat
