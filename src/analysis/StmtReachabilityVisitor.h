#ifndef VORN_ANALYSIS_STMTREACHABILITYVISITOR_H
#define VORN_ANALYSIS_STMTREACHABILITYVISITOR_H

#include <deque>
#include <set>

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Whether a statement can be reached from the first statement of its function
// along successors, goto targets and thread-start targets. Needs statement
// numbers that are positions in the function's list.
class StmtReachabilityVisitor : public InternalASTVisitor {
public:
  StmtReachabilityVisitor() = default;
  ~StmtReachabilityVisitor() override;

  bool isReachable(InternalSymbolTable::ASTBase &target);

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
  void enqueue(InternalSymbolTable::ASTBase *statement);

  InternalSymbolTable::VariableSet visited; // by statement number
  std::set<InternalSymbolTable::ASTBase *> unnumbered;
  std::deque<InternalSymbolTable::ASTBase *> worklist;
};

} // namespace Internal

#endif
