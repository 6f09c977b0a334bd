#ifndef VORN_TRANSFORM_CLONEFUNCTIONVISITOR_H
#define VORN_TRANSFORM_CLONEFUNCTIONVISITOR_H

#include <map>

#include "ir/CloneStmtVisitor.h"

namespace Internal {

// Copies a whole function: every statement (with its parse statement), with
// gotos, thread-start targets and successors pointing at the copies. The copy
// shares the source's symbols and enforce expression, is not entered in the
// program's function list, and starts without control-flow graph or SSA form.
class CloneFunctionVisitor : public CloneStmtVisitor {
public:
  CloneFunctionVisitor();
  ~CloneFunctionVisitor() override;

  // Returns a new function owned by the caller; the source is unchanged.
  // Its `symbols` lists the source function's symbols without owning them:
  // release the copy with deleteClone, never with plain delete.
  InternalSymbolTable::ASTFunction *clone(InternalSymbolTable::ASTFunction &source);

  // Deletes a function made by clone, leaving the shared symbols alone.
  static void deleteClone(InternalSymbolTable::ASTFunction *copy);

private:
  // Source statement to its copy; empty between calls of clone.
  std::map<InternalSymbolTable::ASTBase *, InternalSymbolTable::ASTBase *> statementMap;
};

} // namespace Internal

#endif
