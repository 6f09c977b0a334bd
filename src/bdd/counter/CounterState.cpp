// Plain counter states: sorting threads by program counter with the data
// BDD's copies exchanged in step, slots, the set order, merging, expansion
// into explicit states and the printers.

#include "bdd/counter/CounterState.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/State.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <iostream>
#include <limits>
#include <utility>

namespace Bdd {
namespace Concurrent {

namespace {

// Terminated threads sort after every running one.
unsigned sortKey(const CounterState::ThreadEntry &entry) {
  // A null pc, meaning a terminated thread, maps to the largest unsigned value, so terminated
  // threads sort after every statement number and tie with each other.
  return entry.pc ? static_cast<unsigned>(entry.pc->number) : std::numeric_limits<unsigned>::max();
}

// Whether entry b belongs in front of its left neighbour a.
bool goesBefore(const CounterState::ThreadEntry &b, const CounterState::ThreadEntry &a) {
  // Equal statement numbers are ordered by the moved flag alone: a moved entry goes before an
  // unmoved one. For example, b moved at pc 3 and a unmoved at pc 3 gives true, so they are
  // exchanged. Two moved or two unmoved entries at one pc give false and keep their order.
  unsigned x = sortKey(b), y = sortKey(a);
  return x < y || (x == y && b.moved && !a.moved);
}

} // namespace

CounterState::~CounterState() = default;

void CounterState::normalize() {
  sortThreads();
  // The flags are read after sorting, so `thread` holds the moved thread's sorted index. If no
  // entry moved, `thread` keeps its previous value.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (threads[i].moved)
      thread = static_cast<int>(i);
    threads[i].moved = false;
  }
  // buildSlots appends without clearing `slots`, so a second normalize would duplicate every slot.
  buildSlots();
}

// A bidirectional bubble sort that only exchanges neighbours. Each exchange must also exchange the
// two threads' copies in `data`, and a stable order keeps equal entries in place.
void CounterState::sortThreads() {
  const std::size_t n = threads.size();
  if (n <= 1)
    return;
  HybridVariableManager *variables = nullptr;
  auto exchange = [&](std::size_t a, std::size_t b) {
    std::swap(threads[a], threads[b]);
    // The manager is fetched only on the first exchange, so an already sorted state never calls
    // manager(), which needs a running thread somewhere in the parent chain.
    if (!variables)
      variables = &manager();
    data = variables->swapThreads(static_cast<unsigned>(a), static_cast<unsigned>(b), data);
  };
  std::size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    // lastForward is the left index of the last forward exchange; everything to its right is in
    // final place, so it becomes the new upper bound.
    std::size_t lastForward = lo;
    for (std::size_t i = lo; i < hi; ++i)
      if (goesBefore(threads[i + 1], threads[i])) {
        exchange(i, i + 1);
        lastForward = i;
      }
    // No exchange past lo leaves lastForward at lo, so the range is sorted.
    if (lo >= lastForward)
      break;
    std::size_t lastBackward = lastForward;
    // The backward pass bubbles small keys down. Entries before its last exchange index are
    // settled and become the new lower bound.
    for (std::size_t k = lastForward; k > lo; --k)
      if (goesBefore(threads[k], threads[k - 1])) {
        exchange(k - 1, k);
        lastBackward = k;
      }
    lo = lastBackward;
    hi = lastForward;
  }
}

// Relies on the sort so that each pc forms one contiguous run. For example, pcs [A, A, B, null]
// give slots {2, A, 0, 1}, {1, B, 2, 2} and {1, null, 3, 3}; terminated threads also form a slot.
void CounterState::buildSlots() {
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (!slots.empty() && slots.back().pc == threads[i].pc) {
      ++slots.back().count;
      slots.back().last = static_cast<uint32_t>(i);
    } else {
      slots.push_back(Slot{1, threads[i].pc, static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
    }
  }
}

std::vector<const Internal::InternalSymbolTable::ASTBase *> CounterState::threadStatements() const {
  std::vector<const Internal::InternalSymbolTable::ASTBase *> result;
  for (const ThreadEntry &entry : threads)
    result.push_back(entry.pc ? entry.pc->internal() : nullptr);
  return result;
}

std::vector<const CounterState::Node *> CounterState::pcVector() const {
  std::vector<const Node *> result;
  for (const ThreadEntry &entry : threads)
    result.push_back(entry.pc);
  return result;
}

// The slots' index ranges are disjoint, so at most one slot matches. An index past the last thread
// gives null.
const CounterState::Slot *CounterState::slotOfThread(unsigned i) const {
  for (const Slot &slot : slots)
    if (slot.first <= i && i <= slot.last)
      return &slot;
  return nullptr;
}

BddSymbolTable::ASTFunction *CounterState::firstFunction() const {
  // Falls back to ancestors when every thread here has terminated. It returns null if no state in
  // the chain has a running thread, and manager() dereferences that result unchecked.
  for (const CounterState *state = this; state; state = state->parent.get())
    for (const ThreadEntry &entry : state->threads)
      if (entry.pc)
        return entry.pc->function;
  return nullptr;
}

HybridVariableManager &CounterState::manager() const { return *firstFunction()->table->variableManager; }

bool CounterState::compare::operator()(const Ptr &x, const Ptr &y) const {
  // Compares pcs lexicographically, then by thread count (fewer first), then non-atomic before
  // atomic. The data BDD is never compared, so states differing only in data are equivalent and a
  // queue merges them.
  const std::size_t n = std::min(x->threads.size(), y->threads.size());
  for (std::size_t i = 0; i < n; ++i) {
    int order = comparePcs(x->threads[i].pc, y->threads[i].pc);
    if (order != 0)
      return order < 0;
  }
  if (x->threads.size() != y->threads.size())
    return x->threads.size() < y->threads.size();
  // Inside an atomic section only the holder moves: never one state for both.
  if (x->atomic != y->atomic)
    return !x->atomic;
  // Two non-atomic states with equal pcs are equivalent whatever their `thread`. Atomic states
  // also differ by holder index.
  return x->atomic && x->thread < y->thread;
}

bool CounterState::merge(const Ptr &other) {
  // Counts every merge call, including those that add nothing.
  ++ProblemStatistics::instance->statesMerged;
  BDD grown = data | other->data;
  // False when other's data is already contained in this state's data.
  bool changed = grown != data;
  data = grown;
  // `merged` stays empty: the newcomer may descend from this state, and
  // holding it would tie a reference cycle through its parent chain.
  return changed;
}

void CounterState::collectThreadStates(ThreadStateSet &set) const {
  HybridVariableManager &variables = manager();
  for (const Slot &slot : slots)
    for (uint32_t i = slot.first; i <= slot.last; ++i) {
      // Quantifies out every other thread's copy, then moves copy i into the first thread's
      // variables, so each thread's view is added in one common variable set under its slot's pc.
      BDD view = data.exist(variables.otherThreadsCubeCached(i));
      set.add(slot.pc, variables.swapThreads(i, 0, view));
    }
}

namespace {

// Every arrangement of the threads over the positions; equal control parts
// add up their data.
void expandThreads(HybridVariableManager &variables, const BDD &data, PcVector &pcs, std::size_t k, StateSet &out) {
  // Level k fills position k by swapping in each of the n positions in turn. The data copies are
  // exchanged in step, so copy k always belongs to the thread whose pc sits at k.
  const std::size_t n = pcs.size();
  if (k == n) {
    // A leaf becomes an explicit state with no parent and no moving thread (-1). insertOrMerge
    // combines arrangements reached along several paths.
    StateSet::insertOrMerge(out, std::make_shared<State>(pcs, data, StatePtr(), -1));
    return;
  }
  for (std::size_t j = 0; j < n; ++j) {
    // j runs over all positions, not only those from k on, so the same arrangement can be reached
    // more than once.
    std::swap(pcs[k], pcs[j]);
    expandThreads(variables, variables.swapThreads(static_cast<unsigned>(j), static_cast<unsigned>(k), data), pcs,
                  k + 1, out);
    // Restores pcs for the next j; the data needs no restoring because each call receives its own
    // swapped copy.
    std::swap(pcs[k], pcs[j]);
  }
}

} // namespace

void CounterState::toStates(StateSet &out) const {
  PcVector pcs;
  for (const ThreadEntry &entry : threads)
    pcs.push_back(entry.pc);
  expandThreads(manager(), data, pcs, 0, out);
}

std::ostream &CounterState::printStateSet(const Set &states, std::ostream &out) {
  // The manager is taken from the first state, so an empty set must return before that.
  if (states.empty())
    return out;
  HybridVariableManager &variables = (*states.begin())->manager();
  StateSet expanded;
  // All states are expanded into one StateSet first, so equal arrangements from different counter
  // states print once with their combined data.
  for (const Ptr &state : states)
    state->toStates(expanded);
  for (const StatePtr &state : expanded) {
    state->print(out) << endLine;
    variables.printCubes(out, state->data, variables.variables(0)) << endLine;
  }
  return out;
}

std::ostream &CounterState::print(std::ostream &out) const {
  out << "[COUNTER STATE] ("
      << "#slots=" << slots.size() << ")\n";
  for (const Slot &slot : slots) {
    out << endLine << "[SLOT] (pc=";
    printPc(slot.pc, out) << ")";
  }
  // Terminated threads sort last, so any terminated thread makes the last slot's pc null and skips
  // the valuation.
  if (slots.empty() || !slots.back().pc)
    return out;
  BddSymbolTable &table = *slots.back().pc->function->table;
  table.printValuation(out, data, slots.back().pc->function->internal->getVariables(), pcVector());
  std::cout << "vars=\n";
  return table.variableManager->printCubes(out, data, table.variableManager->variables(0));
}

NonMergingStateQueue::~NonMergingStateQueue() = default;

bool NonMergingStateQueue::addState(const CounterState::Ptr &state) {
  // find uses `compare`, so a hit means equal sorted pcs and atomic holder. The newcomer's data is
  // then merged into the stored state and the newcomer itself is not kept.
  auto found = states.find(state);
  if (found == states.end()) {
    states.insert(state);
    return true;
  }
  return (*found)->merge(state);
}

void NonMergingStateQueue::forEach(const std::function<void(const CounterState::Ptr &)> &visit) const {
  for (const CounterState::Ptr &state : states)
    visit(state);
}

} // namespace Concurrent
} // namespace Bdd
