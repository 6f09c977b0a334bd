#ifndef VORN_ANALYSIS_LIVEVARIABLEANALYSIS_H
#define VORN_ANALYSIS_LIVEVARIABLEANALYSIS_H

#include <cstddef>
#include <memory>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

class LiveVariableSolver;

// Fills the seventeen per-statement variable sets and the four per-function
// sets of every function: statement-local reads and writes, two liveness
// phases (calls through callee entry and returns, then through the callees'
// use/def summaries), and the accumulated mod-ref and read-write sets. Needs
// the control-flow graphs (missing ones are built). Prints its four steps.
class LiveVariableAnalysis {
public:
  typedef InternalSymbolTable::VariableSet VariableSet;

  // Collects the variables of the expressions it visits, split into primed
  // and unprimed occurrences, and sets the statement-local sets.
  class DefUsesVisitor : public InternalASTVisitor, public InternalExprVisitorAdapter {
  public:
    DefUsesVisitor(InternalSymbolTable::ASTBase *statement, std::size_t variableCount);
    ~DefUsesVisitor() override;

    using InternalExprVisitorAdapter::visit;
    void visit(InternalSymbolTable::ExprVar &expr) override;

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

    InternalSymbolTable::ASTBase *statement;
    VariableSet primed;
    VariableSet unprimed;
    VariableSet enforcePrimed;
    VariableSet enforceUnprimed;
  };

  explicit LiveVariableAnalysis(InternalSymbolTable &program);
  LiveVariableAnalysis(const LiveVariableAnalysis &) = delete;
  LiveVariableAnalysis &operator=(const LiveVariableAnalysis &) = delete;
  virtual ~LiveVariableAnalysis();

  void run();
  void phase1();
  void phase2();
  void computeModRefSets();
  void computeReadWriteSets();

private:
  void initialise();
  // The program's dense graph view, made once per run.
  LiveVariableSolver &solverFor();

  InternalSymbolTable &program;
  std::unique_ptr<LiveVariableSolver> solver;
};

} // namespace Internal

#endif
