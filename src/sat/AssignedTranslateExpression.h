#ifndef VORN_SAT_ASSIGNEDTRANSLATEEXPRESSION_H
#define VORN_SAT_ASSIGNEDTRANSLATEEXPRESSION_H

#include "sat/TranslateSSAExpression.h"

#include <unordered_map>

namespace Sat {

// SSA translation with symbols bound to formulas already translated: a bound
// symbol translates to its formula itself. Also decides validity on the
// built-in QBF solver.
class AssignedTranslateExpression : public TranslateSSAExpression {
public:
  AssignedTranslateExpression();
  ~AssignedTranslateExpression() override;

  void visit(IST::ExprVar &expr) override;
  using TranslateSSAExpression::visit;

  // Binds `symbol` to the current result; the first binding stays.
  void assign(IST::Symbol *symbol);
  // True iff for every value of the expression's program variables some
  // value of its nondeterministic choices makes it true. Passes on the QBF
  // solver's exceptions.
  bool isValid(IST::ExprBase &expr);
  bool isValid(const IST::ExprPtr &expr) { return isValid(*expr); }

private:
  std::unordered_map<const IST::Symbol *, Formula_nodet *> assigned;
};

} // namespace Sat

#endif
