/*
 * Translates each variable occurrence to the node for its symbol paired with its own primed flag,
 * so current and next-state reads become separate variables.
 */
#include "sat/TranslateNonSSAExpression.h"

#include "support/Messenger.h"

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("TranslateNonSSAExpression");

TranslateNonSSAExpression::TranslateNonSSAExpression() = default;

TranslateNonSSAExpression::~TranslateNonSSAExpression() = default;

void TranslateNonSSAExpression::visit(IST::ExprVar &expr) { result = variableNode(expr.symbol, expr.primed); }

} // namespace Sat
