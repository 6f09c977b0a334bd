#ifndef VORN_ANALYSIS_ASSERTIONREACHABLEVISITOR_H
#define VORN_ANALYSIS_ASSERTIONREACHABLEVISITOR_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Which statements may reach an assertion, in two fixpoint phases over the
// block graphs: the first also computes which surely reach none (the dead
// flags) and sets each function's `assertionUse`; the second recomputes the
// live flags with calls summarised by those uses. Needs every function's
// block graph; prints its progress and, after the first phase, the program.
class AssertionReachableVisitor {
public:
  explicit AssertionReachableVisitor(InternalSymbolTable &program);
  AssertionReachableVisitor(const AssertionReachableVisitor &) = delete;
  AssertionReachableVisitor &operator=(const AssertionReachableVisitor &) = delete;
  virtual ~AssertionReachableVisitor();

  void run();

private:
  void clear();
  void phase1();
  void phase2();

  InternalSymbolTable &program;
};

} // namespace Internal

#endif
