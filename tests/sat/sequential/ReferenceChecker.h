#ifndef VORN_TESTS_SAT_SEQUENTIAL_REFERENCECHECKER_H
#define VORN_TESTS_SAT_SEQUENTIAL_REFERENCECHECKER_H

#include "frontend/CounterExample.h"
#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <memory>
#include <string>

// An explicit-state checker of sequential Boolean programs, written from the
// language's meaning: every valuation is enumerated; procedure summaries
// (entry valuation -> exit valuations) make recursion finite. Programs must
// have at most 64 variables per function (globals included) and few enough
// for enumeration.
class ReferenceChecker {
public:
  explicit ReferenceChecker(const Internal::InternalSymbolTable &program);

  // True when some execution reaches an assertion whose condition can be false.
  bool assertionCanFail();

  // Checks that `trace` (internal steps of `program`'s statements) is an
  // execution from an initial state to a failing assertion. Empty on success,
  // else the reason.
  std::string replay(const Internal::CounterExample::Trace &trace);

private:
  const Internal::InternalSymbolTable &program;
};

// Parses, checks and builds `path` (the process-wide parse program is reset).
std::shared_ptr<Internal::InternalSymbolTable> loadProgram(const std::string &path);

#endif
