// The layer loop of the compact counter engine. Its thread choice offers a
// slot as an ample candidate only when the slot's thread can move from every
// valuation of the state and does not open an atomic section, as in the
// hybrid engine; slots that a persistent-set group drops are terminated in
// each successor by their positions in the expanded state.

#include "bdd/counter/CompactCounterModelChecker.h"

#include "analysis/EnabledThreads.h"
#include "bdd/HybridVariableManager.h"
#include "bdd/counter/CompactCounterForwardVisitor.h"
#include "bdd/counter/CounterCheckLoop.h"
#include "bdd/explicit/State.h"
#include "support/ModelCheckingOptions.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

typedef BddSymbolTable::ASTBase Node;

// Reached keeps a merge partner when the merge folds slots: the result then
// lies under another key, and only the partner can still cover the states of
// its own key (replacing it let those states in again without end).
CompactCounterModelChecker::CompactCounterModelChecker(BddSymbolTable *symbolTable)
    : symbolTable(symbolTable), reached(/*replaceOnMerge=*/false), frontier(/*replaceOnMerge=*/true) {}

CompactCounterModelChecker::~CompactCounterModelChecker() = default;

CompactStatePtr CompactCounterModelChecker::initialState(int threads) {
  if (threads < 0)
    throw std::runtime_error("unboundedly many threads not supported!");
  HybridVariableManager &manager = *symbolTable->variableManager;
  // Only copy 0 holds a slot; the free copies stay unconstrained (also with
  // --init-zero) so that a thread placed on one inherits its slot's locals.
  BDD data = manager.initialState().exist(manager.otherThreadsCubeCached(0));
  Node *first = symbolTable->functions.front()->statements.front().get();
  return std::make_shared<CompactCounterState>(static_cast<unsigned>(threads), first, data);
}

bool CompactCounterModelChecker::add(const CompactStatePtr &state) {
  if (!reached.addState(state))
    return false;
  return frontier.addState(state);
}

bool CompactCounterModelChecker::addAll(const CompactStateList &states) {
  bool any = false;
  for (const CompactStatePtr &state : states)
    any = add(state) || any;
  return any;
}

std::list<ThreadGroup> CompactCounterModelChecker::chooseThreads(const CompactStatePtr &state) {
  std::vector<const Node *> pcs;
  for (const auto &slot : state->slots)
    pcs.push_back(slot.pc);
  std::vector<int> enabled = Internal::Concurrent::enabledThreads(
      pcs, state->atomic, state->atomic ? static_cast<std::size_t>(state->holder) : 0);
  if (enabled.size() <= 1 || ModelCheckingOptions::instance().porMode == ModelCheckingOptions::POR_NONE) {
    ThreadGroup group;
    group.toExpand.assign(enabled.begin(), enabled.end());
    return {group};
  }
  std::vector<bool> movable(state->slots.size(), false);
  for (int position : enabled) {
    const CompactCounterState::Slot &slot = state->slots[static_cast<std::size_t>(position)];
    movable[static_cast<std::size_t>(position)] = mayBeAmpleAlone(slot.pc, state->data, slot.index);
  }
  return chooseCounterThreads(state->statements(), enabled, movable);
}

CompactStateList CompactCounterModelChecker::successors(const CompactStatePtr &state, int position,
                                                        const std::list<int> &dropped) {
  CompactCounterForwardVisitor visitor(state, position, dropped);
  visitor.run();
  error = error || visitor.error;
  return visitor.successors;
}

bool CompactCounterModelChecker::step() {
  CompactCounterQueue oldFrontier(/*replaceOnMerge=*/true);
  oldFrontier.swap(frontier);
  CompactStateList newStates;
  oldFrontier.forEach([&](const CompactStatePtr &state) {
    for (const ThreadGroup &group : chooseThreads(state))
      for (int position : group.toExpand)
        newStates.splice(newStates.end(), successors(state, position, group.toDrop));
  });
  return addAll(newStates);
}

void CompactCounterModelChecker::collectThreadStates(ThreadStateSet &set) const {
  set.clear();
  reached.forEach([&](const CompactStatePtr &state) { state->collectThreadStates(set); });
}

void CompactCounterModelChecker::check() {
  checkCounterLayers(*this, [this](int threads) { add(initialState(threads)); });
}

} // namespace Concurrent
} // namespace Bdd
