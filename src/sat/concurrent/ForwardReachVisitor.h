#ifndef VORN_SAT_CONCURRENT_FORWARDREACHVISITOR_H
#define VORN_SAT_CONCURRENT_FORWARDREACHVISITOR_H

#include "sat/MinisatSolver.h"
#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"
#include "sat/concurrent/AssumeGuarantee.h"
#include "sat/concurrent/ConcurrentState.h"

#include <deque>

namespace Sat {
namespace Concurrent {

// Executes the next statement of one thread on one concurrent state and
// collects the successor states in production order, or the error state
// when an assertion can fail. Serves exactly one (state, thread) step; the
// steps that change globals are recorded in the assume-guarantee store when
// one is given.
class ForwardReachVisitor : public SatASTVisitor {
public:
  ForwardReachVisitor(SatSymbolTable *program, MinisatSolver &solver, const ConcurrentStatePtr &current, int thread,
                      AssumeGuarantee *assumeGuarantee = nullptr);
  ~ForwardReachVisitor() override;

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

  // The statement's formula over the values of `state` (primed variables
  // over `next`); `map` memoises within one statement execution.
  Formula_nodet *translate(Formula_nodet *formula, FormulaMap &map, const ConcurrentState &state,
                           const ConcurrentState *next);
  bool isSatisfiable(Formula_nodet *formula);

  std::deque<ConcurrentStatePtr> successors;
  ConcurrentStatePtr errorState;
  // The formula whose model the solver holds when errorState is set.
  Formula_nodet *violation = nullptr;
  // Cleared when a thread start is to create no thread.
  bool createThreads = true;

private:
  ConcurrentStatePtr successorAt(SatSymbolTable::ASTBase *pc);
  // The function's enforce formula on `state`; null without one.
  Formula_nodet *enforceOn(SatSymbolTable::Function *function, const ConcurrentState &state);
  FormulaFactory &factory() { return *program->factory; }
  SatSymbolTable::ASTBase *entry() const { return current->threads.at(thread).entry; }

  SatSymbolTable *program;
  MinisatSolver &solver;
  ConcurrentStatePtr current;
  int thread;
  AssumeGuarantee *assumeGuarantee;
};

} // namespace Concurrent
} // namespace Sat

#endif
