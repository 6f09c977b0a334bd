// Partial comparison for the control-flow optimisations: a = x & y against
// b = !(z1 & ... & zn). Tries each zi in order and stops at the first whose
// removal leaves a conjunction equivalent to x.
#include "sat/ComparePartialExprVisitor.h"

#include "support/Messenger.h"

#include <memory>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("ComparePartialExprVisitor");

ComparePartialExprVisitor::ComparePartialExprVisitor() = default;

ComparePartialExprVisitor::~ComparePartialExprVisitor() = default;

bool ComparePartialExprVisitor::comparePartial(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  if (!a || !b || a->kind != IST::AND || b->kind != IST::NOT)
    return false;
  const auto &first = static_cast<const IST::ExprAnd &>(*a);
  if (first.operands.size() != 2)
    return false;
  const IST::ExprPtr &negated = static_cast<const IST::ExprNot &>(*b).operand;
  if (!negated || negated->kind != IST::AND)
    return false;
  const IST::ExprList &parts = static_cast<const IST::ExprAnd &>(*negated).operands;
  if (parts.size() < 2)
    return false;
  const IST::ExprPtr &x = first.operands[0];
  for (size_t i = 0; i < parts.size(); ++i) {
    IST::ExprList rest;
    rest.reserve(parts.size() - 1);
    for (size_t j = 0; j < parts.size(); ++j)
      if (j != i)
        rest.push_back(parts[j]);
    const IST::ExprPtr others = std::make_shared<IST::ExprAnd>(std::move(rest));
    if (areEquivalent(x, others)) {
      commonPart = x;
      restOfFirst = first.operands[1];
      negatedRestOfSecond = IST::negate(parts[i]);
      return true;
    }
  }
  return false;
}

} // namespace Sat
