// The counterexample of the concurrent engines. The path is resolved through
// merged states with the model of the violated assertion's check; then one
// more SAT call fixes every value formula of the path under the same merge
// choices, so that no value of the trace stays undetermined.
#include "sat/concurrent/CounterExampleBuilder.h"

#include "sat/Cnf.h"
#include "sat/MinisatSolver.h"
#include "sat/sequential/FormulaMarks.h"

namespace Sat {
namespace Concurrent {

using namespace Internal::CounterExample;

CounterExampleBuilder::CounterExampleBuilder(MinisatSolver &solver) : solver(solver) {}

CounterExampleBuilder::~CounterExampleBuilder() = default;

Trace CounterExampleBuilder::build(const ConcurrentStatePtr &errorState, Formula_nodet *violation) {
  // The path, error state first, and the selector values that choose it.
  std::vector<const ConcurrentState *> path;
  std::vector<std::pair<Formula_nodet *, bool>> choices;
  for (ConcurrentState *state = errorState.get(); state;) {
    ConcurrentState *chosen = state->resolveMerge(solver);
    bool found = chosen == state;
    for (auto record = state->merged.rbegin(); record != state->merged.rend(); ++record) {
      if (record->state.get() == chosen && !found) {
        choices.emplace_back(record->selector, true);
        found = true;
        break;
      }
      choices.emplace_back(record->selector, false);
    }
    path.push_back(chosen);
    state = chosen->prev;
  }
  if (violation) {
    std::vector<Formula_nodet *> roots{violation};
    for (const ConcurrentState *state : path) {
      if (state->guard)
        roots.push_back(state->guard);
      if (state->globals)
        roots.insert(roots.end(), state->globals->begin(), state->globals->end());
      for (const auto &thread : state->threads)
        if (thread.locals)
          roots.insert(roots.end(), thread.locals->begin(), thread.locals->end());
    }
    for (const auto &choice : choices)
      roots.push_back(choice.first);
    Sequential::clearVisitedFrom(roots);
    Cnf cnf;
    violation->addToCnf(cnf);
    for (const auto &choice : choices) {
      const uint32_t literal = choice.first->toCnf(cnf);
      cnf.addClause({choice.second ? literal : Cnf::negate(literal)});
    }
    for (size_t i = 1; i < roots.size(); ++i)
      roots[i]->toCnf(cnf);
    solver.solve(cnf);
  }
  Trace trace;
  for (const ConcurrentState *state : path)
    addStep(trace, *state);
  return trace;
}

void CounterExampleBuilder::addStep(Trace &trace, const ConcurrentState &state) {
  Step step;
  int executed = state.prevThread;
  // A thread start appends the starter; the step belongs to the thread that
  // moved to the started code (a thread a persistent set left out in the
  // same step keeps its place).
  auto at = [](const ConcurrentState::ThreadState &thread) { return thread.pc ? thread.pc : thread.parked; };
  if (state.prev && state.threads.size() > state.prev->threads.size())
    for (size_t t = 0; t < state.prev->threads.size(); ++t)
      if (at(state.threads[t]) != at(state.prev->threads[t])) {
        executed = static_cast<int>(t);
        break;
      }
  if (!trace.empty() && state.prev && executed >= 0) {
    SatSymbolTable::ASTBase *pc = state.threads.at(executed).pc;
    if (pc && pc->asGoto()) {
      const Internal::InternalSymbolTable::ASTBase *origin = pc->getStmt();
      const auto *internalGoto = origin ? origin->asGoto() : nullptr;
      if (!internalGoto || !internalGoto->guard) {
        step.branchTaken = YES;
      } else {
        // The first later step in which the thread has left the goto.
        const auto &targets = pc->asGoto()->targets;
        const Internal::InternalSymbolTable::ASTBase *first = targets.empty() ? nullptr : targets.front()->getStmt();
        step.branchTaken = NO;
        for (const Step &later : trace) {
          if (static_cast<size_t>(executed) >= later.threadLocations.size())
            break;
          const auto *at = later.threadLocations[executed].currentStatement;
          if (at == origin)
            continue;
          if (at == first)
            step.branchTaken = YES;
          break;
        }
      }
    }
  }
  step.executedThread = executed;
  SatSymbolTable *program = state.program();
  if (program) {
    const auto &globals = program->program->globals.symbols;
    std::vector<Internal::InternalSymbolTable::Symbol *> symbols(globals.begin(), globals.end());
    collectValues(state, 0, symbols, step.globalValues);
  }
  for (size_t t = 0; t < state.threads.size(); ++t) {
    ThreadLocation location;
    const SatSymbolTable::ASTBase *pc = at(state.threads[t]);
    location.currentStatement = pc ? pc->getStmt() : nullptr;
    if (SatSymbolTable::Function *function = state.threadFunction(t)) {
      const auto &own = function->function->symbols;
      std::vector<Internal::InternalSymbolTable::Symbol *> symbols(own.begin(), own.end());
      if (state.threads[t].locals)
        collectValues(state, t, symbols, location.localValues);
    }
    step.threadLocations.push_back(location);
  }
  trace.push_front(step);
}

void CounterExampleBuilder::collectValues(const ConcurrentState &state, int thread,
                                          const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                                          ValueMap &map) {
  for (Internal::InternalSymbolTable::Symbol *symbol : symbols) {
    const size_t index = symbol->getVariableIndex();
    Formula_nodet::ValueMemo memo;
    const bool present =
        index < state.globalCount() ||
        (state.threads[thread].locals && index - state.globalCount() < state.threads[thread].locals->size());
    if (!present)
      continue;
    map[symbol] = static_cast<TruthValue>(state.value(index, thread)->evaluate(solver, memo));
  }
}

} // namespace Concurrent
} // namespace Sat
