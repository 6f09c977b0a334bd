#ifndef VORN_TESTS_SUPPORT_THREADCOUNTREFERENCE_H
#define VORN_TESTS_SUPPORT_THREADCOUNTREFERENCE_H

#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <memory>

// An explicit reference for programs run by identical threads, written from
// the language's meaning: every thread runs the first function from its first
// statement (a return or end_thread ends it, a call or dead statement blocks
// it), `start_thread goto L` adds a thread at L with a copy of its creator's
// locals, and inside an atomic section only the thread that moved last may
// move (after a start, still the starting thread). A configuration is the globals'
// valuation, the atomic holder's statement and locals, and the number of
// threads per (statement, locals valuation).
//
// An assertion fails when an enabled thread stands at it with a valuation
// that falsifies it. That set of configurations is upward closed in the
// thread counts, so whether it is reachable is a coverability question,
// answered by a Karp-Miller graph over the counts (a vector addition system
// with the globals and the holder as control states, built from the
// statements' effects): a count that strictly grows an ancestor with the
// same control state becomes omega, and a node covered by one kept before
// is not kept (nodes once kept are never removed, so every kept node is
// expanded: the graph covers every reachable configuration). Exact for any number of initial threads, finite or
// unbounded, with thread creation.
//
// Limits: globals plus locals of the first function at most 12 variables.
class ThreadCountReference {
public:
  // Initial configurations: every thread at the first statement; globals
  // and each thread's locals free, or all false with `initZero`.
  ThreadCountReference(const Internal::InternalSymbolTable &program, bool initZero);
  ~ThreadCountReference();
  ThreadCountReference(const ThreadCountReference &) = delete;
  ThreadCountReference &operator=(const ThreadCountReference &) = delete;

  // Whether an assertion can fail with `threads` initial threads; 0 stands
  // for any number of them.
  bool assertionCanFail(unsigned threads);

private:
  struct Model;
  std::unique_ptr<Model> model;
};

#endif
