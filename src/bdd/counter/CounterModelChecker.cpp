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
#include <array>
#include <set>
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

static constexpr std::size_t expansionRowCount = 7;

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
    int idOffset = 0; // its serial number minus the first one the expansion drew
    bool oneSlotPerStatement = false;
    CounterStatePtr coverer; // the reached state that covered it quietly at its last offer
    std::size_t mark = 0;    // reached's insertion mark at that offer
  };
  CounterStatePtr state; // keeps the address taken
  std::vector<Successor> successors;
  // Successors with a coverer and one slot per statement: when all are,
  // a layer may take them as quietly covered together.
  std::size_t quietCandidates = 0;
  int idsDrawn = 0;
  bool coversState = false; // a successor covers the state strictly (trashing ratio)
  std::array<uint32_t, expansionRowCount> counted{};
};

// One successor offered in a layer of the Karp-Miller engine.
template <class QueueT> struct CounterModelChecker<QueueT>::Offer {
  Expansion *expansion;
  typename Expansion::Successor *successor; // null: all successors of the expansion, each quiet so far
  bool fresh;                               // computed in this layer: offered itself, not a copy
  int id;
};

// Rows that the thread choice and the successor visitor count per expansion.
static uint32_t ProblemStatistics::*const expansionRows[expansionRowCount] = {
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
  for (std::size_t i = 0; i < expansionRowCount; ++i)
    expansion.counted[i] = statistics.*expansionRows[i];
  const int firstId = CounterSplitGlobalsState::peekNextId();
  expansion.state = state;
  for (const CounterStatePtr &successor : expandState(state, expansion.coversState)) {
    typename Expansion::Successor kept;
    kept.state = successor;
    kept.idOffset = successor->id - firstId;
    kept.oneSlotPerStatement = CounterSplitGlobalsQueue2::hasOneSlotPerStatement(*successor);
    expansion.successors.push_back(std::move(kept));
  }
  expansion.idsDrawn = CounterSplitGlobalsState::peekNextId() - firstId;
  for (std::size_t i = 0; i < expansionRowCount; ++i)
    expansion.counted[i] = statistics.*expansionRows[i] - expansion.counted[i];
}

// Every layer expands every reached state. A reached state never changes, so
// its successors are computed once; later layers offer copies of them (with
// the serial numbers a new computation would draw) and count what the
// computation would count. A copy whose last offer was covered before the
// covering check removed anything (or was stored as it was), and which
// reached would still cover in the same way, only counts as subsumed.
template <class QueueT> bool CounterModelChecker<QueueT>::stepOverReached() {
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
    QueueT oldFrontier(false);
    oldFrontier.swap(frontier);
    ProblemStatistics &statistics = *ProblemStatistics::instance;
    std::vector<Offer> &offers = offerBuffer;
    offers.clear();
    unsigned coveredStates = 0;
    std::size_t offered = 0;
    std::array<uint32_t, expansionRowCount> counted{};
    int idsSkipped = 0;
    reached.forEach([&](const CounterStatePtr &state) {
      auto entry = expansions.try_emplace(state.get());
      Expansion &expansion = entry.first->second;
      const bool first = entry.second;
      // Serial numbers of the copies: those a computation at this point of
      // the layer would draw.
      const int firstId = CounterSplitGlobalsState::peekNextId() + idsSkipped;
      if (first) {
        CounterSplitGlobalsState::skipIds(idsSkipped);
        idsSkipped = 0;
        expandFirstTime(state, expansion);
      } else {
        for (std::size_t i = 0; i < expansionRowCount; ++i)
          counted[i] += expansion.counted[i];
        idsSkipped += expansion.idsDrawn;
      }
      if (expansion.coversState) {
        ++coveredStates;
        state->markEverTrashed();
      }
      if (!first && expansion.quietCandidates == expansion.successors.size()) {
        if (!expansion.successors.empty())
          offers.push_back(Offer{&expansion, nullptr, false, firstId});
        offered += expansion.successors.size();
        return;
      }
      for (auto &successor : expansion.successors)
        offers.push_back(Offer{&expansion, &successor, first, firstId + successor.idOffset});
      offered += expansion.successors.size();
    });
    CounterSplitGlobalsState::skipIds(idsSkipped);
    for (std::size_t i = 0; i < expansionRowCount; ++i)
      statistics.*expansionRows[i] += counted[i];
    trashingRatio =
        static_cast<float>(100.0L * static_cast<long double>(coveredStates) / static_cast<long double>(offered));
    TrashedStates layerTrash;
    bool any = false;
    auto offer = [&](Expansion &expansion, typename Expansion::Successor &successor, bool fresh, int id) {
      if (!fresh && successor.coverer &&
          reached.stillCoversQuietly(*successor.state, successor.coverer, successor.mark,
                                     successor.oneSlotPerStatement)) {
        ++statistics.subsumedStates;
        successor.mark = reached.insertionMark();
        return;
      }
      CounterStatePtr state = fresh ? successor.state : successor.state->copyWithId(id);
      const bool taken = reached.addState(state, layerTrash);
      auto isCandidate = [&] { return successor.coverer && successor.oneSlotPerStatement; };
      expansion.quietCandidates -= isCandidate();
      successor.coverer = reached.quietCoverer();
      expansion.quietCandidates += isCandidate();
      successor.mark = reached.insertionMark();
      if (taken && frontier.addState(state, layerTrash))
        any = true;
    };
    const std::size_t layerMark = reached.insertionMark();
    for (Offer &next : offers) {
      if (next.successor) {
        offer(*next.expansion, *next.successor, next.fresh, next.id);
        continue;
      }
      // Every successor was last offered at or after the previous layer's
      // mark; with no removal and no unchecked insertion since, each is
      // still quietly covered.
      if (reached.unchangedSince(previousLayerMark)) {
        statistics.subsumedStates += static_cast<uint32_t>(next.expansion->successors.size());
        continue;
      }
      for (auto &successor : next.expansion->successors)
        offer(*next.expansion, successor, false, next.id + successor.idOffset);
    }
    previousLayerMark = layerMark;
    // Expansions of states reached no longer holds; none is in `offers` now.
    for (const CounterSplitGlobalsState *gone : reached.takeForgotten())
      expansions.erase(gone);
    return any;
  } else {
    return false;
  }
}

// The trie queue of the Karp-Miller engine drops a state only for one that
// holds its thread states (a state covering it, or a merge result), so the
// thread states of reached only grow: new states are added to the set
// gathered so far instead of walking every reached state each step.
template <class QueueT> void CounterModelChecker<QueueT>::collectThreadStates(ThreadStateSet &set) const {
  set.clear();
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
    reached.forEachStoredSince(threadStatesMark, [this](const CounterSplitGlobalsState &state) {
      state.collectThreadStates(threadStatesSoFar);
    });
    threadStatesMark = reached.insertionMark();
    for (const ThreadStatePtr &threadState : threadStatesSoFar)
      set.add(threadState->pc, threadState->data);
  } else {
    reached.forEach([&](const CounterStatePtr &state) { state->collectThreadStates(set); });
  }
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
