// The inductive search, announcing each forward step as one more unrolling of
// every loop.
#include "sat/sequential/InductiveLoopModelChecker.h"

#include <iostream>

namespace Sat {
namespace Sequential {

InductiveLoopModelChecker::InductiveLoopModelChecker(SatSymbolTable *program) : InductiveModelChecker(program) {}

InductiveLoopModelChecker::~InductiveLoopModelChecker() = default;

void InductiveLoopModelChecker::printStepLine(uint32_t step, size_t queued) const {
  std::cout << "Unrolling all loops " << step + 1 << " times, queue size: " << queued << "\n";
}

} // namespace Sequential
} // namespace Sat
