/*
 * Makes the internal layer's equivalence check use the SAT side's expression comparison; install
 * registers one static instance.
 */
#include "sat/SatExpressionChecker.h"

#include "sat/CompareExprVisitor.h"

namespace Sat {

SatExpressionChecker::~SatExpressionChecker() = default;

bool SatExpressionChecker::areEquivalent(const Internal::InternalSymbolTable::ExprPtr &a,
                                         const Internal::InternalSymbolTable::ExprPtr &b) const {
  CompareExprVisitor checker;
  return checker.areEquivalent(a, b);
}

void SatExpressionChecker::install() {
  // Constructed on the first call and kept until exit, so the registered pointer stays valid.
  static const SatExpressionChecker checker;
  Internal::ExpressionChecker::install(&checker);
}

} // namespace Sat
