#ifndef VORN_BDD_HYBRIDASTBUILDER_H
#define VORN_BDD_HYBRIDASTBUILDER_H

#include "bdd/ASTBuilder.h"

namespace Bdd {

// Builds the BDD-side program for the engines with explicit program counters:
// one node per statement, successors and goto targets as nodes, and per node
// the relations of one step of one thread over the globals and thread 0's
// locals. Thread copies: --parallel (0 read as 1). A call in the first
// function (the one every thread runs) raises "call not supported!"; such
// programs are checked after --inline.
class HybridASTBuilder : public ASTBuilder {
public:
  explicit HybridASTBuilder(IST *program);
  ~HybridASTBuilder() override;

  void visit(IST::ASTAssert &statement) override;
  void visit(IST::ASTAssign &statement) override;
  void visit(IST::ASTAssume &statement) override;
  void visit(IST::ASTCall &statement) override;
  void visit(IST::ASTDead &statement) override;
  void visit(IST::ASTGoto &statement) override;
  void visit(IST::ASTReturn &statement) override;
  void visit(IST::ASTSkip &statement) override;
  void visit(IST::ASTAtomicBegin &statement) override;
  void visit(IST::ASTAtomicEnd &statement) override;
  void visit(IST::ASTThreadStart &statement) override;
  void visit(IST::ASTThreadEnd &statement) override;
  void build() override;

  void buildTransitionRelations();
  void addStatement(BddSymbolTable::ASTBase *node);
  void initStatement(BddSymbolTable::ASTBase *node);

protected:
  // Creates the manager and table (releasing any earlier ones), orders the
  // variables and builds the relations.
  void buildWith(unsigned threads, bool withCounters);
  // Current copies of the statement's split variables, with the statistics.
  std::vector<BDD> splitVariablesOf(const IST::ASTBase &statement);
  void linkFunction(BddSymbolTable::ASTFunction &function);
};

// The same encoding for the symbolic counter engine: counter bits per thread.
class SymbolicCounterASTBuilder : public HybridASTBuilder {
public:
  explicit SymbolicCounterASTBuilder(IST *program);
  ~SymbolicCounterASTBuilder() override;
  void build() override;
};

namespace Concurrent {

// The hybrid encoding with one copy of the thread-local variables.
class SplitHybridASTBuilder : public HybridASTBuilder {
public:
  explicit SplitHybridASTBuilder(IST *program);
  ~SplitHybridASTBuilder() override;
  void build() override;
};

} // namespace Concurrent

} // namespace Bdd

#endif
