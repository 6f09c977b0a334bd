#ifndef VORN_ANALYSIS_STMTDOTTYVISITOR_H
#define VORN_ANALYSIS_STMTDOTTYVISITOR_H

#include <map>
#include <string>

#include "analysis/DottyVisitor.h"

namespace Internal {

// The statement graph: one node per statement, one edge per control-flow
// step, one cluster per function.
class StmtDottyVisitor : public DottyVisitor {
public:
  StmtDottyVisitor(InternalSymbolTable &program, const std::string &fileName, bool pdf);
  ~StmtDottyVisitor() override;

  using DottyVisitor::writeDotty;
  // Header, the cluster of one function and the closing line; never converts.
  void writeDotty(InternalSymbolTable::ASTFunction &function);

  void writeFunction(InternalSymbolTable::ASTFunction &function) override;
  void writeNode(InternalSymbolTable::ASTBase &statement) override;
  void writeEdges(InternalSymbolTable::ASTBase &statement) override;

private:
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  // Node id of every statement of the current function (lookups only).
  std::map<const InternalSymbolTable::ASTBase *, std::string> nodeNames;
};

} // namespace Internal

#endif
