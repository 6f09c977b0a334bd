#ifndef VORN_SAT_SEQUENTIAL_INDUCTIVELOOPMODELCHECKER_H
#define VORN_SAT_SEQUENTIAL_INDUCTIVELOOPMODELCHECKER_H

#include "sat/sequential/InductiveModelChecker.h"

namespace Sat {
namespace Sequential {

// The inductive engine with its forward steps counted as loop unrollings,
// from 1. No option selects it.
class InductiveLoopModelChecker : public InductiveModelChecker {
public:
  explicit InductiveLoopModelChecker(SatSymbolTable *program);
  ~InductiveLoopModelChecker() override;

protected:
  void printStepLine(uint32_t step, size_t queued) const override;
};

} // namespace Sequential
} // namespace Sat

#endif
