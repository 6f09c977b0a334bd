// The layer loop of the split-globals counter engine and its thread choice.
// Threads dropped by a partial-order group are named by their slots' identity
// (statement, locals, count) in the expanded state, since the successor's
// slot order may differ from it.

#include "bdd/counter/CounterModelChecker.h"

#include "analysis/AmpleSets.h"
#include "analysis/EnabledThreads.h"
#include "analysis/PersistentSets.h"
#include "bdd/HybridVariableManager.h"
#include "bdd/counter/CounterCheckLoop.h"
#include "bdd/counter/CounterSplitGlobalsForwardVisitor.h"
#include "bdd/explicit/State.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace Bdd {
namespace Concurrent {

typedef BddSymbolTable::ASTBase Node;

bool mayBeAmpleAlone(Node *pc, const BDD &data, unsigned copy) {
  if (!pc)
    return false;
  HybridVariableManager &manager = *pc->function->table->variableManager;
  switch (pc->kind) {
  case BddSymbolTable::CALL:
  case BddSymbolTable::DEAD:
  case BddSymbolTable::ATOMIC_BEGIN:
    return false;
  case BddSymbolTable::ASSUME:
    return data.leq(manager.swapWithFirstThread(copy, static_cast<BddSymbolTable::ASTAssume *>(pc)->condition));
  case BddSymbolTable::ASSIGN: {
    auto *assign = static_cast<BddSymbolTable::ASTAssign *>(pc);
    BDD nextCube = assign->assignedCube.permute(manager.currentToNext);
    return data.leq(manager.swapWithFirstThread(copy, assign->relation.exist(nextCube)));
  }
  case BddSymbolTable::GOTO: {
    auto *jump = static_cast<BddSymbolTable::ASTGoto *>(pc);
    if (!jump->condition.isNull())
      return true;
    for (Node *target : jump->targets)
      if (target && target != jump)
        return true;
    return false;
  }
  default:
    return true;
  }
}

std::list<ThreadGroup>
chooseCounterThreads(const std::vector<const Internal::InternalSymbolTable::ASTBase *> &statements,
                     std::vector<int> enabled, const std::vector<bool> &movable) {
  const auto mode = ModelCheckingOptions::instance().porMode;
  auto full = [&] {
    ThreadGroup group;
    group.toExpand.assign(enabled.begin(), enabled.end());
    return std::list<ThreadGroup>{group};
  };
  if (enabled.size() <= 1 || mode == ModelCheckingOptions::POR_NONE)
    return full();
  if (mode == ModelCheckingOptions::POR_AMPLE || mode == ModelCheckingOptions::POR_AMPLE_PER ||
      mode == ModelCheckingOptions::POR_CAR_AMPLE) {
    Internal::Concurrent::AmpleSets ample;
    if (ample.compute(statements, enabled, &movable)) {
      ++ProblemStatistics::instance->invisibleTransitions;
      return full();
    }
  }
  if (mode == ModelCheckingOptions::POR_PER || mode == ModelCheckingOptions::POR_AMPLE_PER) {
    Internal::Concurrent::PersistentSets persistent;
    auto groups = persistent.compute(statements, enabled);
    if (groups.size() == 1)
      ++ProblemStatistics::instance->visibleTransitions;
    else
      ++ProblemStatistics::instance->persistentSets;
    if (groups.empty())
      return full();
    std::list<ThreadGroup> result;
    for (const auto &group : groups) {
      ThreadGroup g;
      g.toExpand.assign(group.first.begin(), group.first.end());
      g.toDrop.assign(group.second.begin(), group.second.end());
      result.push_back(g);
    }
    return result;
  }
  return full();
}

// The two queues keyed by occupied program counters: Karp-Miller filter,
// trashing ratio, and merge inputs kept in reached.
template <class QueueT>
constexpr bool usesBitSets =
    std::is_same<QueueT, CounterSplitGlobalsQueue2>::value || std::is_same<QueueT, CounterSplitGlobalsQueue>::value;

template <class QueueT>
CounterModelChecker<QueueT>::CounterModelChecker(BddSymbolTable *symbolTable)
    : symbolTable(symbolTable), reached(/*keepOrReplace=*/usesBitSets<QueueT>),
      frontier(/*keepOrReplace=*/!usesBitSets<QueueT>) {
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value)
    reached.trackCoverage();
}

template <class QueueT> CounterModelChecker<QueueT>::~CounterModelChecker() = default;

template <class QueueT> CounterStatePtr CounterModelChecker<QueueT>::initialState(int threads) {
  HybridVariableManager &manager = *symbolTable->variableManager;
  BDD initial = manager.initialCounterState(threads < 0 ? 1u : static_cast<unsigned>(threads));
  BDD globals = initial.exist(manager.localsCube);
  BDD local = initial.exist(manager.globalsCube);
  Node *first = symbolTable->functions.front()->statements.front().get();
  return std::make_shared<CounterSplitGlobalsState>(globals, first, local, threads);
}

template <class QueueT> bool CounterModelChecker<QueueT>::add(const CounterStatePtr &state, TrashedStates &collector) {
  if (!reached.addState(state, collector))
    return false;
  return frontier.addState(state, collector);
}

template <class QueueT>
bool CounterModelChecker<QueueT>::addAll(const CounterStateList &states, TrashedStates &collector) {
  bool any = false;
  for (const CounterStatePtr &state : states)
    any = add(state, collector) || any;
  return any;
}

template <class QueueT>
bool CounterModelChecker<QueueT>::addLayer(const CounterStateList &states, TrashedStates &layerTrash) {
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue>::value) {
    {
      TrashedStates withinLayer;
      for (const CounterStatePtr &state : states)
        frontier.addState(state, withinLayer);
    }
    CounterStateList offered;
    frontier.forEach([&](const CounterStatePtr &state) { offered.push_back(state); });
    bool any = false;
    TrashedStates rejected;
    for (const CounterStatePtr &state : offered) {
      if (reached.addState(state, layerTrash))
        any = true;
      else
        rejected.insert(state);
    }
    frontier.removeTrashed(rejected);
    return any;
  } else {
    return addAll(states, layerTrash);
  }
}

template <class QueueT>
std::list<ThreadGroup> CounterModelChecker<QueueT>::chooseThreads(const CounterStatePtr &state) {
  std::vector<const Node *> pcs;
  for (const auto &slot : state->slots)
    pcs.push_back(slot.pc);
  std::vector<int> enabled = Internal::Concurrent::enabledThreads(
      pcs, state->atomic, state->atomic ? static_cast<std::size_t>(state->activePosition()) : 0);
  if (enabled.size() <= 1 || ModelCheckingOptions::instance().porMode == ModelCheckingOptions::POR_NONE) {
    ThreadGroup group;
    group.toExpand.assign(enabled.begin(), enabled.end());
    return {group};
  }
  // Slots that never empty may not move alone: an omega slot, or a slot at a
  // thread start (the started thread may come back to it); otherwise the
  // other slots would be postponed forever.
  std::vector<bool> movable;
  for (const auto &slot : state->slots)
    movable.push_back(slot.counter != CounterSplitGlobalsState::OMEGA && slot.pc &&
                      slot.pc->kind != BddSymbolTable::THREAD_START &&
                      mayBeAmpleAlone(slot.pc, state->globals & slot.local, 0));
  return chooseCounterThreads(state->statements(), enabled, movable);
}

template <class QueueT>
CounterStateList CounterModelChecker<QueueT>::successors(const CounterStatePtr &state, int position) {
  CounterSplitGlobalsForwardVisitor visitor(state, position);
  visitor.run();
  error = error || visitor.error;
  return visitor.successors;
}

// What expanding one reached state gave: its successors after the thread
// groups' drops and the Karp-Miller filter, in order, with what offering
// them last found, and what the expansion counted.
template <class QueueT> struct CounterModelChecker<QueueT>::Expansion {
  struct Successor {
    CounterStatePtr state;
    int idOffset = 0;        // its serial number minus the first one the expansion drew
    CounterStatePtr coverer; // the reached state that covered it quietly at its last offer
    std::size_t mark = 0;    // reached's insertion mark at that offer
  };
  CounterStatePtr state; // keeps the address taken
  std::vector<Successor> successors;
  int idsDrawn = 0;
  bool coversState = false; // a successor covers the state strictly (trashing ratio)
  std::vector<uint32_t> counted;
};

// Rows that the thread choice and the successor visitor count per expansion.
static uint32_t ProblemStatistics::*const expansionRows[] = {
    &ProblemStatistics::invisibleTransitions,
    &ProblemStatistics::visibleTransitions,
    &ProblemStatistics::persistentSets,
    &ProblemStatistics::splitExpansionsPerVariable,
    &ProblemStatistics::splitExpansionsAvoided,
    &ProblemStatistics::dynamicConstraintStatements,
    &ProblemStatistics::dynamicNonConstraintStatements,
};

template <class QueueT>
CounterStateList CounterModelChecker<QueueT>::expandState(const CounterStatePtr &state, bool &coversState) {
  constexpr bool karpMiller = usesBitSets<QueueT>;
  const bool unbounded = ModelCheckingOptions::instance().unboundedThreads;
  CounterStateList kept;
  for (const ThreadGroup &group : chooseThreads(state)) {
    std::vector<CounterSplitGlobalsState::Slot> dropped;
    for (int position : group.toDrop)
      dropped.push_back(*state->slotAt(static_cast<unsigned>(position)));
    for (int position : group.toExpand) {
      CounterStateList found = successors(state, position);
      for (const CounterStatePtr &successor : found) {
        if (!dropped.empty())
          successor->removeThreads(dropped);
        if (karpMiller && unbounded && successor->hasOmega() && successor->predecessor) {
          const CounterSplitGlobalsState &predecessor = *successor->predecessor;
          int c = predecessor.mayBeCoveredBy(*successor)
                      ? CounterSplitGlobalsState::compareCoverage(predecessor, *successor)
                      : 0;
          if (c == 1)
            continue;
          if (c == 2)
            coversState = true;
        }
        kept.push_back(successor);
      }
    }
  }
  return kept;
}

template <class QueueT> bool CounterModelChecker<QueueT>::step() {
  if (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value)
    return stepOverReached();
  constexpr bool karpMiller = usesBitSets<QueueT>;
  QueueT oldFrontier(false);
  oldFrontier.swap(frontier);
  CounterStateList newStates;
  TrashedStates layerTrash;
  oldFrontier.forEach([&](const CounterStatePtr &state) {
    bool coversState = false;
    newStates.splice(newStates.end(), expandState(state, coversState));
    if (coversState)
      markTrashed(layerTrash, state);
  });
  if (karpMiller) {
    long double trashed = layerTrash.size(), kept = newStates.size();
    trashingRatio = static_cast<float>(100.0L * trashed / kept);
  }
  if (std::is_same<QueueT, CounterSplitGlobalsQueue>::value)
    return addLayer(newStates, layerTrash);
  return addAll(newStates, layerTrash);
}

template <class QueueT>
void CounterModelChecker<QueueT>::expandFirstTime(const CounterStatePtr &state, Expansion &expansion) {
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  std::vector<uint32_t> before;
  for (auto row : expansionRows)
    before.push_back(statistics.*row);
  const int firstId = CounterSplitGlobalsState::peekNextId();
  expansion.state = state;
  for (const CounterStatePtr &successor : expandState(state, expansion.coversState)) {
    typename Expansion::Successor kept;
    kept.state = successor;
    kept.idOffset = successor->id - firstId;
    expansion.successors.push_back(std::move(kept));
  }
  expansion.idsDrawn = CounterSplitGlobalsState::peekNextId() - firstId;
  for (std::size_t i = 0; i < before.size(); ++i)
    expansion.counted.push_back(statistics.*expansionRows[i] - before[i]);
}

// Every layer expands every reached state. A reached state never changes, so
// its successors are computed once; later layers offer copies of them (with
// the serial numbers a new computation would draw) and count what the
// computation would count. A copy whose last offer was covered before the
// covering check removed anything, and whose coverer reached still holds
// with nothing stored since that the check would meet first, would be
// covered in the same way again: it only counts as subsumed.
template <class QueueT> bool CounterModelChecker<QueueT>::stepOverReached() {
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
    QueueT oldFrontier(false);
    oldFrontier.swap(frontier);
    ProblemStatistics &statistics = *ProblemStatistics::instance;
    struct Offer {
      typename Expansion::Successor *successor;
      CounterStatePtr state; // null: a copy is made when needed
      int id;
    };
    std::vector<Offer> offers;
    unsigned coveredStates = 0;
    std::unordered_map<const CounterSplitGlobalsState *, Expansion> kept;
    reached.forEach([&](const CounterStatePtr &state) {
      auto old = expansions.find(state.get());
      Expansion &expansion = kept[state.get()];
      const bool first = old == expansions.end();
      const int firstId = CounterSplitGlobalsState::peekNextId();
      if (first) {
        expandFirstTime(state, expansion);
      } else {
        expansion = std::move(old->second);
        for (std::size_t i = 0; i < expansion.counted.size(); ++i)
          statistics.*expansionRows[i] += expansion.counted[i];
        CounterSplitGlobalsState::skipIds(expansion.idsDrawn);
      }
      if (expansion.coversState) {
        ++coveredStates;
        state->everTrashed = true;
      }
      for (auto &successor : expansion.successors)
        offers.push_back(Offer{&successor, first ? successor.state : nullptr, firstId + successor.idOffset});
    });
    expansions.swap(kept);
    long double trashed = coveredStates, offered = offers.size();
    trashingRatio = static_cast<float>(100.0L * trashed / offered);
    TrashedStates layerTrash;
    bool any = false;
    for (Offer &offer : offers) {
      auto &successor = *offer.successor;
      if (!offer.state && successor.coverer &&
          reached.stillCoversQuietly(*successor.state, successor.coverer, successor.mark)) {
        ++statistics.subsumedStates;
        successor.mark = reached.insertionMark();
        continue;
      }
      CounterStatePtr state = offer.state ? offer.state : successor.state->copyWithId(offer.id);
      const bool taken = reached.addState(state, layerTrash);
      successor.coverer = reached.quietCoverer();
      successor.mark = reached.insertionMark();
      if (taken && frontier.addState(state, layerTrash))
        any = true;
    }
    return any;
  } else {
    return false;
  }
}

template <class QueueT> void CounterModelChecker<QueueT>::collectThreadStates(ThreadStateSet &set) const {
  set.clear();
  reached.forEach([&](const CounterStatePtr &state) { state->collectThreadStates(set); });
}

template <class QueueT> void CounterModelChecker<QueueT>::computeSlotStatistics() const {
  // States per slot count: a sorted copy of every count would cost as much
  // as a small state per reached state, at the end of the run.
  std::vector<std::size_t> statesWithSlots;
  std::size_t states = 0;
  unsigned maximum = 0;
  long double sum = 0;
  reached.forEach([&](const CounterStatePtr &state) {
    unsigned c = state->slotCount();
    maximum = std::max(maximum, c);
    sum += c;
    if (c >= statesWithSlots.size())
      statesWithSlots.resize(c + 1);
    ++statesWithSlots[c];
    ++states;
  });
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  statistics.maxSlotsUsed = maximum;
  statistics.averageSlotsUsed = static_cast<double>(sum / static_cast<long double>(states));
  if (states != 0) {
    std::size_t below = 0, median = 0;
    while (below + statesWithSlots[median] <= states / 2)
      below += statesWithSlots[median++];
    statistics.medianSlotsUsed = static_cast<unsigned>(median);
  }
}

template <class QueueT> void CounterModelChecker<QueueT>::check() {
  checkCounterLayers(*this, [this](int threads) {
    TrashedStates collector;
    add(initialState(threads), collector);
  });
  computeSlotStatistics();
}

template class CounterModelChecker<SlotPartiallyMergingQueue>;
template class CounterModelChecker<CounterSplitGlobalsQueue2>;
template class CounterModelChecker<CounterSplitGlobalsQueue>;

} // namespace Concurrent
} // namespace Bdd
