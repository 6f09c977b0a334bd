#ifndef VORN_SAT_COMPAREEXPRVISITOR_H
#define VORN_SAT_COMPAREEXPRVISITOR_H

#include "sat/TranslateNonSSAExpression.h"

namespace Sat {

// SAT comparisons of two conditions over free variables (current and primed
// values apart); every choice is a variable of its own. Create one per
// question.
class CompareExprVisitor : public TranslateNonSSAExpression {
public:
  CompareExprVisitor();
  ~CompareExprVisitor() override;

  // No values of the variables and choices make a and b differ.
  bool areEquivalent(const IST::ExprPtr &a, const IST::ExprPtr &b);
  // No values make a and b equal.
  bool areComplementary(const IST::ExprPtr &a, const IST::ExprPtr &b);

private:
  // True iff `difference` is unsatisfiable; constants answer without a solver.
  bool isUnsatisfiable(Formula_nodet *difference);
};

} // namespace Sat

#endif
