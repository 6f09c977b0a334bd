#ifndef VORN_TESTS_SAT_CONCURRENT_CONCURRENTHARNESS_H
#define VORN_TESTS_SAT_CONCURRENT_CONCURRENTHARNESS_H

#include "ReferenceChecker.h"

#include <string>
#include <vector>

struct ConcurrentResult {
  enum Outcome { SUCCESSFUL, FAILED, THREAD_MAX, OTHER_ERROR };
  Outcome outcome = SUCCESSFUL;
  std::string error;
  // Empty when the trace replays (or there is none); else the reason.
  std::string replayProblem;
  std::string output;
};

namespace Internal {
class InternalSymbolTable;
}

// Numbers the statements of a parsed program and runs the analyses the SAT
// builder reads, without optimising.
void prepareUnoptimised(Internal::InternalSymbolTable &program);

// Runs the concurrent engine (Cartesian with --por car) on `path` as the
// runner prepares it, with the options set last. With `replay`, a failing
// verdict's trace is replayed by the reference checker.
ConcurrentResult runConcurrentEngine(const std::string &path, bool replay);

// The reference verdict under the current options' thread settings.
// `explored` receives the number of states the reference explored.
ConcurrentReferenceChecker::Verdict concurrentReferenceVerdict(const std::string &path, unsigned maxThreads,
                                                               size_t *explored = nullptr);

// Whether some run of `path` (assertions not stopping it) reaches a thread
// start past `maxThreads`. The engine searches step by step over the
// optimised program, so where the bound is reachable it may meet it before a
// failing assertion that the reference finds first.
bool concurrentThreadBoundReachable(const std::string &path, unsigned maxThreads);

#endif
