#ifndef VORN_SAT_CHECKNONDETVISITOR_H
#define VORN_SAT_CHECKNONDETVISITOR_H

#include "sat/TranslateNonSSAExpression.h"

namespace Sat {

// QBF checks of one condition: program variables universal, choices
// existential. Create one per question.
class CheckNondetVisitor : public TranslateNonSSAExpression {
public:
  CheckNondetVisitor();
  ~CheckNondetVisitor() override;

  // For every value of e's variables some choices make e true.
  bool canBeTrue(const IST::ExprPtr &e);
  // canBeTrue holds for e and for !e: both outcomes possible in every state.
  bool isNondet(const IST::ExprPtr &e);

private:
  // Decides the current result; passes on the QBF solver's exceptions.
  bool check();
};

} // namespace Sat

#endif
