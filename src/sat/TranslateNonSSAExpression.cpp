#include "sat/TranslateNonSSAExpression.h"

namespace Sat {

TranslateNonSSAExpression::TranslateNonSSAExpression() = default;

TranslateNonSSAExpression::~TranslateNonSSAExpression() = default;

void TranslateNonSSAExpression::visit(IST::ExprVar &expr) { result = variableNode(expr.symbol, expr.primed); }

} // namespace Sat
