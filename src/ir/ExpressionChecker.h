#ifndef VORN_IR_EXPRESSIONCHECKER_H
#define VORN_IR_EXPRESSIONCHECKER_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// The solver question the builder asks of the operands of an "and" or an
// "or": a later operand equivalent to an earlier one is dropped. The SAT
// layer above answers it (Sat::SatExpressionChecker), installed before a
// program is built; with none installed every operand is kept.
class ExpressionChecker {
public:
  virtual ~ExpressionChecker();

  // No values of the variables and choices make a and b differ.
  virtual bool areEquivalent(const InternalSymbolTable::ExprPtr &a, const InternalSymbolTable::ExprPtr &b) const = 0;

  // The process-wide checker the builder asks, null for none; not owned.
  static void install(const ExpressionChecker *checker);
  static const ExpressionChecker *installed();
};

} // namespace Internal

#endif
