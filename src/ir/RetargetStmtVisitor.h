#ifndef VORN_IR_RETARGETSTMTVISITOR_H
#define VORN_IR_RETARGETSTMTVISITOR_H

#include <map>

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Redirects the statement references of the statements that accept it (the
// fall-through successor, goto targets, thread-start targets) through a
// replacement map. A reference is replaced once: the mapped value is not
// looked up again. Numbers and blocks are left for the caller to recompute.
class RetargetStmtVisitor : public InternalASTVisitor {
public:
  typedef std::map<InternalSymbolTable::ASTBase *, InternalSymbolTable::ASTBase *> ReplacementMap;

  explicit RetargetStmtVisitor(ReplacementMap replacements);
  ~RetargetStmtVisitor() override;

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

  const ReplacementMap &getReplacements() const { return replacements; }

private:
  InternalSymbolTable::ASTBase *replace(InternalSymbolTable::ASTBase *reference) const;
  void retargetNext(InternalSymbolTable::ASTBase &statement) const;

  ReplacementMap replacements;
};

} // namespace Internal

#endif
