#ifndef VORN_TESTS_SAT_SEQUENTIAL_REFERENCECHECKER_H
#define VORN_TESTS_SAT_SEQUENTIAL_REFERENCECHECKER_H

#include "ir/CounterExample.h"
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

// An explicit-state checker of Boolean programs with threads: every
// interleaving of every valuation, with atomic sections, thread starts of a
// function (fresh locals, a first frame without caller) or of a label (a copy
// of the starter's stack), thread ends, N copies of main. The starter of a
// thread continues under a new number at the end; the started thread takes
// its number. Only the initial state of --init-zero runs is all-false.
class ConcurrentReferenceChecker {
public:
  enum Verdict { SUCCESSFUL, FAILED, BOUND_HIT };

  struct Settings {
    unsigned copies = 1;      // instances of main
    unsigned maxThreads = 10; // a start with more threads hits the bound; 0: none
    bool initZero = false;
    bool noAssertion = false;
    unsigned maxStack = 8;       // call depth per thread
    unsigned maxStates = 400000; // explored states
  };

  ConcurrentReferenceChecker(const Internal::InternalSymbolTable &program, const Settings &settings);

  Verdict check();
  // Distinct states the last check explored.
  size_t exploredStates() const { return explored; }
  // Whether the last check stopped at a thread start past the thread bound.
  bool threadBoundHit() const { return threadBound; }

  // Checks that `trace` (internal steps: per thread its location and the
  // locals of its current frame, the globals) is an interleaving from an
  // initial state whose last step passes a failing assertion. Locations may
  // lie behind statements without effect. Empty on success, else the reason.
  std::string replay(const Internal::CounterExample::Trace &trace);

private:
  const Internal::InternalSymbolTable &program;
  Settings settings;
  size_t explored = 0;
  bool threadBound = false;
};

// Parses, checks and builds `path` (the process-wide parse program is reset).
std::shared_ptr<Internal::InternalSymbolTable> loadProgram(const std::string &path);

#endif
