#ifndef VORN_ANALYSIS_DOMDOTTYVISITOR_H
#define VORN_ANALYSIS_DOMDOTTYVISITOR_H

#include <map>
#include <string>

#include "analysis/DottyVisitor.h"

namespace Internal {

class Block;

// The dominator tree of every function: one node per control-flow block with
// its statement and phi functions, one edge per dominator-tree child. Never
// converted to PDF. Needs the functions' control-flow graphs.
class DomDottyVisitor : public DottyVisitor {
public:
  DomDottyVisitor(InternalSymbolTable &program, const std::string &fileName);
  ~DomDottyVisitor() override;

  void writeFunction(InternalSymbolTable::ASTFunction &function) override;
  void writeNode(InternalSymbolTable::ASTBase &statement) override;
  void writeEdges(InternalSymbolTable::ASTBase &statement) override;

private:
  void writeTree(Block &block);

  // Node id of every block of the current function (lookups only).
  std::map<const Block *, std::string> nodeNames;
};

} // namespace Internal

#endif
