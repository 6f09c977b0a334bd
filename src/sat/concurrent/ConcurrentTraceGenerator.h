#ifndef VORN_SAT_CONCURRENT_CONCURRENTTRACEGENERATOR_H
#define VORN_SAT_CONCURRENT_CONCURRENTTRACEGENERATOR_H

#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/TraceGeneratorBase.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace Sat {
namespace Concurrent {

// Replays a concurrent counterexample: states from the initial state to the
// error state, each made by one step of its `prevThread`. Every thread has its
// own statement to visit next; the visit of a step is that of the thread that
// made the state after the cursor.
class ConcurrentTraceGenerator : protected TraceGeneratorBase {
public:
  // `trace` runs from the initial state to the error state, merges resolved.
  ConcurrentTraceGenerator(SatSymbolTable &program, const SatSolver &solver, TraceFormatter &formatter,
                           std::vector<ConcurrentStatePtr> trace);
  ~ConcurrentTraceGenerator() override;

  // Replays the whole trace once. Throws TraceGeneratorException at an abort
  // statement or when the trace does not follow the program.
  void run();

protected:
  int threadCount() const override;
  int executingThread() const override;
  NodeStatement *nextStatement() override;
  void setNextStatement(NodeStatement *statement) override;
  void startThread(NodeStatement *statement) override;
  void endThread() override;
  const Internal::InternalSymbolTable::ASTBase *threadStatement(int thread) const override;
  void pushReturn(NodeStatement *statement) override;
  bool atEnd() const override;
  int value(size_t index, int thread) const override;
  SatSymbolTable::ASTBase *advance() override;
  void skipUnmapped() override;
  SatSymbolTable::ASTBase *currentStatement() const override;
  // The engine gives the started code the starter's number and continues
  // the starter under a new one at the end.
  void startThreadAt(NodeStatement *started, NodeStatement *following) override;

private:
  const ConcurrentState *currentState() const { return trace.empty() ? nullptr : trace[cursor].get(); }
  // Drops the entries of threads the current state does not have.
  void dropMissingThreads();
  bool isThread(int thread) const { return thread >= 0 && static_cast<size_t>(thread) < nextStatements.size(); }

  std::vector<ConcurrentStatePtr> trace;
  size_t cursor = 0;                           // index into trace; never past the last state
  std::vector<NodeStatement *> nextStatements; // per thread; null for an ended thread
  // Per thread, the continuations of the calls it is in, innermost last.
  std::vector<std::deque<NodeStatement *>> returnStacks;
  int thread = 0; // the thread of the last advance
};

} // namespace Concurrent
} // namespace Sat

#endif
