// Sequential counterexamples: the error state's predecessors are followed
// back to the initial state; at every merged state the model's selectors say
// which of the merged states the concrete path came through.
#include "sat/sequential/CounterExampleBuilder.h"

#include "sat/Cnf.h"
#include "sat/MinisatSolver.h"
#include "sat/SatSolver.h"
#include "sat/sequential/FormulaMarks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace Sat {
namespace Sequential {

CounterExampleBuilder::CounterExampleBuilder(const SatSolver &solver) : solver(solver) {}

CounterExampleBuilder::~CounterExampleBuilder() = default;

Internal::CounterExample::Trace CounterExampleBuilder::build(const SatStatePtr &errorState, Formula_nodet *violation) {
  std::vector<SatStatePtr> path;
  // Selector literals fixed to the original model's choices: (selector, value).
  std::vector<std::pair<Formula_nodet *, bool>> choices;
  // The walk goes back from the error state through each chosen predecessor's `prev` and stops at
  // the initial state, whose `prev` is null.
  for (SatStatePtr state = errorState; state;) {
    SatStatePtr chosen = resolveMerged(state, solver);
    // Merge records are read newest first. Each one passed before the chosen record is fixed false
    // and the chosen one true, and older records stay free. For records A, B, C with B chosen,
    // this gives (C, false) and (B, true).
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
  // Without `violation`, values come straight from the solver's model, and inputs that it leaves
  // open stay undetermined (1).
  if (violation) {
    std::vector<Formula_nodet *> roots{violation};
    for (const auto &choice : choices)
      roots.push_back(choice.first);
    for (const SatStatePtr &state : path)
      roots.insert(roots.end(), state->variables->begin(), state->variables->end());
    // Marks are reset over every root before encoding, so the `toCnf` calls below start from
    // unmarked nodes.
    clearVisitedFrom(roots);
    Cnf cnf;
    violation->addToCnf(cnf);
    // Pinning each selector to its recorded choice makes the new model go through the same merged
    // states as the original path.
    for (const auto &choice : choices)
      cnf.addUnit(choice.first->toCnf(cnf), choice.second);
    for (const SatStatePtr &state : path)
      for (Formula_nodet *value : *state->variables)
        value->toCnf(cnf);
    // If the extended CNF has no model, the original solver's model is used and open values stay
    // 1.
    if (completed.solve(cnf))
      model = &completed;
  }
  // The path was collected from the error state backwards; it is reversed so the trace runs from
  // the initial state.
  std::reverse(path.begin(), path.end());
  std::vector<Valuation> values;
  values.reserve(path.size());
  // One memo serves all states, so subformulas shared between states are evaluated once.
  Formula_nodet::ValueMemo memo;
  for (const SatStatePtr &state : path) {
    Valuation valuation;
    valuation.reserve(state->variables->size());
    for (Formula_nodet *value : *state->variables)
      valuation.push_back(value->evaluate(*model, memo));
    values.push_back(std::move(valuation));
  }
  settleDeadValues(path, values);
  Internal::CounterExample::Trace trace;
  for (size_t i = 0; i < path.size(); ++i)
    addStep(trace, *path[i], i + 1 < path.size() ? path[i + 1]->pc : nullptr, values[i]);
  return trace;
}

namespace {

// Value of a statement's expression on concrete values: 0 false, 2 true, 1
// where a nondeterministic choice (or a next-state value) decides.
int evaluateConcrete(const Formula_nodet *formula, const CounterExampleBuilder::Valuation &values) {
  // Post-order with its own stack and one value per node: formulas are
  // graphs, and nest as deep as the input.
  std::unordered_map<const Formula_nodet *, int> memo;
  struct Frame {
    const Formula_nodet *node;
    size_t next;
  };
  std::vector<Frame> stack{{formula, 0}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const Formula_nodet *node = frame.node;
    // A frame is revisited until `operand` runs out, which it signals with null. Operands that are
    // already memoized are not pushed again, so a shared node is computed once.
    if (const Formula_nodet *operand = node->operand(frame.next)) {
      ++frame.next;
      if (!memo.count(operand))
        stack.push_back({operand, 0});
      continue;
    }
    stack.pop_back();
    // Kinds without a case below, such as fresh inputs, stay 1.
    int value = 1;
    switch (node->kind) {
    case Formula_nodet::CONST_TRUE:
      value = 2;
      break;
    case Formula_nodet::CONST_FALSE:
      value = 0;
      break;
    case Formula_nodet::VAR:
      // A variable index beyond the valuation counts as unknown.
      value = node->index < values.size() ? values[node->index] : 1;
      break;
    case Formula_nodet::NOT:
      // 2 − v swaps 0 and 2 and leaves 1 as it is.
      value = 2 - memo.at(node->left);
      break;
    case Formula_nodet::AND:
    case Formula_nodet::OR: {
      // Kleene: an absorbing operand decides, else an unknown one.
      const int absorbing = node->kind == Formula_nodet::AND ? 0 : 2;
      // The value starts at the identity, 2 for AND. AND over (2, 1, 0) becomes 1 at the unknown
      // operand and then 0, where the loop breaks; AND over (2, 1) gives 1.
      value = 2 - absorbing;
      for (const Formula_nodet *child : node->children) {
        const int operand = memo.at(child);
        if (operand == absorbing) {
          value = absorbing;
          break;
        }
        if (operand == 1)
          value = 1;
      }
      break;
    }
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ: {
      const int left = memo.at(node->left);
      const int right = memo.at(node->right);
      // For EQ, operands 2 and 2 give 2 and operands 0 and 2 give 0; NEQ inverts both results. Any
      // unknown operand gives 1.
      value = (left == 1 || right == 1) ? 1 : (left == right) == (node->kind == Formula_nodet::EQ) ? 2 : 0;
      break;
    }
    default:
      break;
    }
    memo[node] = value;
  }
  return memo.at(formula);
}

// Gives every variable that is dead at `statement` its determined value, where
// there is one.
void settle(const SatSymbolTable::ASTBase &statement, const CounterExampleBuilder::Valuation &determined,
            CounterExampleBuilder::Valuation &values) {
  // Only variables that are dead at `statement` and have a determined value are overwritten; live
  // variables keep the model's value.
  const BitSet &alive = statement.alive;
  for (size_t i = 0; i < values.size() && i < determined.size(); ++i)
    if (i < alive.size() && !alive[i] && determined[i] != 1)
      values[i] = determined[i];
}

} // namespace

void CounterExampleBuilder::settleDeadValues(const std::vector<SatStatePtr> &path, std::vector<Valuation> &values) {
  // Values of callers waiting for a return, innermost last.
  std::vector<std::pair<SatSymbolTable::ASTCall *, Valuation>> callers;
  // Each consecutive pair of states is handled in turn. `determined` holds what executing state
  // i's statement gives to state i+1, and every entry starts as unknown.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    SatSymbolTable::ASTBase *statement = path[i]->pc;
    SatSymbolTable::ASTBase *next = path[i + 1]->pc;
    const Valuation &current = values[i];
    Valuation determined(values[i + 1].size(), 1);
    const size_t globals = statement->function->table->globalCount;
    if (SatSymbolTable::ASTCall *call = statement->asCall()) {
      // If the next state is not the callee's first statement, the call was not entered. Nothing
      // is settled, and no caller is pushed.
      if (call->callee->statements.empty() || next != call->callee->statements.front())
        continue; // the call was summarised
      // Globals carry over, and argument a goes to index globals + a. With 3 globals, the first
      // argument lands at index 3.
      std::copy(current.begin(), current.begin() + std::min(globals, current.size()), determined.begin());
      for (size_t a = 0; a < call->arguments.size() && globals + a < determined.size(); ++a)
        determined[globals + a] = evaluateConcrete(call->arguments[a], current);
      // The caller's valuation is saved so that the matching return can restore the caller's
      // locals.
      callers.emplace_back(call, current);
    } else if (SatSymbolTable::ASTReturn *ret = statement->asReturn()) {
      if (callers.empty())
        continue;
      const std::pair<SatSymbolTable::ASTCall *, Valuation> caller = callers.back();
      callers.pop_back();
      SatSymbolTable::ASTCall *call = caller.first;
      // The caller is popped even when the return does not go to the call's successor or the sizes
      // differ; in that case nothing is settled.
      if (next != call->next || caller.second.size() != determined.size())
        continue;
      // The caller's locals come back, the globals are taken from the callee's state, and each
      // return target gets its return value evaluated on the callee's values.
      determined = caller.second;
      std::copy(current.begin(), current.begin() + std::min(globals, current.size()), determined.begin());
      for (size_t r = 0; r < call->returnTargets.size() && r < ret->values.size(); ++r)
        if (call->returnTargets[r] >= 0 && static_cast<size_t>(call->returnTargets[r]) < determined.size())
          determined[call->returnTargets[r]] = evaluateConcrete(ret->values[r], current);
    } else {
      if (current.size() != determined.size())
        continue;
      determined = current;
      if (SatSymbolTable::ASTAssign *assign = statement->asAssign()) {
        // When an assignment carries a nontrivial constraint, its targets are left unknown, since
        // the constraint and not the expression picks their values.
        const bool constrained = assign->constraint && !assign->constraint->isTrue();
        for (const SatSymbolTable::ASTAssign::Assignment &assignment : assign->assignments)
          if (assignment.first >= 0 && static_cast<size_t>(assignment.first) < determined.size())
            determined[assignment.first] = constrained ? 1 : evaluateConcrete(assignment.second, current);
      }
    }
    // Settling uses liveness at the next state's statement, which is where the values of state i+1
    // are observed.
    settle(*next, determined, values[i + 1]);
  }
}

void CounterExampleBuilder::addStep(Internal::CounterExample::Trace &trace, const SatState &state,
                                    const SatSymbolTable::ASTBase *following, const Valuation &values) {
  using namespace Internal::CounterExample;
  Step step;
  // A sequential trace has a single thread, so the thread is always 0 and there is one location.
  step.executedThread = 0;
  step.branchTaken = NONE;
  // A branch is recorded only for a goto step that has a following state.
  if (following)
    if (SatSymbolTable::ASTGoto *jump = state.pc->asGoto()) {
      const auto *internalGoto = static_cast<const Internal::InternalSymbolTable::ASTGoto *>(state.pc->getStmt());
      // A goto with no internal goto or no guard is taken unconditionally. A guarded goto counts
      // as taken when the following statement is its first target.
      if (!internalGoto || !internalGoto->guard)
        step.branchTaken = YES;
      else
        step.branchTaken = (!jump->targets.empty() && jump->targets[0] == following) ? YES : NO;
    }
  SatSymbolTable *table = state.pc->function->table;
  collectValues(table->program->globals.symbols, values, step.globalValues);
  ThreadLocation location;
  location.currentStatement = state.pc->getStmt();
  collectValues(state.pc->function->function->symbols, values, location.localValues);
  step.threadLocations.push_back(location);
  trace.push_back(step);
}

void CounterExampleBuilder::collectValues(const std::vector<Internal::InternalSymbolTable::Symbol *> &symbols,
                                          const Valuation &values, Internal::CounterExample::ValueMap &map) {
  for (Internal::InternalSymbolTable::Symbol *symbol : symbols) {
    // Symbols with a negative or out-of-range index are left out of the map; the 0/1/2 values are
    // cast to truth values as they are.
    const int index = symbol->getVariableIndex();
    if (index >= 0 && static_cast<size_t>(index) < values.size())
      map[symbol] = static_cast<Internal::CounterExample::TruthValue>(values[index]);
  }
}

} // namespace Sequential
} // namespace Sat
