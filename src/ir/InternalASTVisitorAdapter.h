#ifndef VORN_IR_INTERNALASTVISITORADAPTER_H
#define VORN_IR_INTERNALASTVISITORADAPTER_H

#include "ir/InternalASTVisitor.h"

namespace Internal {

// A statement visitor whose twelve visits do nothing. A pass that reacts to a
// few statement classes derives from it and overrides only those visits.
class InternalASTVisitorAdapter : public InternalASTVisitor {
public:
  ~InternalASTVisitorAdapter() override;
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

protected:
  InternalASTVisitorAdapter() = default;
};

} // namespace Internal

#endif
