#ifndef VORN_ANALYSIS_COMPUTERWSETVISITOR_H
#define VORN_ANALYSIS_COMPUTERWSETVISITOR_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Computes each statement's `read` and `write` sets (over the globals)
// straight from its expressions. A written set, or the read set of a
// condition, that meets the variables of the function's enforce clause takes
// all of them in.
class ComputeRwSetVisitor {
public:
  class ReadWriteVisitor;

  explicit ComputeRwSetVisitor(InternalSymbolTable &program);
  ComputeRwSetVisitor(const ComputeRwSetVisitor &) = delete;
  ComputeRwSetVisitor &operator=(const ComputeRwSetVisitor &) = delete;
  virtual ~ComputeRwSetVisitor();

  // Every function in list order.
  void run();

private:
  InternalSymbolTable &program;
};

} // namespace Internal

#endif
