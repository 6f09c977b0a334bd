#ifndef VORN_TRANSFORM_OPTIMIZECONTROLFLOWVISITOR_H
#define VORN_TRANSFORM_OPTIMIZECONTROLFLOWVISITOR_H

#include <list>
#include <string>
#include <vector>

#include "ir/InternalASTVisitor.h"
#include "transform/CollectPredecessorVisitor.h"

namespace Sat {
class ComparePartialExprVisitor;
}

namespace Internal {

// The first-generation control-flow optimiser: statement by statement over a
// predecessor map. Each function is walked from its first statement until a
// walk changes nothing; a walk takes out skips, assertions of true, assumes
// that never block and gotos with one destination, turns a nondeterministic
// goto between two complementary assumes into a guarded goto (between
// assumes x & y and !(x & z), into a goto guarded by x before the choice
// between assumes of y and !z), and (in the first walk, when asked) joins all
// returns into one. Afterwards removed and unreachable statements are deleted
// and the rest numbered 0..n-1.
class OptimizeControlFlowVisitor : public InternalASTVisitor {
public:
  explicit OptimizeControlFlowVisitor(InternalSymbolTable *table);
  OptimizeControlFlowVisitor(const OptimizeControlFlowVisitor &) = delete;
  OptimizeControlFlowVisitor &operator=(const OptimizeControlFlowVisitor &) = delete;
  ~OptimizeControlFlowVisitor() override;

  // A non-empty label puts an assertion of false before every statement
  // whose source carries it.
  void optimize(bool mergeReturns, const std::string &label);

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
  // The current function's returns in list order.
  std::vector<InternalSymbolTable::ASTReturn *> collectReturns() const;
  void insertErrorAssertions(const std::string &label);
  void prepareReturnSymbols(const std::vector<InternalSymbolTable::ASTReturn *> &returns);
  void iterate(bool mergeFirst);
  void sweepRemoved();

  void addNewStatement(InternalSymbolTable::ASTBase *statement);
  void removeStatement(InternalSymbolTable::ASTBase *statement);
  void bypassStatement(InternalSymbolTable::ASTBase *statement, InternalSymbolTable::ASTBase *replacement);
  void insertBefore(InternalSymbolTable::ASTBase *statement, InternalSymbolTable::ASTBase *inserted);
  void splitSharedPart(InternalSymbolTable::ASTGoto &statement, InternalSymbolTable::ASTAssume *first,
                       InternalSymbolTable::ASTAssume *second, const Sat::ComparePartialExprVisitor &parts);
  void retargetPredecessors(InternalSymbolTable::ASTBase *from, InternalSymbolTable::ASTBase *to);
  void swapPlaces(InternalSymbolTable::ASTBase *a, InternalSymbolTable::ASTBase *b);
  void push(InternalSymbolTable::ASTBase *statement);

  InternalSymbolTable *table;
  InternalSymbolTable::ASTFunction *function = nullptr;
  std::list<InternalSymbolTable::ASTBase *> worklist;
  InternalSymbolTable::VariableSet visited; // by statement number, this walk
  InternalSymbolTable::VariableSet removed; // by statement number
  CollectPredecessorVisitor::PredecessorMap predecessors;
  bool mergeReturns = false; // true only in the first walk of a function whose returns are joined
  InternalSymbolTable::ASTReturn *sharedReturn = nullptr;
  // Per returned position: the fresh variable carrying that value, or null.
  std::vector<InternalSymbolTable::Symbol *> returnSymbols;
  bool changed = false;
};

} // namespace Internal

#endif
