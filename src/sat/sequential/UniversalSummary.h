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

// Node kinds found only in stored summaries, never among a run's state
// formulas: a call kept as a reference to its callee's summary (`left` the
// callee summary's node, `right` the binding) and the binding of one call
// (`children` its inputs, globals first, then the arguments). Applying a
// summary expands them; a caller's summary stays as small as its own body.
constexpr int32_t SUMMARY_CALL = 11;
constexpr int32_t SUMMARY_BINDING = 12;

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
  // Height of the guard written out (calls expanded): the size test of the
  // forward execution.
  int32_t guardHeight = 0;
};

std::ostream &operator<<(std::ostream &os, const UniversalSummary &summary);

} // namespace Sequential
} // namespace Sat

#endif
