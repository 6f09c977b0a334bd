#ifndef VORN_IR_INTERNALASTVISITOR_H
#define VORN_IR_INTERNALASTVISITOR_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Statement visitor: a statement's accept calls the visit of its own class.
// The thread and atomic kinds come in another order than their kind codes.
class InternalASTVisitor {
public:
  virtual ~InternalASTVisitor();
  virtual void visit(InternalSymbolTable::ASTAssert &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTAssign &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTAssume &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTCall &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTDead &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTGoto &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTReturn &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTSkip &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTAtomicBegin &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTAtomicEnd &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTThreadStart &statement) = 0;
  virtual void visit(InternalSymbolTable::ASTThreadEnd &statement) = 0;
};

} // namespace Internal

#endif
