#ifndef VORN_IR_CLONESTMTVISITOR_H
#define VORN_IR_CLONESTMTVISITOR_H

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Copies one statement per visit. The copy repeats the statement's own fields
// (expressions deep-copied without folding, nondeterministic nodes shared),
// keeps its parse statement and the use/def/liveness/mod sets, and has no
// successor, number, block or cycle flag. Goto and thread-start targets still
// name the source statement's targets until the user retargets them.
//
// Use: set `targetFunction` (or leave it null to keep the source's owner), let
// a statement accept the visitor, then take `result` and set it to null; the
// taker owns the copy. A copy still held is deleted by the next visit and by
// the destructor.
class CloneStmtVisitor : public InternalASTVisitor {
public:
  CloneStmtVisitor();
  ~CloneStmtVisitor() override;
  CloneStmtVisitor(const CloneStmtVisitor &) = delete;
  CloneStmtVisitor &operator=(const CloneStmtVisitor &) = delete;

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

  // Function the copies belong to; null: the copied statement's owner.
  InternalSymbolTable::ASTFunction *targetFunction = nullptr;
  // The last copy, owned by the visitor until taken.
  InternalSymbolTable::ASTBase *result = nullptr;

private:
  InternalSymbolTable::ASTFunction *ownerFor(const InternalSymbolTable::ASTBase &statement) const;
  void hold(InternalSymbolTable::ASTBase *copy, const InternalSymbolTable::ASTBase &source);
};

} // namespace Internal

#endif
