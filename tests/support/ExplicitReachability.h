#ifndef VORN_TESTS_SUPPORT_EXPLICITREACHABILITY_H
#define VORN_TESTS_SUPPORT_EXPLICITREACHABILITY_H

#include <cstdint>
#include <vector>

#include "ir/InternalSymbolTable.h"

namespace TestSupport {

// Explicit reachability of N identical threads that all run one function of
// an internal program (its first one) from its first statement, with
// the semantics of the explicit-thread BDD engines: calls are not followed
// (the thread stops there), a return ends the thread, atomic sections let
// only their holder move, an assertion that can fail is recorded and the
// run goes on. Up to 64 variable bits in all.
// Named apart from ExplicitThreads' ExplicitState: both live in TestSupport.
struct ReachableState {
  std::vector<int> pcs; // statement position per thread, -1 when ended
  int holder = -1;      // thread inside an atomic section, or -1
  uint64_t globals = 0;
  std::vector<uint64_t> locals; // per thread, bit i = the function's symbol i
  bool operator<(const ReachableState &other) const;
};

struct ReachabilityResult {
  bool assertionFails = false;
  // Distinct (program counters, atomic holder, globals, every thread's locals).
  uint64_t globalStates = 0;
  // Distinct (pc, globals, locals) of any thread, ended threads included.
  uint64_t threadStates = 0;
};

// initZero: every variable starts FALSE; otherwise every valuation is initial.
ReachabilityResult exploreThreads(const Internal::InternalSymbolTable &program, unsigned threads, bool initZero);

// Successors of one state when `thread` moves; sets *assertionFails when the
// thread is at an assertion that fails in the state.
std::vector<ReachableState> stepThread(const Internal::InternalSymbolTable &program, const ReachableState &state,
                                       unsigned thread, bool *assertionFails);

} // namespace TestSupport

#endif
