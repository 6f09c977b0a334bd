#ifndef VORN_SAT_COMPAREPARTIALEXPRVISITOR_H
#define VORN_SAT_COMPAREPARTIALEXPRVISITOR_H

#include "sat/CompareExprVisitor.h"

namespace Sat {

// Finds a shared part of a two-operand conjunction and a negated conjunction.
class ComparePartialExprVisitor : public CompareExprVisitor {
public:
  ComparePartialExprVisitor();
  ~ComparePartialExprVisitor() override;

  // a must be x & y, b must be !(z1 & ... & zn) with n >= 2. True when x is
  // equivalent to the conjunction of all zj but one zi; then commonPart = x,
  // restOfFirst = y and negatedRestOfSecond = !zi (folded), so b is
  // equivalent to !x | !zi. On false the result fields are untouched.
  bool comparePartial(const IST::ExprPtr &a, const IST::ExprPtr &b);

  const IST::ExprPtr &getCommonPart() const { return commonPart; }
  const IST::ExprPtr &getRestOfFirst() const { return restOfFirst; }
  const IST::ExprPtr &getNegatedRestOfSecond() const { return negatedRestOfSecond; }

private:
  IST::ExprPtr commonPart;
  IST::ExprPtr restOfFirst;
  IST::ExprPtr negatedRestOfSecond;
};

} // namespace Sat

#endif
