// The layer loop of the plain and symbolic counter engines. Positions are
// slot positions of the expanded state; a partial-order group's dropped
// slots are handed to the visitor, which resolves them in the source state
// before the successor is normalised. In the plain engine every thread of a
// moving slot moves (threads of one slot may differ in their locals), except
// inside an atomic section, where only the holder does.

#include "bdd/counter/CounterVariantModelChecker.h"

#include "analysis/EnabledThreads.h"
#include "bdd/HybridVariableManager.h"
#include "bdd/counter/CounterEngineLines.h"
#include "bdd/explicit/State.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"

#include <iostream>
#include <set>
#include <stdexcept>

namespace Bdd {
namespace Concurrent {

namespace {

typedef BddSymbolTable::ASTBase Node;
typedef std::vector<const Internal::InternalSymbolTable::ASTBase *> Statements;

// Whether the thread in copy `copy` at `pc` may be an ample set alone: it
// has a successor for every valuation of `data` and opens no atomic section.
bool movesEverywhere(Node *pc, const BDD &data, unsigned copy, HybridVariableManager &manager) {
  // A terminated thread has no successor.
  if (!pc)
    return false;
  switch (pc->kind) {
  // CALL and DEAD threads are never ample alone.
  case BddSymbolTable::CALL:
  case BddSymbolTable::DEAD:
  case BddSymbolTable::ATOMIC_BEGIN: // would disable every other slot
    return false;
  case BddSymbolTable::ASSUME:
    // The condition is moved into this copy's variables. leq means every valuation in `data`
    // satisfies it.
    return data.leq(manager.swapWithFirstThread(copy, pc->asAssume()->condition));
  case BddSymbolTable::ASSIGN: {
    BddSymbolTable::ASTAssign &assign = *pc->asAssign();
    // Quantifying the assigned next-state variables leaves the current valuations from which the
    // assignment has a successor; `data` must lie inside them.
    BDD nextCube = assign.assignedCube.permute(manager.currentToNext);
    return data.leq(manager.swapWithFirstThread(copy, assign.relation.exist(nextCube)));
  }
  case BddSymbolTable::GOTO: {
    BddSymbolTable::ASTGoto &jump = *pc->asGoto();
    if (!jump.condition.isNull())
      return jump.targets.size() > 1 || data.leq(manager.swapWithFirstThread(copy, jump.condition));
    // An unconditional goto moves as long as some target differs from the goto itself; a jump only
    // to itself gives false.
    for (Node *target : jump.targets)
      if (target != pc)
        return true;
    return false;
  }
  default:
    return true;
  }
}

// -1 throws, and 0 is read as one thread; for example, fixedThreadCount(0) returns 1.
unsigned fixedThreadCount(int threads) {
  if (threads < 0)
    throw std::runtime_error("unboundedly many threads not supported!");
  return threads == 0 ? 1u : static_cast<unsigned>(threads);
}

// --- plain counter states

std::shared_ptr<CounterState> makeInitial(BddSymbolTable &table, unsigned threads, CounterState *) {
  // Every thread starts at the first statement of the first function. normalize sees no moved
  // flag, so `thread` stays -1 and one slot covers all threads.
  auto state = std::make_shared<CounterState>();
  CounterState::ThreadEntry entry;
  entry.pc = table.functions.front()->statements.front().get();
  state->threads.assign(threads, entry);
  state->data = table.variableManager->initialState();
  state->normalize();
  return state;
}

std::vector<const Node *> slotPcs(const CounterState &state) {
  std::vector<const Node *> pcs;
  for (const CounterState::Slot &slot : state.slots)
    pcs.push_back(slot.pc);
  return pcs;
}

// Returns slots.size() when `thread` lies in no slot.
std::size_t holderPosition(const CounterState &state) {
  for (std::size_t position = 0; position < state.slots.size(); ++position)
    if (state.slots[position].first <= static_cast<uint32_t>(state.thread) &&
        static_cast<uint32_t>(state.thread) <= state.slots[position].last)
      return position;
  return state.slots.size();
}

Statements slotStatements(const CounterState &state) {
  Statements statements;
  for (const CounterState::Slot &slot : state.slots)
    statements.push_back(slot.pc ? slot.pc->internal() : nullptr);
  return statements;
}

std::vector<bool> slotsMovable(const CounterState &state) {
  std::vector<bool> movable;
  HybridVariableManager &manager = state.manager();
  for (const CounterState::Slot &slot : state.slots) {
    // A slot is movable only if every thread copy in it passes movesEverywhere; a terminated slot
    // never is.
    bool moves = slot.pc != nullptr;
    for (uint32_t i = slot.first; moves && i <= slot.last; ++i)
      moves = movesEverywhere(slot.pc, state.data, i, manager);
    movable.push_back(moves);
  }
  return movable;
}

std::list<std::shared_ptr<CounterState>> slotSuccessors(const std::shared_ptr<CounterState> &state, int position,
                                                        const std::list<int> &dropped, bool &error) {
  const CounterState::Slot &slot = state->slots.at(static_cast<std::size_t>(position));
  std::set<unsigned> droppedThreads;
  // Dropped entries are slot positions, which the plain visitor needs as thread indices.
  for (int p : dropped) {
    const CounterState::Slot &gone = state->slots.at(static_cast<std::size_t>(p));
    for (uint32_t i = gone.first; i <= gone.last; ++i)
      droppedThreads.insert(i);
  }
  std::vector<unsigned> movers;
  if (state->atomic) {
    // Inside an atomic section only the holder moves, whichever slot `position` names.
    movers.push_back(static_cast<unsigned>(state->thread));
  } else {
    // A thread whose exchange with an earlier one of the slot leaves the
    // data unchanged has the same successors, up to that renaming.
    HybridVariableManager &manager = state->manager();
    for (uint32_t i = slot.first; i <= slot.last; ++i) {
      bool distinct = true;
      for (unsigned earlier : movers)
        distinct = distinct && manager.swapThreads(earlier, i, state->data) != state->data;
      if (distinct)
        movers.push_back(i);
    }
  }
  std::list<std::shared_ptr<CounterState>> result;
  for (unsigned mover : movers) {
    CounterForwardVisitor visitor(state, mover);
    visitor.dropped = droppedThreads;
    visitor.run();
    // Errors accumulate across movers and across calls through the caller's flag.
    error = error || visitor.errorFound;
    result.splice(result.end(), visitor.successors);
  }
  return result;
}

// --- symbolic counter states

// One slot per thread, each with its own initial locals, merged where the
// locals are equal (all of them without locals or with --init-zero).
std::shared_ptr<SymbolicCounterState> makeInitial(BddSymbolTable &table, unsigned threads, SymbolicCounterState *) {
  // The unused pointer parameter selects this overload by state type. Here the constructor
  // supplies the slot for copy 0.
  HybridVariableManager &manager = *table.variableManager;
  Node *first = table.functions.front()->statements.front().get();
  auto state = std::make_shared<SymbolicCounterState>(first, manager.initialState());
  for (unsigned copy = 1; copy < threads; ++copy) {
    SymbolicCounterState::Slot slot;
    slot.pc = first;
    slot.index = static_cast<int32_t>(copy);
    state->slots.push_back(slot);
  }
  // Sets each copy's counter to 1, one thread per slot, before equal slots are merged.
  for (unsigned copy = 0; copy < threads; ++copy)
    state->data &= manager.counterEquals(copy, 1, false);
  state->mergeEqualSlots();
  return state;
}

std::vector<const Node *> slotPcs(const SymbolicCounterState &state) { return state.pcs(); }

// In the symbolic state, `thread` already holds the holder's slot position.
std::size_t holderPosition(const SymbolicCounterState &state) { return static_cast<std::size_t>(state.thread); }

Statements slotStatements(const SymbolicCounterState &state) { return state.internalStatements(); }

std::vector<bool> slotsMovable(const SymbolicCounterState &state) {
  std::vector<bool> movable;
  HybridVariableManager &manager = state.manager();
  for (const SymbolicCounterState::Slot &slot : state.slots)
    movable.push_back(movesEverywhere(slot.pc, state.data, static_cast<unsigned>(slot.index), manager));
  return movable;
}

std::list<std::shared_ptr<SymbolicCounterState>> slotSuccessors(const std::shared_ptr<SymbolicCounterState> &state,
                                                                int position, const std::list<int> &dropped,
                                                                bool &error) {
  SymbolicCounterForwardVisitor visitor(state, static_cast<unsigned>(position));
  // Here dropped positions are passed on as slot positions unchanged.
  for (int p : dropped)
    visitor.dropped.insert(static_cast<unsigned>(p));
  visitor.run();
  error = error || visitor.error;
  return visitor.successors;
}

} // namespace

template <class StateT, class VisitorT, class QueueT>
CounterVariantModelChecker<StateT, VisitorT, QueueT>::CounterVariantModelChecker(BddSymbolTable *symbolTable)
    : symbolTable(symbolTable) {}

template <class StateT, class VisitorT, class QueueT>
CounterVariantModelChecker<StateT, VisitorT, QueueT>::~CounterVariantModelChecker() = default;

template <class StateT, class VisitorT, class QueueT>
typename CounterVariantModelChecker<StateT, VisitorT, QueueT>::StatePtrT
CounterVariantModelChecker<StateT, VisitorT, QueueT>::initialState(int threads) {
  // -1 throws here before any state is built. The null pointer's type picks the plain or the
  // symbolic makeInitial.
  return makeInitial(*symbolTable, fixedThreadCount(threads), static_cast<StateT *>(nullptr));
}

template <class StateT, class VisitorT, class QueueT>
bool CounterVariantModelChecker<StateT, VisitorT, QueueT>::add(const StatePtrT &state) {
  // A state that neither enters nor grows `reached` is not queued. Otherwise it also goes to
  // `frontier`, whose result is returned; in the plain queue it may merge into an equivalent
  // frontier state.
  if (!reached.addState(state))
    return false;
  return frontier.addState(state);
}

template <class StateT, class VisitorT, class QueueT>
bool CounterVariantModelChecker<StateT, VisitorT, QueueT>::addAll(const StateListT &states) {
  bool any = false;
  for (const StatePtrT &state : states)
    any = add(state) || any;
  return any;
}

template <class StateT, class VisitorT, class QueueT>
std::list<ThreadGroup> CounterVariantModelChecker<StateT, VisitorT, QueueT>::chooseThreads(const StatePtrT &state) {
  std::vector<int> enabled =
      Internal::Concurrent::enabledThreads(slotPcs(*state), state->atomic, state->atomic ? holderPosition(*state) : 0);
  // With at most one enabled slot, or with partial-order reduction off, one group expands every
  // enabled slot and drops none.
  if (enabled.size() <= 1 || ModelCheckingOptions::instance().porMode == ModelCheckingOptions::POR_NONE) {
    ThreadGroup group;
    group.toExpand.assign(enabled.begin(), enabled.end());
    return {group};
  }
  return chooseCounterThreads(slotStatements(*state), enabled, slotsMovable(*state));
}

template <class StateT, class VisitorT, class QueueT>
typename CounterVariantModelChecker<StateT, VisitorT, QueueT>::StateListT
CounterVariantModelChecker<StateT, VisitorT, QueueT>::successors(const StatePtrT &state, int position,
                                                                 const std::list<int> &dropped) {
  return slotSuccessors(state, position, dropped, error);
}

template <class StateT, class VisitorT, class QueueT>
bool CounterVariantModelChecker<StateT, VisitorT, QueueT>::step() {
  QueueT oldFrontier;
  // The current layer is taken out of `frontier`, and successors are added only after the whole
  // layer is expanded, so layers stay breadth-first.
  oldFrontier.swap(frontier);
  StateListT newStates;
  oldFrontier.forEach([&](const StatePtrT &state) {
    for (const ThreadGroup &group : chooseThreads(state))
      for (int position : group.toExpand)
        newStates.splice(newStates.end(), successors(state, position, group.toDrop));
  });
  // False when the layer added or grew nothing, which ends check's loop.
  return addAll(newStates);
}

template <class StateT, class VisitorT, class QueueT>
void CounterVariantModelChecker<StateT, VisitorT, QueueT>::check() {
  Stopwatch stopwatch;
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // The thread count comes from printCounterStartLines's return value.
  add(initialState(printCounterStartLines()));
  HybridVariableManager &manager = *symbolTable->variableManager;
  // No global or thread states are counted in these engines.
  const CounterStepCounts counts{BigInt(0), BigInt(0), BigInt(0), BigInt(0)};
  unsigned k = 0;
  bool goOn = true;
  // The step line is printed before goOn is tested, so the final layer that added nothing also
  // gets a line; k counts completed steps.
  while (true) {
    printCounterStepLine(k, counts, manager.bddManager->peakNodeCount(), reached.size(), frontier.size(), trashingRatio,
                         stopwatch);
    if (!goOn)
      break;
    ++k;
    if (options.printQueues)
      printCounterQueues(frontier, reached);
    goOn = step();
  }
  printCounterEndLines(k, counts.globalStates, stopwatch);
  ProblemStatistics::instance->explicitThreadStates = counts.threadStates;
  if (options.printThreadStates)
    std::cout << "Thread States:\n";
  // The verdict rests only on `error`, which the visitors set through successors.
  std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

// Explicit instantiations that match the extern declarations in the header.
template class CounterVariantModelChecker<CounterState, CounterForwardVisitor, NonMergingStateQueue>;
template class CounterVariantModelChecker<SymbolicCounterState, SymbolicCounterForwardVisitor, FullyMergingStateQueue>;

} // namespace Concurrent
} // namespace Bdd
