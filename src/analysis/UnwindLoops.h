#ifndef VORN_ANALYSIS_UNWINDLOOPS_H
#define VORN_ANALYSIS_UNWINDLOOPS_H

#include <utility>
#include <vector>

#include "analysis/Loops.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Unrolls one natural loop of a function k times: k copies of the loop's
// statements are appended to the function (and blocks to its graph), the
// loop continues in copy k-1, copy i in copy i-1, and copy 0's back edges
// jump to themselves. With k = 0 the loop's back edges become self-jumps.
// Back and forward edges are told apart by statement numbers (depth
// numbering): a back edge goes to an equal or smaller number. A back edge to
// a head outside the loop is left as it is in the copies.
class UnwindLoops {
public:
  typedef InternalSymbolTable::ASTBase Statement;
  // For every loop statement, in increasing block number: its instances in
  // execution order (the statement, then copy k-1, ..., copy 0).
  typedef std::vector<std::pair<Statement *, std::vector<Statement *>>> Instances;

  UnwindLoops();
  virtual ~UnwindLoops();

  Instances unwind(const Loops::Loop &loop, unsigned k, InternalSymbolTable::ASTFunction &function);
  void setFunction(InternalSymbolTable::ASTFunction *newFunction) { function = newFunction; }

  // The instances of one statement in a result, or null.
  static const std::vector<Statement *> *instancesOf(const Instances &instances, const Statement *statement);

private:
  InternalSymbolTable::ASTFunction *function = nullptr;
};

} // namespace Internal

#endif
