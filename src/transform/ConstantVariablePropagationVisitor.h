#ifndef VORN_TRANSFORM_CONSTANTVARIABLEPROPAGATIONVISITOR_H
#define VORN_TRANSFORM_CONSTANTVARIABLEPROPAGATIONVISITOR_H

#include <map>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ir/InternalASTVisitor.h"

namespace Internal {

class ControlFlowGraph;

// Propagates the constants TRUE and FALSE through one function in SSA form:
// uses of a constant version are replaced, and phi functions whose operands
// all carry the same constant are removed. One object serves one run.
class ConstantVariablePropagationVisitor : public InternalASTVisitor {
public:
  explicit ConstantVariablePropagationVisitor(ControlFlowGraph *graph);
  ~ConstantVariablePropagationVisitor() override;

  // Precondition: the graph's function is in SSA form.
  void propagate();
  void recordConstant(InternalSymbolTable::SSASymbol *version, const InternalSymbolTable::ExprPtr &constant);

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
  struct ConstantRecord {
    InternalSymbolTable::SSASymbol *version = nullptr;
    InternalSymbolTable::ExprPtr constant;
  };

  // Replaces `expr` by its rewrite under the current record; true when it changed.
  bool rewrite(InternalSymbolTable::ExprPtr &expr);
  void markChanged(const InternalSymbolTable::ASTBase &statement);

  ControlFlowGraph *graph;               // not owned
  std::vector<ConstantRecord> worklist;  // last in, first out
  boost::dynamic_bitset<> changedBlocks; // by block number
  ConstantRecord current;
  // Keyed by SSA index, so lookups never depend on addresses.
  std::map<int, InternalSymbolTable::ExprPtr> knownConstants;
};

} // namespace Internal

#endif
