// Sequential symbolic states: successor construction, copy-on-write values,
// merging of two states at one statement through a fresh selector input, and
// instantiation of statement formulas on a state.
#include "sat/sequential/SatState.h"

#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"
#include "sat/SatSolver.h"

#include <cassert>
#include <ostream>
#include <unordered_set>

namespace Sat {
namespace Sequential {

SatState::SatState(SatSymbolTable::ASTBase *pc) : pc(pc) {}

// Copies the predecessor's value-vector pointer, so the two states share one vector until one of
// them calls unshareVariables. With `linkPredecessor` false, the caller and entry links are still
// taken over but `prev` is not.
SatState::SatState(SatSymbolTable::ASTBase *pc, const std::shared_ptr<SatState> &predecessor, bool linkPredecessor)
    : pc(pc), prev(linkPredecessor ? predecessor : nullptr), caller(predecessor->caller),
      stackDepth(predecessor->stackDepth), variables(predecessor->variables), guard(predecessor->guard),
      pathEdgeContainsNondetSummary(predecessor->pathEdgeContainsNondetSummary),
      excludeFromNondet(predecessor->excludeFromNondet), unreadInputs(predecessor->unreadInputs) {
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
  // Only a predecessor owned by this state alone is unwound; a shared one stays alive for its
  // other owners.
  if (prev && prev.use_count() == 1)
    pending.push_back(std::move(prev));
  while (!pending.empty()) {
    std::shared_ptr<SatState> state = std::move(pending.back());
    pending.pop_back();
    // Each popped state that is about to die first hands over its own sole-owned predecessor. Its
    // destructor then finds `prev` empty, so a chain of n states is released in a loop of n steps
    // instead of n nested destructor calls.
    if (state.use_count() == 1 && state->prev && state->prev.use_count() == 1)
      pending.push_back(std::move(state->prev));
  }
}

void SatState::unshareVariables() {
  // As sole owner, writes already cannot reach another state. Otherwise the values are copied, or
  // an empty vector is made when there were none.
  if (variables && variables.use_count() == 1)
    return;
  variables = variables ? std::make_shared<Variables>(*variables) : std::make_shared<Variables>();
}

Formula_nodet *SatState::peekValue(size_t index) const {
  Formula_nodet *value = (*variables)[index];
  // A null value falls back to the shared input slot, which is still null when the input has not
  // been read.
  if (!value && unreadInputs)
    value = (*unreadInputs)[index];
  return value;
}

Formula_nodet *SatState::valueAt(size_t index, FormulaFactory &factory) const {
  Formula_nodet *value = (*variables)[index];
  if (value)
    return value;
  assert(unreadInputs && "a state without values");
  // The slot lives in the vector shared by every descendant of the arbitrary state. The first read
  // by any of them makes the input, and every later read gets the same node, even through a const
  // state.
  Formula_nodet *&input = (*unreadInputs)[index];
  if (!input)
    input = factory.newVariable();
  return input;
}

void SatState::merge(FormulaFactory &factory, const std::shared_ptr<SatState> &other) {
  // Unsharing comes first so that the merged values do not leak into states that share the old
  // vector.
  unshareVariables();
  Formula_nodet *selector = factory.newVariable();
  // A true selector picks `other` and a false one picks this state, both for the guard and, below,
  // for each value.
  guard = factory.mkMux(selector, other->guard, guard);
  Variables &values = *variables;
  for (size_t i = 0; i < values.size(); ++i) {
    Formula_nodet *value = valueAt(i, factory);
    Formula_nodet *mergedValue = factory.mkIte(selector, other->valueAt(i, factory), value);
    // Writing only the slots that changed keeps untouched nodes of the persistent vector shared.
    if (mergedValue != values[i])
      values.set(i, mergedValue);
  }
  merged.push_back({selector, other});
  other->dontTouchAgain = true;
  excludeFromNondet = excludeFromNondet || other->excludeFromNondet;
  ++ProblemStatistics::instance->statesMerged;
}

Formula_nodet *substituteState(FormulaFactory &factory, Formula_nodet *formula, FormulaMap &memo, const SatState &state,
                               const SatState *next) {
  return rebuildFormula(factory, formula, memo, [&](Formula_nodet *leaf) {
    switch (leaf->kind) {
    case Formula_nodet::VAR:
      return state.valueAt(leaf->index, factory);
    case Formula_nodet::PRIMED_VAR:
      return next->valueAt(leaf->index, factory);
    default:
      return factory.newVariable();
    }
  });
}

SatStatePtr resolveMerged(const SatStatePtr &state, const SatSolver &solver) {
  // Records are tried newest first, each with a fresh memo. The first selector whose evaluation
  // under the solver's model yields 2 names the chosen state.
  for (auto record = state->merged.rbegin(); record != state->merged.rend(); ++record) {
    Formula_nodet::ValueMemo memo;
    if (record->selector->evaluate(solver, memo) == 2)
      return record->state;
  }
  return state;
}

bool SatState::isMergedFrom(const SatState &other) const {
  if (&other == this)
    return true;
  // Only direct merge records are checked; a state merged into a merged state is not found.
  for (const MergeRecord &record : merged)
    if (record.state.get() == &other)
      return true;
  return false;
}

bool SatState::sameAs(const SatState &other) const {
  if (getEntry() != other.getEntry() || guard != other.guard)
    return false;
  const Variables &mine = *variables;
  const Variables &theirs = *other.variables;
  const SatSymbolTable::VariableSet &alive = pc->alive;
  for (size_t i = 0; i < mine.size(); ++i) {
    // Variables dead at the statement are skipped. Indices past the alive set count as alive.
    if (i < alive.size() && !alive.test(i))
      continue;
    // `other` has fewer variables than this live index needs, so the states differ. Extra
    // variables of `other` are never looked at.
    if (i >= theirs.size())
      return false;
    Formula_nodet *value = peekValue(i);
    // Two inputs not made yet are the same only when they are one input.
    if (value != other.peekValue(i) || (!value && unreadInputs != other.unreadInputs))
      return false;
  }
  ++ProblemStatistics::instance->homomorphDiscardedStates;
  return true;
}

std::vector<SatStatePtr> SatState::ancestors() const {
  std::vector<SatStatePtr> found;
  // Seeding `seen` with this state keeps it out of the result, even when a merge record or
  // predecessor leads back to it.
  std::unordered_set<const SatState *> seen{this};
  auto reach = [&found, &seen](const SatStatePtr &state) {
    if (state && seen.insert(state.get()).second)
      found.push_back(state);
  };
  reach(prev);
  for (const MergeRecord &record : merged)
    reach(record.state);
  // `found` doubles as the queue: the index walks it while reach appends, which gives
  // breadth-first order.
  for (size_t next = 0; next < found.size(); ++next) {
    const SatStatePtr current = found[next];
    reach(current->prev);
    for (const MergeRecord &record : current->merged)
      reach(record.state);
  }
  return found;
}

std::ostream &SatState::printHead(std::ostream &os) const {
  os << "[STATE @ " << serial << "] ('" << pc->function->getName() << "': pc=" << pc->number;
  if (caller)
    os << ", caller=" << caller->pc->number << " @ " << caller->serial;
  os << ", stackDepth=" << stackDepth << ", recursionDepth=" << recursionDepth;
  if (prev)
    os << ", prev=" << prev->pc->number;
  os << ", #variables: " << (variables ? variables->size() : 0) << ", guard=";
  if (guard)
    guard->print(os);
  return os << ", afterNondetSummary: " << afterNondetSummary
            << ", pathEdgeContainsNondetSummary: " << pathEdgeContainsNondetSummary
            << ", dontTouchAgain: " << dontTouchAgain << ", excludeFromNondet: " << excludeFromNondet << ")\n";
}

std::ostream &SatState::print(std::ostream &os) const {
  printHead(os);
  if (variables)
    for (size_t i = 0; i < variables->size(); ++i) {
      os << i << "=";
      // Peeking avoids making inputs just to print them.
      if (Formula_nodet *value = peekValue(i))
        value->print(os);
      else
        os << "(unread input)";
      os << "\n";
    }
  return os;
}

std::ostream &SatState::print(std::ostream &os, const FormulaFactory &factory) const {
  printHead(os);
  if (variables)
    for (size_t i = 0; i < variables->size(); ++i) {
      os << i << "=";
      if (Formula_nodet *value = peekValue(i))
        printNumbered(os, factory, *value);
      else
        os << "(unread input)";
      os << "\n";
    }
  return os;
}

} // namespace Sequential
} // namespace Sat
