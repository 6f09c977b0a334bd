/*
 * Declares a visitor that lists the statements one thread of one state may stand at after its next
 * step, without executing it; each visit appends to a vector that getSuccessors then returns.
 */
#ifndef VORN_SAT_CONCURRENT_FORWARDTRANSITIONVISITOR_H
#define VORN_SAT_CONCURRENT_FORWARDTRANSITIONVISITOR_H

#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"

#include <vector>

namespace Sat {
namespace Concurrent {

class ConcurrentState;

// The control-flow successors of one thread's current statement in one
// state, without executing it: where the thread may stand after its step.
class ForwardTransitionVisitor : public SatASTVisitor {
public:
  // Only a reference to `state` is kept, so the state must outlive the visitor; return visits read
  // the thread's caller frame from it.
  ForwardTransitionVisitor(const ConcurrentState &state, int thread) : state(state), thread(thread) {}
  ~ForwardTransitionVisitor() override;

  void visit(SatSymbolTable::ASTAbort &statement) override;
  void visit(SatSymbolTable::ASTAssert &statement) override;
  void visit(SatSymbolTable::ASTAssign &statement) override;
  void visit(SatSymbolTable::ASTAssume &statement) override;
  void visit(SatSymbolTable::ASTCall &statement) override;
  void visit(SatSymbolTable::ASTGoto &statement) override;
  void visit(SatSymbolTable::ASTReturn &statement) override;
  void visit(SatSymbolTable::ASTSkip &statement) override;
  void visit(SatSymbolTable::ASTThreadStart &statement) override;
  void visit(SatSymbolTable::ASTThreadEnd &statement) override;
  void visit(SatSymbolTable::ASTAtomicBegin &statement) override;
  void visit(SatSymbolTable::ASTAtomicEnd &statement) override;

  // The reference lives only as long as the visitor. Entries keep the order they were appended in
  // and are not deduplicated, so a goto listing one target twice yields it twice.
  const std::vector<SatSymbolTable::ASTBase *> &getSuccessors() const { return successors; }

private:
  void addNext(const SatSymbolTable::ASTBase &statement);

  const ConcurrentState &state;
  int thread;
  std::vector<SatSymbolTable::ASTBase *> successors;
};

} // namespace Concurrent
} // namespace Sat

#endif
