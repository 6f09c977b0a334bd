#ifndef VORN_ANALYSIS_CONTROLFLOWGRAPH_H
#define VORN_ANALYSIS_CONTROLFLOWGRAPH_H

#include <ostream>
#include <vector>

#include "ir/Block.h"
#include "analysis/Bounds.h"
#include "analysis/Loops.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// The control-flow graph of one function, owned by the function: the entry
// block (number 0), the exit block (number 1), then one block per statement
// in statement order. Deleting the graph deletes its blocks.
class ControlFlowGraph {
public:
  explicit ControlFlowGraph(InternalSymbolTable::ASTFunction *function);
  ControlFlowGraph(const ControlFlowGraph &) = delete;
  ControlFlowGraph &operator=(const ControlFlowGraph &) = delete;
  ~ControlFlowGraph();

  void print(std::ostream &os) const;

  InternalSymbolTable::ASTFunction *function; // not owned
  Block *entry = nullptr;
  Block *exit = nullptr;
  std::vector<Block *> blocks; // owned; a block's num is its position
  Loops loops;
  Bounds bounds;
};

} // namespace Internal

#endif
