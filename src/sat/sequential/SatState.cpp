// Sequential symbolic states: successor construction, copy-on-write values,
// merging of two states at one statement through a fresh selector input, and
// instantiation of statement formulas on a state.
#include "sat/sequential/SatState.h"

#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/SatSolver.h"

namespace Sat {
namespace Sequential {

SatState::SatState(SatSymbolTable::ASTBase *pc) : pc(pc) {}

SatState::SatState(SatSymbolTable::ASTBase *pc, const std::shared_ptr<SatState> &predecessor)
    : pc(pc), prev(predecessor), caller(predecessor->caller), stackDepth(predecessor->stackDepth),
      variables(predecessor->variables), guard(predecessor->guard),
      pathEdgeContainsNondetSummary(predecessor->pathEdgeContainsNondetSummary),
      excludeFromNondet(predecessor->excludeFromNondet) {
  // The predecessor's entry, which is the predecessor itself when it opened
  // its path edge.
  if (predecessor->entryIsSelf)
    entry = predecessor;
  else
    entry = predecessor->entry;
}

SatState::~SatState() {
  // Long predecessor chains would otherwise be released recursively.
  std::vector<std::shared_ptr<SatState>> pending;
  if (prev && prev.use_count() == 1)
    pending.push_back(std::move(prev));
  while (!pending.empty()) {
    std::shared_ptr<SatState> state = std::move(pending.back());
    pending.pop_back();
    if (state.use_count() == 1 && state->prev && state->prev.use_count() == 1)
      pending.push_back(std::move(state->prev));
  }
}

void SatState::unshareVariables() {
  if (variables && variables.use_count() == 1)
    return;
  variables = variables ? std::make_shared<Variables>(*variables) : std::make_shared<Variables>();
}

void SatState::merge(FormulaFactory &factory, const std::shared_ptr<SatState> &other) {
  unshareVariables();
  Formula_nodet *selector = factory.newVariable();
  guard = factory.mkMux(selector, other->guard, guard);
  Variables &values = *variables;
  const Variables &otherValues = *other->variables;
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = factory.mkIte(selector, otherValues[i], values[i]);
  merged.push_back({selector, other});
  other->dontTouchAgain = true;
  excludeFromNondet = excludeFromNondet || other->excludeFromNondet;
  ++ProblemStatistics::instance->statesMerged;
}

Formula_nodet *substituteState(FormulaFactory &factory, Formula_nodet *formula, FormulaMap &memo,
                               const SatState &state, const SatState *next) {
  if (formula->isConstant())
    return formula;
  auto position = memo.lower_bound(formula);
  if (position != memo.end() && !memo.key_comp()(formula, position->first))
    return position->second;
  Formula_nodet *result = nullptr;
  switch (formula->kind) {
  case Formula_nodet::VAR:
    result = (*state.variables)[formula->index];
    break;
  case Formula_nodet::PRIMED_VAR:
    result = (*next->variables)[formula->index];
    break;
  case Formula_nodet::FRESH:
    result = factory.newVariable();
    break;
  case Formula_nodet::AND:
  case Formula_nodet::OR: {
    std::vector<Formula_nodet *> operands;
    operands.reserve(formula->children.size());
    for (Formula_nodet *child : formula->children)
      operands.push_back(substituteState(factory, child, memo, state, next));
    result = formula->kind == Formula_nodet::AND ? factory.mkAndList(operands) : factory.mkOrList(operands);
    break;
  }
  case Formula_nodet::NOT:
    result = factory.mkNot(substituteState(factory, formula->left, memo, state, next));
    break;
  case Formula_nodet::EQ:
  case Formula_nodet::NEQ: {
    Formula_nodet *right = substituteState(factory, formula->right, memo, state, next);
    Formula_nodet *left = substituteState(factory, formula->left, memo, state, next);
    result = formula->kind == Formula_nodet::EQ ? factory.mkEq(left, right) : factory.mkNeq(left, right);
    break;
  }
  default:
    result = formula;
    break;
  }
  memo.insert(position, {formula, result});
  return result;
}

SatStatePtr resolveMerged(const SatStatePtr &state, const SatSolver &solver) {
  for (auto record = state->merged.rbegin(); record != state->merged.rend(); ++record) {
    Formula_nodet::ValueMemo memo;
    if (record->selector->evaluate(solver, memo) == 2)
      return record->state;
  }
  return state;
}

} // namespace Sequential
} // namespace Sat
