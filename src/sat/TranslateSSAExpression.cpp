/*
 * Translates every variable occurrence with the primed flag forced to false, so primed and
 * unprimed uses of one symbol share one node.
 */
#include "sat/TranslateSSAExpression.h"

#include "support/Messenger.h"

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("TranslateSSAExpression");

TranslateSSAExpression::TranslateSSAExpression() = default;

TranslateSSAExpression::~TranslateSSAExpression() = default;

void TranslateSSAExpression::visit(IST::ExprVar &expr) { result = variableNode(expr.symbol, /*primed=*/false); }

} // namespace Sat
