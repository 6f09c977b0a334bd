#ifndef VORN_TRANSFORM_COLLECTPREDECESSORVISITOR_H
#define VORN_TRANSFORM_COLLECTPREDECESSORVISITOR_H

#include <map>
#include <set>

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Statements ordered by creation serial, so walks over a predecessor set are
// the same from run to run.
struct StatementSerialLess {
  bool operator()(const InternalSymbolTable::ASTBase *a, const InternalSymbolTable::ASTBase *b) const {
    return a->serial < b->serial;
  }
};

// For each statement of a function, the statements that can pass control to
// it. A statement that nothing reaches has no entry.
class CollectPredecessorVisitor : public InternalASTVisitor {
public:
  typedef std::set<InternalSymbolTable::ASTBase *, StatementSerialLess> StatementSet;
  typedef std::map<InternalSymbolTable::ASTBase *, StatementSet, StatementSerialLess> PredecessorMap;

  CollectPredecessorVisitor() = default;
  ~CollectPredecessorVisitor() override;

  const PredecessorMap &collect(InternalSymbolTable::ASTFunction &function);
  const PredecessorMap &getPredecessors() const { return predecessors; }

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
  void edge(InternalSymbolTable::ASTBase *from, InternalSymbolTable::ASTBase *to);

  PredecessorMap predecessors;
};

} // namespace Internal

#endif
