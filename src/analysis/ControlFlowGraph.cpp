// The per-function graph record: it owns its blocks and embeds the loop
// records, which never look at blocks when destroyed.

#include "analysis/ControlFlowGraph.h"

namespace Internal {

ControlFlowGraph::ControlFlowGraph(InternalSymbolTable::ASTFunction *function)
    : function(function), loops(this), bounds(this) {}

ControlFlowGraph::~ControlFlowGraph() {
  for (Block *block : blocks)
    delete block;
  blocks.clear();
}

void ControlFlowGraph::print(std::ostream &os) const {
  os << "Blocks:\n";
  for (const Block *block : blocks) {
    block->print(os);
    os << "\n";
  }
}

} // namespace Internal
