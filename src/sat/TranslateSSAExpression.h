#ifndef VORN_SAT_TRANSLATESSAEXPRESSION_H
#define VORN_SAT_TRANSLATESSAEXPRESSION_H

#include "sat/ExpressionTranslator.h"

namespace Sat {

// Translation where a symbol is a variable's identity (SSA form): the primed
// and unprimed occurrences of one symbol give the same fresh node.
class TranslateSSAExpression : public ExpressionTranslator {
public:
  TranslateSSAExpression();
  ~TranslateSSAExpression() override;

  void visit(IST::ExprVar &expr) override;
  using ExpressionTranslator::visit;
};

} // namespace Sat

#endif
