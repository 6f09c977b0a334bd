#ifndef VORN_TESTS_QBF_QBFSOLVERS_H
#define VORN_TESTS_QBF_QBFSOLVERS_H

// The two solvers that the differential tests and the QBF bench program put
// side by side on generated instances: the built-in one through its call
// interface, and DepQBF's library loaded at run time.

#include "qbf/QbfInstanceGenerator.h"

#include <cstddef>

namespace QbfTest {

// Feeds an instance through the call interface; returns the answer (10 or
// 20), or -1 on an error text. `peak` receives the peak of counted bytes.
int solveWithQelim(const QbfInstance &q, size_t *peak = nullptr);

// DepQBF's library, loaded at run time so that the build does not depend on it.
class Qdpll {
public:
  Qdpll();
  Qdpll(const Qdpll &) = delete;
  Qdpll &operator=(const Qdpll &) = delete;

  bool usable() const { return create && destroy && newScope && add && sat; }
  // Its answer, 10 or 20. Only when usable.
  int solve(const QbfInstance &q) const;

private:
  void *library;
  void *(*create)() = nullptr;
  void (*destroy)(void *) = nullptr;
  unsigned (*newScope)(void *, int) = nullptr;
  void (*add)(void *, int) = nullptr;
  int (*sat)(void *) = nullptr;
};

} // namespace QbfTest

#endif
