#ifndef VORN_SAT_CONCURRENT_TRACEGENERATOR_H
#define VORN_SAT_CONCURRENT_TRACEGENERATOR_H

#include "sat/concurrent/TraceGeneratorBase.h"
#include "sat/sequential/SatState.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace Sat {
namespace Sequential {

// Replays a sequential counterexample: states from the initial state to the
// error state, each standing before its statement, callee states included.
class TraceGenerator : public TraceGeneratorBase {
public:
  TraceGenerator(SatSymbolTable &program, std::vector<SatStatePtr> trace, const SatSolver &solver,
                 TraceFormatter &formatter);
  ~TraceGenerator() override;

  // Replays the whole trace once. Throws TraceGeneratorException at an abort
  // statement or when the trace does not follow the program.
  void run();

  int threadCount() const override { return 1; }
  int executingThread() const override { return 0; }
  NodeStatement *nextStatement() override { return next; }
  void setNextStatement(NodeStatement *statement) override { next = statement; }
  const Internal::InternalSymbolTable::ASTBase *threadStatement(int thread) const override;
  void pushReturn(NodeStatement *statement) override { returnStack.push_back(statement); }
  bool atEnd() const override { return cursor >= trace.size(); }
  int value(size_t index, int thread) const override;
  SatSymbolTable::ASTBase *advance() override;
  void skipUnmapped() override;
  SatSymbolTable::ASTBase *currentStatement() const override;

  // A formula over the state's variables, in the model, at the cursor; the
  // constants answer without the solver.
  bool isUnknown(Formula_nodet *formula) const;
  bool isTrue(Formula_nodet *formula) const;
  bool isFalse(Formula_nodet *formula) const;

private:
  // The state at the cursor; the last state once the cursor is past it.
  const SatState *currentState() const;
  // Every state from the cursor on stands at a statement without a parse statement.
  bool restUnmapped() const;

  std::vector<SatStatePtr> trace;
  size_t cursor = 0; // index into trace; trace.size() past the end
  bool done = false;
  NodeStatement *next = nullptr;
  // Continuations of the open frames, innermost last; null for the entry function's.
  std::deque<NodeStatement *> returnStack;
};

} // namespace Sequential
} // namespace Sat

#endif
