// Sequential counterexamples: the error state's predecessors are followed
// back to the initial state; at every merged state the model's selectors say
// which of the merged states the concrete path came through.
#include "sat/sequential/CounterExampleBuilder.h"

#include "sat/Cnf.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSolver.h"
#include "sat/sequential/FormulaMarks.h"

namespace Sat {
namespace Sequential {

CounterExampleBuilder::CounterExampleBuilder(const SatSolver &solver) : solver(solver) {}

CounterExampleBuilder::~CounterExampleBuilder() = default;

Internal::CounterExample::Trace CounterExampleBuilder::build(const SatStatePtr &errorState, Formula_nodet *violation) {
  std::vector<SatStatePtr> path;
  // Selector literals fixed to the original model's choices: (selector, value).
  std::vector<std::pair<Formula_nodet *, bool>> choices;
  for (SatStatePtr state = errorState; state;) {
    SatStatePtr chosen = resolveMerged(state, solver);
    for (auto record = state->merged.rbegin(); record != state->merged.rend(); ++record) {
      const bool taken = record->state == chosen;
      choices.emplace_back(record->selector, taken);
      if (taken)
        break;
    }
    path.push_back(chosen);
    state = chosen->prev;
  }
  MinisatSolver completed;
  const SatSolver *model = &solver;
  if (violation) {
    std::vector<Formula_nodet *> roots{violation};
    for (const auto &choice : choices)
      roots.push_back(choice.first);
    for (const SatStatePtr &state : path)
      roots.insert(roots.end(), state->variables->begin(), state->variables->end());
    clearVisitedFrom(roots);
    Cnf cnf;
    violation->addToCnf(cnf);
    for (const auto &choice : choices)
      cnf.addUnit(choice.first->toCnf(cnf), choice.second);
    for (const SatStatePtr &state : path)
      for (Formula_nodet *value : *state->variables)
        value->toCnf(cnf);
    if (completed.solve(cnf))
      model = &completed;
  }
  Internal::CounterExample::Trace trace;
  const SatSymbolTable::ASTBase *following = nullptr;
  bool first = true;
  for (const SatStatePtr &state : path) {
    addStep(trace, state, first ? nullptr : following, *model);
    first = false;
    following = state->pc;
  }
  return trace;
}

void CounterExampleBuilder::addStep(Internal::CounterExample::Trace &trace, const SatStatePtr &state,
                                    const SatSymbolTable::ASTBase *following, const SatSolver &model) {
  using namespace Internal::CounterExample;
  Step step;
  step.executedThread = 0;
  step.branchTaken = NONE;
  if (!trace.empty())
    if (SatSymbolTable::ASTGoto *jump = state->pc->asGoto()) {
      const auto *internalGoto = static_cast<const Internal::InternalSymbolTable::ASTGoto *>(state->pc->getStmt());
      if (!internalGoto || !internalGoto->guard)
        step.branchTaken = YES;
      else
        step.branchTaken = (!jump->targets.empty() && jump->targets[0] == following) ? YES : NO;
    }
  SatSymbolTable *table = state->pc->function->table;
  collectValues(*state, table->program->globals.symbols, step.globalValues, model);
  ThreadLocation location;
  location.currentStatement = state->pc->getStmt();
  collectValues(*state, state->pc->function->function->symbols, location.localValues, model);
  step.threadLocations.push_back(location);
  trace.push_front(step);
}

void CounterExampleBuilder::collectValues(const SatState &state,
                                          const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                                          Internal::CounterExample::ValueMap &values, const SatSolver &model) {
  for (Internal::InternalSymbolTable::Symbol *symbol : symbols) {
    const int index = symbol->getVariableIndex();
    if (index < 0 || static_cast<size_t>(index) >= state.variables->size())
      continue;
    Formula_nodet::ValueMemo memo;
    values[symbol] = static_cast<Internal::CounterExample::TruthValue>((*state.variables)[index]->evaluate(model, memo));
  }
}

} // namespace Sequential
} // namespace Sat
