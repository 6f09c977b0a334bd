#ifndef VORN_SAT_SEQUENTIAL_UNIVERSALSUMMARY_H
#define VORN_SAT_SEQUENTIAL_UNIVERSALSUMMARY_H

#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

namespace Sat {

struct Formula_nodet;

namespace Sequential {

// The universal summary of a function. Its formulas are over inputs (variable
// node n: global n at the call for n < G, else parameter n - G) and the
// function's own choices (fresh inputs, renewed at every application).
struct UniversalSummary {
  typedef std::pair<const Internal::InternalSymbolTable::ASTBase *, Formula_nodet *> AssertionEntry;

  // When a call returns.
  Formula_nodet *guard = nullptr;
  // Per assert statement: when it is reached and its condition is false.
  std::vector<AssertionEntry> assertions;
  // Per global: its value at return; null when unchanged.
  std::vector<Formula_nodet *> globals;
  std::vector<Formula_nodet *> returnValues;
  uint32_t level = 0;
};

std::ostream &operator<<(std::ostream &os, const UniversalSummary &summary);

} // namespace Sequential
} // namespace Sat

#endif
