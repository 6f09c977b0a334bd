/*
 * Values an expression as the set of truth values it can take, with CAN_FALSE and CAN_TRUE as bits
 * of one unsigned. Each operand is valued independently, then combine joins the sets by operator
 * kind. The source-aware evaluate prefers the written form SourceExpressions holds and otherwise
 * falls back to the internal walk.
 */
#include "support/ExpressionValues.h"

#include "support/SourceExpressions.h"

#include "ir/ExprResultWalk.h"

#include <stdexcept>
#include <vector>

namespace ExpressionValues {

typedef Internal::InternalSymbolTable IST;

unsigned combine(int kind, const std::vector<unsigned> &operands) {
  switch (kind) {
  case IST::AND:
  case IST::OR: {
    // AND: can be true iff all can; can be false iff one can.
    bool all = true, any = false;
    // For OR the roles swap: it can be true if any operand can, false only if all can; with no
    // operands AND gives CAN_TRUE and OR gives CAN_FALSE.
    const unsigned wanted = kind == IST::AND ? CAN_TRUE : CAN_FALSE;
    const unsigned other = kind == IST::AND ? CAN_FALSE : CAN_TRUE;
    for (unsigned value : operands) {
      all = all && (value & wanted);
      any = any || (value & other);
    }
    return (all ? wanted : 0) | (any ? other : 0);
  }
  case IST::NOT:
    return ((operands[0] & CAN_TRUE) ? CAN_FALSE : 0) | ((operands[0] & CAN_FALSE) ? CAN_TRUE : 0);
  case IST::EQ:
  case IST::NEQ:
  case IST::IMPLIES:
  case IST::SCHOOSE: {
    unsigned result = 0;
    // Each possible pair (a, b) adds its result; SCHOOSE gives TRUE when a is true, FALSE when
    // only b is, and either when neither is.
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        if (!(operands[0] & single(a)) || !(operands[1] & single(b)))
          continue;
        if (kind == IST::EQ)
          result |= single(a == b);
        else if (kind == IST::NEQ)
          result |= single(a != b);
        else if (kind == IST::IMPLIES)
          result |= single(!a || b);
        else
          result |= a ? CAN_TRUE : b ? CAN_FALSE : (CAN_TRUE | CAN_FALSE);
      }
    return result;
  }
  default:
    throw std::runtime_error("reference checker: unknown operator kind");
  }
}

unsigned evaluate(const IST::ExprBase &expr, Valuation pre, Valuation post) {
  switch (expr.kind) {
  case IST::NONDET:
    return CAN_FALSE | CAN_TRUE;
  case IST::CONST_TRUE:
    return CAN_TRUE;
  case IST::CONST_FALSE:
    return CAN_FALSE;
  case IST::VAR: {
    const auto &var = static_cast<const IST::ExprVar &>(expr);
    // Reads the bit at the symbol's variable index from post when primed, from pre otherwise.
    return single(bit(var.primed ? post : pre, var.symbol->getVariableIndex()));
  }
  default: {
    std::vector<const IST::ExprPtr *> operands;
    Internal::operandsOf(expr, operands);
    std::vector<unsigned> values;
    for (const IST::ExprPtr *operand : operands)
      values.push_back(evaluate(**operand, pre, post));
    return combine(expr.kind, values);
  }
  }
}

unsigned evaluate(const IST::ExprBase &expr, Valuation pre, Valuation post,
                  const TestSupport::SourceExpressions &source) {
  if (const TestSupport::SourceExpressions::Form *form = source.find(expr)) {
    return TestSupport::SourceExpressions::values(*form, [pre, post](const IST::Symbol *symbol, bool primed) {
      return bit(primed ? post : pre, symbol->getVariableIndex());
    });
  }
  return evaluate(expr, pre, post);
}

} // namespace ExpressionValues
