#ifndef VORN_ANALYSIS_BLOCKBUILDERVISITOR_H
#define VORN_ANALYSIS_BLOCKBUILDERVISITOR_H

#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

class Block;
class ControlFlowGraph;

// Builds the control-flow graph (and a fresh SSA object) of every function
// that has none: one block per statement, plus entry and exit blocks. A call
// gets no edge into its callee; a thread start gets its fall-through edge and,
// for the goto form, an edge to the started statement.
class BlockBuilderVisitor : public InternalASTVisitor {
public:
  BlockBuilderVisitor();
  BlockBuilderVisitor(const BlockBuilderVisitor &) = delete;
  BlockBuilderVisitor &operator=(const BlockBuilderVisitor &) = delete;
  ~BlockBuilderVisitor() override;

  void build(InternalSymbolTable &program);
  void buildFunction(InternalSymbolTable::ASTFunction &function);
  Block *newBlock(InternalSymbolTable::ASTBase *statement);

  void visit(InternalSymbolTable::ASTAssert &statement) override;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTAssume &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTDead &statement) override;
  void visit(InternalSymbolTable::ASTGoto &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ASTSkip &statement) override;
  void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
  void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
  void visit(InternalSymbolTable::ASTThreadStart &statement) override;
  void visit(InternalSymbolTable::ASTThreadEnd &statement) override;

private:
  void addFallThrough(InternalSymbolTable::ASTBase &statement);

  ControlFlowGraph *graph = nullptr; // under construction, owned until handed over
};

} // namespace Internal

#endif
