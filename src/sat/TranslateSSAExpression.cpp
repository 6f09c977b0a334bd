#include "sat/TranslateSSAExpression.h"

namespace Sat {

TranslateSSAExpression::TranslateSSAExpression() = default;

TranslateSSAExpression::~TranslateSSAExpression() = default;

void TranslateSSAExpression::visit(IST::ExprVar &expr) {
  result = variableNode(expr.symbol, /*primed=*/false);
}

} // namespace Sat
