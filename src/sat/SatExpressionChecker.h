#ifndef VORN_SAT_SATEXPRESSIONCHECKER_H
#define VORN_SAT_SATEXPRESSIONCHECKER_H

#include "ir/ExpressionChecker.h"

namespace Sat {

// Answers the builder's equivalence question with a fresh CompareExprVisitor
// per pair.
class SatExpressionChecker : public Internal::ExpressionChecker {
public:
  ~SatExpressionChecker() override;

  bool areEquivalent(const Internal::InternalSymbolTable::ExprPtr &a,
                     const Internal::InternalSymbolTable::ExprPtr &b) const override;

  // Installs one process-wide instance for the builder.
  static void install();
};

} // namespace Sat

#endif
