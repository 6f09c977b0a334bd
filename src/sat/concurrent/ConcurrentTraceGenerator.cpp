// The concurrent replay. The cursor stands at a state; the state after it
// names the thread that moves (its prevThread), and that thread's statement is
// visited. A step with no statement to visit (an environment step, the end
// of a thread) is passed over. Calls keep their continuations per thread.
#include "sat/concurrent/ConcurrentTraceGenerator.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "sat/Formula.h"
#include "sat/concurrent/TraceFormatter.h"

#include <utility>

namespace Sat {
namespace Concurrent {

ConcurrentTraceGenerator::ConcurrentTraceGenerator(SatSymbolTable &program, const SatSolver &solver,
                                                   TraceFormatter &formatter, std::vector<ConcurrentStatePtr> trace)
    : TraceGeneratorBase(program, solver, formatter), trace(std::move(trace)) {}

ConcurrentTraceGenerator::~ConcurrentTraceGenerator() = default;

int ConcurrentTraceGenerator::threadCount() const {
  const ConcurrentState *state = currentState();
  return state ? static_cast<int>(state->threads.size()) : 0;
}

int ConcurrentTraceGenerator::executingThread() const {
  if (trace.empty())
    return 0;
  if (cursor + 1 >= trace.size())
    return trace[cursor]->prevThread;
  const ConcurrentState &current = *trace[cursor];
  const ConcurrentState &next = *trace[cursor + 1];
  // Inside an atomic section a thread start names the starter's new number;
  // the step is that of the thread that went to the started code.
  if (next.threads.size() > current.threads.size())
    for (size_t t = 0; t < current.threads.size(); ++t)
      if (next.threads[t].pc != current.threads[t].pc)
        return static_cast<int>(t);
  return next.prevThread;
}

void ConcurrentTraceGenerator::dropMissingThreads() {
  const size_t threads = static_cast<size_t>(threadCount());
  while (nextStatements.size() > threads) {
    nextStatements.pop_back();
    returnStacks.pop_back();
  }
}

NodeStatement *ConcurrentTraceGenerator::nextStatement() {
  dropMissingThreads();
  const int executing = executingThread();
  return isThread(executing) ? nextStatements[executing] : nullptr;
}

void ConcurrentTraceGenerator::setNextStatement(NodeStatement *statement) {
  dropMissingThreads();
  if (isThread(thread))
    nextStatements[thread] = statement;
}

void ConcurrentTraceGenerator::startThread(NodeStatement *statement) {
  nextStatements.push_back(statement);
  returnStacks.emplace_back();
}

void ConcurrentTraceGenerator::startThreadAt(NodeStatement *started, NodeStatement *following) {
  if (!isThread(thread)) {
    TraceGeneratorBase::startThreadAt(started, following);
    return;
  }
  // The continuation of the starter moves to the new number with its calls.
  std::deque<NodeStatement *> calls = std::move(returnStacks[thread]);
  returnStacks[thread].clear();
  startThread(following);
  returnStacks.back() = std::move(calls);
  setNextStatement(started);
}

void ConcurrentTraceGenerator::endThread() {
  const int executing = executingThread();
  if (!isThread(executing))
    return;
  nextStatements[executing] = nullptr;
  returnStacks[executing].clear();
}

const Internal::InternalSymbolTable::ASTBase *ConcurrentTraceGenerator::threadStatement(int index) const {
  const ConcurrentState *state = currentState();
  if (!state || index < 0 || static_cast<size_t>(index) >= state->threads.size() || !state->threads[index].pc)
    return nullptr;
  return state->threads[index].pc->getStmt();
}

void ConcurrentTraceGenerator::pushReturn(NodeStatement *statement) {
  if (isThread(thread))
    returnStacks[thread].push_back(statement);
}

bool ConcurrentTraceGenerator::atEnd() const { return cursor + 1 >= trace.size(); }

int ConcurrentTraceGenerator::value(size_t index, int threadIndex) const {
  const ConcurrentState *state = currentState();
  if (!state)
    return 1;
  Formula_nodet *formula = nullptr;
  if (index < state->globalCount()) {
    formula = (*state->globals)[index];
  } else if (threadIndex >= 0 && static_cast<size_t>(threadIndex) < state->threads.size()) {
    const auto &locals = state->threads[threadIndex].locals;
    const size_t local = index - state->globalCount();
    if (locals && local < locals->size())
      formula = (*locals)[local];
  }
  return evaluate(formula);
}

SatSymbolTable::ASTBase *ConcurrentTraceGenerator::currentStatement() const {
  const ConcurrentState *state = currentState();
  const int executing = executingThread();
  if (!state || executing < 0 || static_cast<size_t>(executing) >= state->threads.size())
    return nullptr;
  return state->threads[executing].pc;
}

SatSymbolTable::ASTBase *ConcurrentTraceGenerator::advance() {
  NodeStatement *statement = nextStatement();
  thread = executingThread();
  if (!atEnd() && statement && statement == currentParseStatement())
    ++cursor;
  // Where the thread went: its pc in the first state it made from here on.
  for (size_t i = cursor; i < trace.size(); ++i) {
    const ConcurrentState &state = *trace[i];
    if (state.prevThread != thread)
      continue;
    if (thread < 0 || static_cast<size_t>(thread) >= state.threads.size())
      return nullptr;
    return state.threads[thread].pc;
  }
  return nullptr;
}

void ConcurrentTraceGenerator::skipUnmapped() {
  while (!atEnd() && !currentParseStatement())
    ++cursor;
}

void ConcurrentTraceGenerator::run() {
  thread = 0;
  cursor = 0;
  nextStatements.clear();
  returnStacks.clear();
  if (trace.empty() || program.functions.empty() || !program.functions.front()->function->parseFunction)
    return;
  NodeFunction &entry = *program.functions.front()->function->parseFunction;
  // Every thread of the initial state runs the entry function.
  const size_t initialThreads = trace.front()->threads.empty() ? 1 : trace.front()->threads.size();
  for (size_t i = 0; i < initialThreads; ++i)
    startThread(firstOr(entry.statements, nullptr));
  size_t stalled = 0;
  while (!atEnd()) {
    const size_t before = cursor;
    // Steps at statements the source does not show (lowered control flow)
    // have nothing to visit.
    skipUnmapped();
    if (atEnd())
      break;
    NodeStatement *statement = nextStatement();
    const int executing = executingThread();
    if (statement) {
      // The visit names the next statement of this thread, also when it
      // does not move the cursor.
      thread = executing;
      statement->accept(*this);
    } else if (isThread(executing) && !returnStacks[executing].empty()) {
      nextStatements[executing] = returnStacks[executing].back();
      returnStacks[executing].pop_back();
      formatter.leaveFunction();
    } else {
      ++cursor;
    }
    stalled = cursor == before ? stalled + 1 : 0;
    if (!atEnd() && stalled > stallLimit())
      throw TraceGeneratorException("the trace does not follow the program");
  }
}

} // namespace Concurrent
} // namespace Sat
