#ifndef VORN_ANALYSIS_BLOCKDOTTYVISITOR_H
#define VORN_ANALYSIS_BLOCKDOTTYVISITOR_H

#include <map>
#include <string>

#include "analysis/DottyVisitor.h"

namespace Internal {

class Block;

// The block graph of every function: one node per control-flow block,
// coloured by natural loops, one edge per successor and, with `control`, one
// dashed edge per control dependence. Needs the functions' control-flow graphs.
class BlockDottyVisitor : public DottyVisitor {
public:
  BlockDottyVisitor(InternalSymbolTable &program, const std::string &fileName, bool control, bool pdf);
  ~BlockDottyVisitor() override;

  using DottyVisitor::writeDotty;
  // Header, the cluster of one function and the closing line; never converts.
  void writeDotty(InternalSymbolTable::ASTFunction &function);

  void writeFunction(InternalSymbolTable::ASTFunction &function) override;
  void writeNode(InternalSymbolTable::ASTBase &statement) override;
  void writeEdges(InternalSymbolTable::ASTBase &statement) override;

private:
  void writeBlock(Block &block);

  bool control;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  // Node id of every block of the current function (lookups only).
  std::map<const Block *, std::string> nodeNames;
};

// A range of statements with a variable set; only printed for debugging.
struct Region {
  int first = 0;
  int last = 0;
  InternalSymbolTable::VariableSet variables;
};

std::ostream &printRegion(std::ostream &os, const Region &region);

} // namespace Internal

#endif
