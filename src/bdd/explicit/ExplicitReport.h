#ifndef VORN_BDD_EXPLICIT_EXPLICITREPORT_H
#define VORN_BDD_EXPLICIT_EXPLICITREPORT_H

#include <iosfwd>
#include <string>

#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"
#include "support/Stopwatch.h"

namespace Bdd {
namespace Concurrent {

// The thread-local fixpoint diagnosis the engines share: layers without new
// thread states open a stable interval; a layer with new ones after a
// candidate or a stabilisation is an anomaly (final).
class FixpointTracker {
public:
  enum Status_t { NONE = 0, CANDIDATE = 1, STABILIZED = 2, ANOMALY = 3 };

  // closingSetsDepth: closing an interval moves the recorded depth to the
  // layer after it (the hybrid engines' rule).
  explicit FixpointTracker(bool closingSetsDepth = true) : closingSetsDepth(closingSetsDepth) {}

  void update(unsigned layer, bool noNewThreadStates);
  // "Stabilized at depth D", "Anomaly after depth D" or "Undecided", then
  // " @ " and the fixpoint time. stabilizedOffset is subtracted from the
  // stabilisation depth.
  std::ostream &printDiagnosis(std::ostream &os, int stabilizedOffset = 1);
  std::string modelType() const;

  Status_t status = NONE;
  int depth = 0;
  std::string intervals;
  Stopwatch watch;

private:
  bool closingSetsDepth;
  unsigned intervalStart = 0;
  unsigned intervalEnd = 0;
};

// The sizes behind the conceivable-state figures: the number of globals,
// the statements of the threads' function and its non-formal variables.
struct ProgramShape {
  unsigned globals = 0;
  unsigned statements = 0;
  unsigned locals = 0;
  // 2^G * (S * 2^L)^threads
  BigInt conceivableGlobalStates(unsigned threads) const;
  // S * 2^(G+L)
  BigInt conceivableThreadStates() const;
};

// The function every thread runs: the program's first one.
Internal::InternalSymbolTable::ASTFunction *threadFunction(const Internal::InternalSymbolTable &program);
ProgramShape programShape(const Internal::InternalSymbolTable &program);

} // namespace Concurrent
} // namespace Bdd

#endif
