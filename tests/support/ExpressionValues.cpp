#include "support/ExpressionValues.h"

#include "support/SourceExpressions.h"

#include <stdexcept>

namespace ExpressionValues {

typedef Internal::InternalSymbolTable IST;

unsigned evaluate(const IST::ExprBase &expr, Valuation pre, Valuation post) {
  switch (expr.kind) {
  case IST::NONDET:
    return CAN_FALSE | CAN_TRUE;
  case IST::CONST_TRUE:
    return CAN_TRUE;
  case IST::CONST_FALSE:
    return CAN_FALSE;
  case IST::AND:
  case IST::OR: {
    const auto &operands = expr.kind == IST::AND ? static_cast<const IST::ExprAnd &>(expr).operands
                                                 : static_cast<const IST::ExprOr &>(expr).operands;
    // AND: can be true iff all can; can be false iff one can.
    bool all = true, any = false;
    const unsigned wanted = expr.kind == IST::AND ? CAN_TRUE : CAN_FALSE;
    const unsigned other = expr.kind == IST::AND ? CAN_FALSE : CAN_TRUE;
    for (const auto &operand : operands) {
      const unsigned value = evaluate(*operand, pre, post);
      all = all && (value & wanted);
      any = any || (value & other);
    }
    return (all ? wanted : 0) | (any ? other : 0);
  }
  case IST::NOT: {
    const unsigned value = evaluate(*static_cast<const IST::ExprNot &>(expr).operand, pre, post);
    return ((value & CAN_TRUE) ? CAN_FALSE : 0) | ((value & CAN_FALSE) ? CAN_TRUE : 0);
  }
  case IST::EQ:
  case IST::NEQ:
  case IST::IMPLIES:
  case IST::SCHOOSE: {
    const IST::ExprBase *leftExpr = nullptr, *rightExpr = nullptr;
    if (expr.kind == IST::EQ) {
      leftExpr = static_cast<const IST::ExprEq &>(expr).left.get();
      rightExpr = static_cast<const IST::ExprEq &>(expr).right.get();
    } else if (expr.kind == IST::NEQ) {
      leftExpr = static_cast<const IST::ExprNeq &>(expr).left.get();
      rightExpr = static_cast<const IST::ExprNeq &>(expr).right.get();
    } else if (expr.kind == IST::IMPLIES) {
      leftExpr = static_cast<const IST::ExprImplies &>(expr).left.get();
      rightExpr = static_cast<const IST::ExprImplies &>(expr).right.get();
    } else {
      leftExpr = static_cast<const IST::ExprSchoose &>(expr).left.get();
      rightExpr = static_cast<const IST::ExprSchoose &>(expr).right.get();
    }
    const unsigned left = evaluate(*leftExpr, pre, post);
    const unsigned right = evaluate(*rightExpr, pre, post);
    unsigned result = 0;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        if (!(left & single(a)) || !(right & single(b)))
          continue;
        if (expr.kind == IST::EQ)
          result |= single(a == b);
        else if (expr.kind == IST::NEQ)
          result |= single(a != b);
        else if (expr.kind == IST::IMPLIES)
          result |= single(!a || b);
        else
          result |= a ? CAN_TRUE : b ? CAN_FALSE : (CAN_TRUE | CAN_FALSE);
      }
    return result;
  }
  case IST::VAR: {
    const auto &var = static_cast<const IST::ExprVar &>(expr);
    return single(bit(var.primed ? post : pre, var.symbol->getVariableIndex()));
  }
  default:
    throw std::runtime_error("reference checker: unknown expression kind");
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
