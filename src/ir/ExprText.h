#ifndef VORN_IR_EXPRTEXT_H
#define VORN_IR_EXPRTEXT_H

#include "ir/InternalSymbolTable.h"

#include <functional>
#include <ostream>
#include <string>

namespace Internal {

// How one printer spells the connectives. Conjunctions and disjunctions are
// always "(" operands ")", negation "!" operand, schoose "schoose [a,b]".
struct ExprSyntax {
  const char *orSeparator;
  // ExprEq, ExprNeq and ExprImplies: open, left, separator, right, close.
  const char *equalOpen, *equalSeparator, *equalClose;
  const char *unequalSeparator;
  const char *impliesOpen, *impliesSeparator, *impliesClose;
  // Parenthesise an equality or inequality that is the operand of a
  // negation, equality or inequality, so that the text reads back the same.
  bool tightEqualityOperands;
  // A variable's name (without the prime).
  std::function<std::string(InternalSymbolTable::Symbol *)> nameOf;
};

// Writes `root` as infix text, without recursion: operator chains nest as
// deep as the input is long. A value built from a conditional expression
// whose condition is not a single variable or constant, ((c & a) | (!c & b))
// with c shared, is written "(c ? a : b)": written as a tree, every link of a
// chain of them would double the text.
void writeExpression(std::ostream &out, const InternalSymbolTable::ExprBase &root, const ExprSyntax &syntax);

} // namespace Internal

#endif
