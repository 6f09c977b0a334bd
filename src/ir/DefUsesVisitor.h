#ifndef VORN_IR_DEFUSESVISITOR_H
#define VORN_IR_DEFUSESVISITOR_H

#include <vector>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

class Block;

// Fills one block's definitions and uses from its statement: the slot of every
// defined variable, the occurrence nodes of every read variable and, for an
// assignment, the occurrences each pair's value depends on.
class DefUsesVisitor : public InternalASTVisitor, public InternalExprVisitorAdapter {
public:
  explicit DefUsesVisitor(Block *block);
  ~DefUsesVisitor() override;

  using InternalExprVisitorAdapter::visit;
  void visit(InternalSymbolTable::ExprVar &expr) override;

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
  void define(InternalSymbolTable::Symbol **slot, InternalSymbolTable::ASTBase &statement);

  Block *block;                                            // not owned
  std::vector<InternalSymbolTable::ExprVar *> occurrences; // visited since last emptied
};

} // namespace Internal

#endif
