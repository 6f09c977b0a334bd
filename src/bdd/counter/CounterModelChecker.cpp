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
#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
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
      frontier(/*keepOrReplace=*/!usesBitSets<QueueT>) {}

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
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
    // The frontier holds the stored states still to expand: what reached
    // took out leaves it too.
    const bool taken = reached.addState(state, collector);
    for (const CounterStatePtr &gone : reached.takeRemoved()) {
      frontier.remove(gone);
      removedStates.insert(gone.get());
    }
    if (!taken)
      return false;
    const CounterStatePtr &kept = reached.lastStored();
    kept->collectNewThreadStates(threadStatesSoFar);
    frontier.insert(kept);
    return true;
  } else {
    if (!reached.addState(state, collector))
      return false;
    return frontier.addState(state, collector);
  }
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
  if (state->atomic) {
    // Only the holder of the section moves (unless it has ended there).
    ThreadGroup group;
    const auto active = static_cast<unsigned>(state->activePosition());
    if (active < state->slotCount() && state->slotAt(active)->pc)
      group.toExpand.push_back(static_cast<int>(active));
    return {group};
  }
  std::vector<const Node *> pcs;
  for (const auto &slot : state->slots)
    pcs.push_back(slot.pc);
  std::vector<int> enabled = Internal::Concurrent::enabledThreads(
      pcs, state->atomic, state->atomic ? static_cast<std::size_t>(state->activePosition()) : 0);
  // With unboundedly many threads every enabled slot moves: a state is
  // dropped when a stored one covers it, and a thread that a reduced
  // expansion put off may then never move (an assertion it would fail went
  // unseen).
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  if (enabled.size() <= 1 || options.porMode == ModelCheckingOptions::POR_NONE || options.unboundedThreads) {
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

// Terminated threads leave the states of the unbounded search.
template <class QueueT> ThreadStateSet *CounterModelChecker<QueueT>::finishedThreadStates() {
  if (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value && ModelCheckingOptions::instance().unboundedThreads)
    return &threadStatesSoFar;
  return nullptr;
}

template <class QueueT>
CounterStateList CounterModelChecker<QueueT>::successors(const CounterStatePtr &state, int position) {
  CounterSplitGlobalsForwardVisitor visitor(state, position);
  visitor.finishedThreads = finishedThreadStates();
  visitor.run();
  error = error || visitor.error;
  return visitor.successors;
}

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
          int c = CounterSplitGlobalsState::compareUnboundedCoverage(predecessor, *successor);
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
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value)
    return stepCoverability();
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

// A layer of the unbounded search expands the stored states still pending
// that hold the most omega counters (the others wait for a later layer),
// those with the fewest other threads first, and offers each state's
// successors to the coverability set at once. Counters grow to omega along
// a path long before a breadth-first search would get there, and a state
// with more omega counters takes out the pending states it covers: those
// are not expanded, and their successors not yet offered are dropped (the
// coverer's successors cover them, and being unoffered they have covered
// nothing).
template <class QueueT> bool CounterModelChecker<QueueT>::stepCoverability() {
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
    QueueT oldFrontier(false);
    oldFrontier.swap(frontier);
    struct Pending {
      CounterStatePtr state;
      std::size_t omegas = 0;
      unsigned long threads = 0;
    };
    std::vector<Pending> order;
    oldFrontier.forEach([&](const CounterStatePtr &state) {
      Pending pending{state};
      for (const CounterSplitGlobalsState::Slot &slot : state->slots) {
        if (slot.counter == CounterSplitGlobalsState::OMEGA)
          ++pending.omegas;
        else
          pending.threads += static_cast<unsigned long>(slot.counter);
      }
      order.push_back(std::move(pending));
    });
    std::stable_sort(order.begin(), order.end(), [](const Pending &a, const Pending &b) {
      return a.omegas != b.omegas ? a.omegas > b.omegas : a.threads < b.threads;
    });
    removedStates.clear();
    std::size_t coveredStates = 0, offered = 0;
    TrashedStates trashed;
    const std::size_t mostOmegas = order.empty() ? 0 : order.front().omegas;
    for (const Pending &pending : order) {
      const CounterStatePtr &state = pending.state;
      if (removedStates.count(state.get()))
        continue;
      if (pending.omegas < mostOmegas) {
        frontier.insert(state);
        continue;
      }
      bool coversState = false;
      CounterStateList found = expandState(state, coversState);
      coveredStates += coversState;
      for (const CounterStatePtr &successor : finishAtomicSections(found)) {
        ++offered;
        if (removedStates.count(state.get())) {
          ++ProblemStatistics::instance->subsumedStates;
          continue;
        }
        add(successor, trashed);
      }
    }
    trashingRatio =
        static_cast<float>(100.0L * static_cast<long double>(coveredStates) / static_cast<long double>(offered));
    removedStates.clear();
    return frontier.stateCount() != 0;
  } else {
    return false;
  }
}

// Inside an atomic section only the holder moves, so the states in between
// need not enter the coverability set: the holder's moves are followed
// until the section ends (or blocks), and only the states after it are
// answered, with the successors outside any section. Errors inside are
// found as the moves are expanded, and their thread states counted. The
// states inside are kept apart, and one that an earlier one covers is
// dropped: so the walk ends, as a loop inside a section cannot keep making
// states that cover none of those before.
namespace {
// A state inside a section is covered only by one whose holder stands at
// the same statement with the same locals: the states seen are kept by
// their holder.
struct HolderHash {
  std::size_t operator()(const std::pair<const Node *, int> &holder) const {
    return std::hash<const void *>()(holder.first) * 31u + static_cast<std::size_t>(holder.second);
  }
};
typedef std::unordered_map<std::pair<const Node *, int>, std::vector<CounterStatePtr>, HolderHash> StatesByHolder;

// Whether a state inside a section is new among those seen with its holder
// (and then records it).
bool newInside(StatesByHolder &inside, const CounterStatePtr &state) {
  const CounterSplitGlobalsState::Slot &holder = *state->slotAt(static_cast<unsigned>(state->activePosition()));
  std::vector<CounterStatePtr> &seenHere = inside[{holder.pc, holder.local.id()}];
  for (const CounterStatePtr &seen : seenHere)
    if (CounterSplitGlobalsState::compareUnboundedCoverage(*state, *seen) != 0)
      return false;
  seenHere.push_back(state);
  return true;
}
} // namespace

template <class QueueT>
CounterStateList CounterModelChecker<QueueT>::finishAtomicSections(CounterStateList &successors) {
  CounterStateList done, work;
  StatesByHolder inside;
  auto sort = [&](CounterStateList &states) {
    for (const CounterStatePtr &state : states) {
      if (!state->atomic) {
        done.push_back(state);
        continue;
      }
      if (!newInside(inside, state))
        continue;
      state->collectNewThreadStates(threadStatesSoFar);
      work.push_back(state);
    }
  };
  CounterStateList entered;
  for (const CounterStatePtr &state : successors)
    if (!state->atomic || !finishSectionAlone(state, done))
      entered.push_back(state);
  sort(entered);
  while (!work.empty()) {
    CounterStatePtr state = work.front();
    work.pop_front();
    bool coversState = false;
    CounterStateList found = expandState(state, coversState);
    sort(found);
  }
  return done;
}

// The other threads stand still while the holder runs its section, so the
// section's exits are the holder's walk from (globals, holder) alone, with
// the others added back: more threads at a statement only add to a slot's
// counter, and compare alike on the walk's ancestors. The walk is kept and
// serves every later entry of the same holder with the same globals. The
// one thing the others change is a start by a holder whose slot holds
// unboundedly many threads (they all start one): then the full state walks.
template <class QueueT>
bool CounterModelChecker<QueueT>::finishSectionAlone(const CounterStatePtr &entry, CounterStateList &done) {
  typedef CounterSplitGlobalsState State;
  const State::Slot &holder = *entry->slotAt(static_cast<unsigned>(entry->activePosition()));
  if (!holder.pc || !entry->predecessor)
    return false;
  State::Slots others;
  others.reserve(entry->slotCount());
  for (unsigned i = 0; i < entry->slotCount(); ++i) {
    State::Slot slot = *entry->slotAt(i);
    if (static_cast<int>(i) == entry->activePosition() && slot.counter != State::OMEGA && --slot.counter == 0)
      continue;
    others.push_back(slot);
  }
  const std::size_t globalCount = symbolTable->variableManager->symbolTable.globals.symbols.size();
  bool othersAny = false;
  BddSymbolTable::VariableSet othersDead;
  for (const State::Slot &slot : others)
    if (slot.pc)
      BddSymbolTable::intersectDeadGlobals(slot.pc, globalCount, othersDead, othersAny);
  const std::size_t key = std::hash<const void *>()(holder.pc) ^
                          static_cast<std::size_t>(static_cast<unsigned>(entry->globals.id())) * 1000003u ^
                          static_cast<std::size_t>(static_cast<unsigned>(holder.local.id())) * 7919u;
  std::vector<SectionWalk> &walks = sectionWalks[key];
  const SectionWalk *walk = nullptr;
  for (const SectionWalk &known : walks)
    if (known.pc == holder.pc && known.globals == entry->globals && known.local == holder.local &&
        known.othersAny == othersAny && (!othersAny || known.othersDead == othersDead)) {
      walk = &known;
      break;
    }
  if (!walk) {
    SectionWalk fresh{holder.pc, entry->globals, holder.local, othersAny, othersDead, {}, entry->globals, {}};
    auto start = std::make_shared<State>(entry->globals, holder.pc, holder.local, 1);
    start->atomic = true;
    // Acceleration inside compares with the walk's own states only.
    start->predecessor = entry->predecessor;
    start->predecessorAddress = entry->predecessor.get();
    start->outsideAncestor = nullptr;
    StatesByHolder inside;
    CounterStateList work;
    auto sort = [&](const CounterStatePtr &state) {
      if (!state->atomic) {
        fresh.exits.push_back(state);
        return;
      }
      if (!newInside(inside, state))
        return;
      state->collectNewThreadStates(threadStatesSoFar);
      fresh.insideGlobals |= state->globals;
      work.push_back(state);
    };
    sort(start);
    while (!work.empty()) {
      const CounterStatePtr state = work.front();
      work.pop_front();
      const int active = state->activePosition();
      const State::Slot &mover = *state->slotAt(static_cast<unsigned>(active));
      if (!mover.pc)
        continue;
      if (mover.pc->kind == BddSymbolTable::THREAD_START)
        fresh.starts.emplace_back(mover.pc, mover.local);
      CounterSplitGlobalsForwardVisitor visitor(state, active, othersAny ? &othersDead : nullptr);
      visitor.finishedThreads = finishedThreadStates();
      visitor.run();
      error = error || visitor.error;
      for (const CounterStatePtr &successor : visitor.successors)
        if (!successor->hasOmega() || State::compareUnboundedCoverage(*state, *successor) != 1)
          sort(successor);
    }
    walks.push_back(std::move(fresh));
    walk = &walks.back();
  }
  const State::SlotLess less;
  for (const auto &start : walk->starts) {
    const State::Slot startSlot{start.first, start.second, 0};
    auto found = std::lower_bound(others.begin(), others.end(), startSlot, less);
    if (found != others.end() && found->pc == start.first && found->local == start.second &&
        found->counter == State::OMEGA)
      return false;
  }
  if (walk->insideGlobals != entry->globals)
    for (const State::Slot &slot : others)
      threadStatesSoFar.add(slot.pc, walk->insideGlobals & slot.local);
  for (const CounterStatePtr &exit : walk->exits) {
    CounterStatePtr joined = State::joined(entry, others, *exit);
    joined->accelerate();
    done.push_back(joined);
  }
  return true;
}

// Covered states leave reached only for a state that holds their thread
// states, so the thread states of every state ever stored are those of
// reached: they are gathered as states are stored.
template <class QueueT> void CounterModelChecker<QueueT>::collectThreadStates(ThreadStateSet &set) const {
  set.clear();
  if constexpr (std::is_same<QueueT, CounterSplitGlobalsQueue2>::value) {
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
