#ifndef VORN_TESTS_SUPPORT_EXPRESSIONVALUES_H
#define VORN_TESTS_SUPPORT_EXPRESSIONVALUES_H

#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <vector>

namespace TestSupport {
class SourceExpressions;
}

// The set of values an expression can take under one valuation, for the
// explicit-state reference checkers: every `*` occurrence is an independent
// choice. Bit i of a valuation holds the variable of variable index i.
namespace ExpressionValues {

typedef uint64_t Valuation;

const unsigned CAN_FALSE = 1;
const unsigned CAN_TRUE = 2;

inline unsigned single(bool value) { return value ? CAN_TRUE : CAN_FALSE; }
inline bool bit(Valuation values, int index) { return (values >> index) & 1u; }

// The values of an operator node of `kind` (AND, OR, NOT, EQ, NEQ, IMPLIES,
// SCHOOSE) whose operands, each chosen on its own, take `operands`.
unsigned combine(int kind, const std::vector<unsigned> &operands);

// Unprimed variables read `pre`, primed ones `post`.
unsigned evaluate(const Internal::InternalSymbolTable::ExprBase &expr, Valuation pre, Valuation post);
// The same from the expression's source form when `source` has one.
unsigned evaluate(const Internal::InternalSymbolTable::ExprBase &expr, Valuation pre, Valuation post,
                  const TestSupport::SourceExpressions &source);

} // namespace ExpressionValues

#endif
