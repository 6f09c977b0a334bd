#ifndef VORN_SAT_TRANSLATENONSSAEXPRESSION_H
#define VORN_SAT_TRANSLATENONSSAEXPRESSION_H

#include "sat/ExpressionTranslator.h"

namespace Sat {

// Translation that tells a variable's current and next-state (primed) value
// apart: each (symbol, primed) pair gets a fresh node of its own.
class TranslateNonSSAExpression : public ExpressionTranslator {
public:
  TranslateNonSSAExpression();
  ~TranslateNonSSAExpression() override;

  void visit(IST::ExprVar &expr) override;
  using ExpressionTranslator::visit;
};

} // namespace Sat

#endif
