#ifndef VORN_SAT_SATASTVISITOR_H
#define VORN_SAT_SATASTVISITOR_H

#include "sat/SatSymbolTable.h"

namespace Sat {

// Visitor over SAT-side statements; the visits follow the kind codes, which
// is not the order of the internal statement visitor.
class SatASTVisitor {
public:
  virtual ~SatASTVisitor();
  virtual void visit(SatSymbolTable::ASTAbort &statement) = 0;
  virtual void visit(SatSymbolTable::ASTAssert &statement) = 0;
  virtual void visit(SatSymbolTable::ASTAssign &statement) = 0;
  virtual void visit(SatSymbolTable::ASTAssume &statement) = 0;
  virtual void visit(SatSymbolTable::ASTCall &statement) = 0;
  virtual void visit(SatSymbolTable::ASTGoto &statement) = 0;
  virtual void visit(SatSymbolTable::ASTReturn &statement) = 0;
  virtual void visit(SatSymbolTable::ASTSkip &statement) = 0;
  virtual void visit(SatSymbolTable::ASTThreadStart &statement) = 0;
  virtual void visit(SatSymbolTable::ASTThreadEnd &statement) = 0;
  virtual void visit(SatSymbolTable::ASTAtomicBegin &statement) = 0;
  virtual void visit(SatSymbolTable::ASTAtomicEnd &statement) = 0;
};

} // namespace Sat

#endif
