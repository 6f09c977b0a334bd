// The sequential replay. The cursor stands at the state before the statement
// to execute; the replay ends when the cursor has passed the last state (the
// violated assertion) or only states of statements without source remain.
#include "sat/concurrent/TraceGenerator.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "sat/Formula.h"
#include "sat/concurrent/TraceFormatter.h"

#include <utility>

namespace Sat {
namespace Sequential {

TraceGenerator::TraceGenerator(SatSymbolTable &program, std::vector<SatStatePtr> trace, const SatSolver &solver,
                               TraceFormatter &formatter)
    : TraceGeneratorBase(program, solver, formatter), trace(std::move(trace)) {}

TraceGenerator::~TraceGenerator() = default;

const SatState *TraceGenerator::currentState() const {
  if (trace.empty())
    return nullptr;
  return cursor < trace.size() ? trace[cursor].get() : trace.back().get();
}

const Internal::InternalSymbolTable::ASTBase *TraceGenerator::threadStatement(int) const {
  const SatState *state = currentState();
  return state && state->pc ? state->pc->getStmt() : nullptr;
}

int TraceGenerator::value(size_t index, int) const {
  const SatState *state = currentState();
  if (!state || !state->variables || index >= state->variables->size())
    return 1;
  return evaluate((*state->variables)[index]);
}

// A formula over the state's variables: variable i reads the state's value i.
static int evaluateOn(const SatState *state, Formula_nodet *formula, const SatSolver &solver) {
  if (formula->isTrue())
    return 2;
  if (formula->isFalse())
    return 0;
  if (!state || !state->variables)
    return 1;
  Formula_nodet::ValueMemo memo;
  return formula->evaluateWithValues(solver, state->variables->toVector(), memo);
}

bool TraceGenerator::isUnknown(Formula_nodet *formula) const {
  return evaluateOn(currentState(), formula, solver) == 1;
}

bool TraceGenerator::isTrue(Formula_nodet *formula) const { return evaluateOn(currentState(), formula, solver) == 2; }

bool TraceGenerator::isFalse(Formula_nodet *formula) const { return evaluateOn(currentState(), formula, solver) == 0; }

SatSymbolTable::ASTBase *TraceGenerator::currentStatement() const {
  return cursor < trace.size() ? trace[cursor]->pc : nullptr;
}

SatSymbolTable::ASTBase *TraceGenerator::advance() {
  if (cursor >= trace.size() || !next || next != currentParseStatement())
    return currentStatement();
  ++cursor;
  // States at statements the source does not show (lowered control flow)
  // are passed at once; the answer is where the step went.
  SatSymbolTable::ASTBase *reached = currentStatement();
  skipUnmapped();
  return reached;
}

void TraceGenerator::skipUnmapped() {
  while (cursor < trace.size() && !parseStatement(trace[cursor]->pc))
    ++cursor;
}

bool TraceGenerator::restUnmapped() const {
  for (size_t i = cursor; i < trace.size(); ++i)
    if (parseStatement(trace[i]->pc))
      return false;
  return true;
}

void TraceGenerator::run() {
  cursor = 0;
  done = false;
  returnStack.clear();
  skipUnmapped();
  formatter.beginTrace();
  if (program.functions.empty() || !program.functions.front()->function->parseFunction)
    return;
  Internal::InternalSymbolTable::ASTFunction &entry = *program.functions.front()->function;
  entry.parseFunction->accept(*this);
  formatter.assumeValues(entry);
  returnStack.push_back(nullptr);
  size_t stalled = 0;
  while (!done) {
    if (!next) {
      // Nothing left to walk while states remain: take up the walk again at
      // the statement of the cursor's state.
      skipUnmapped();
      next = currentParseStatement();
      if (!next)
        break;
    }
    const size_t before = cursor;
    next->accept(*this);
    while (!next && !returnStack.empty()) {
      next = returnStack.back();
      returnStack.pop_back();
      formatter.leaveFunction();
    }
    done = atEnd() || restUnmapped();
    stalled = cursor == before ? stalled + 1 : 0;
    if (!done && stalled > stallLimit())
      throw TraceGeneratorException("the trace does not follow the program");
  }
  while (!returnStack.empty()) {
    returnStack.pop_back();
    formatter.leaveFunction();
  }
}

} // namespace Sequential
} // namespace Sat
