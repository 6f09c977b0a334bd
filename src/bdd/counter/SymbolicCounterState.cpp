// Symbolic counter states: sorting slots with their thread copies, merging a
// fresh slot into an equal one when the data shows its threads are
// interchangeable with the other slot's (the counters then add up),
// compaction of freed copies, expansion into explicit states and printers.

#include "bdd/counter/SymbolicCounterState.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/State.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <deque>
#include <utility>
#include <ostream>

namespace Bdd {
namespace Concurrent {

// Each constructor, the copy constructor included, takes the next value as the new state's id.
int SymbolicCounterState::nextId = 0;

namespace {

// Whether slot b belongs in front of its left neighbour a.
bool slotGoesBefore(const SymbolicCounterState::Slot &b, const SymbolicCounterState::Slot &a) {
  // A slot with a null pc never goes before anything, and a running slot goes before a null one.
  // Equal statement numbers never exchange, so equal slots keep their order.
  if (!b.pc)
    return false;
  return !a.pc || static_cast<unsigned>(b.pc->number) < static_cast<unsigned>(a.pc->number);
}

} // namespace

// The counter of copy 0 is not constrained here; data is used as given.
SymbolicCounterState::SymbolicCounterState(Node *pc, const BDD &data) : data(data), id(nextId++) {
  Slot slot;
  slot.pc = pc;
  slots.push_back(slot);
}

SymbolicCounterState::SymbolicCounterState(const State &state, const Ptr &predecessor)
    : thread(state.thread), atomic(state.atomic), data(state.data), predecessor(predecessor), id(nextId++) {
  HybridVariableManager &variables = state.manager();
  for (std::size_t i = 0; i < state.pcs.size(); ++i) {
    Slot slot;
    slot.pc = state.pcs[i];
    slot.index = static_cast<int32_t>(i);
    slot.fresh = true;
    slots.push_back(slot);
    // Each explicit thread becomes its own slot, so each copy's counter is fixed at 1.
    data &= variables.counterEquals(static_cast<unsigned>(i), 1, false);
  }
  sortSlots();
  // renumberSlots clears every fresh mark. thread keeps the explicit state's thread number and is
  // not adjusted by the sort.
  renumberSlots();
}

SymbolicCounterState::SymbolicCounterState(const SymbolicCounterState &other)
    : thread(other.thread), atomic(other.atomic), data(other.data), slots(other.slots), predecessor(other.predecessor),
      merged(other.merged), id(nextId++) {}

SymbolicCounterState::~SymbolicCounterState() = default;

BddSymbolTable::ASTFunction *SymbolicCounterState::firstFunction() const {
  // The search walks the predecessor chain until it finds a slot with a statement. It returns null
  // when no state in the chain has one.
  for (const SymbolicCounterState *state = this; state; state = state->predecessor.get())
    for (const Slot &slot : state->slots)
      if (slot.pc)
        return slot.pc->function;
  return nullptr;
}

// firstFunction's result is dereferenced, so a chain with no running slot anywhere must not reach
// this call.
HybridVariableManager &SymbolicCounterState::manager() const { return *firstFunction()->table->variableManager; }

// Only adjacent exchanges are used, because each exchange must also swap the two copies in data.
// Index stays with the position, while pc, fresh and the locals move together.
void SymbolicCounterState::sortSlots() {
  const std::size_t n = slots.size();
  if (n <= 1)
    return;
  HybridVariableManager *variables = nullptr;
  auto exchange = [&](std::size_t j) {
    std::swap(slots[j].pc, slots[j + 1].pc);
    std::swap(slots[j].fresh, slots[j + 1].fresh);
    // The manager is fetched only on the first exchange, so a state that is already sorted never
    // needs it.
    if (!variables)
      variables = &manager();
    data = variables->swapThreads(static_cast<unsigned>(j), static_cast<unsigned>(j + 1), data);
  };
  // This is a shaker sort. Slots beyond the last forward exchange and before the last backward
  // exchange are already in place, so the window shrinks. Example: statement numbers [7, 3, null]
  // exchange once to [3, 7, null], and hi becomes 0, which ends the loop.
  std::size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    std::size_t lastForward = lo;
    bool swapped = false;
    for (std::size_t j = lo; j < hi; ++j)
      if (slotGoesBefore(slots[j + 1], slots[j])) {
        exchange(j);
        lastForward = j;
        swapped = true;
      }
    if (!swapped)
      break;
    hi = lastForward;
    std::size_t lastBackward = hi;
    swapped = false;
    for (std::size_t j = hi; j > lo; --j)
      if (slotGoesBefore(slots[j], slots[j - 1])) {
        exchange(j - 1);
        lastBackward = j;
        swapped = true;
      }
    if (!swapped)
      break;
    lo = lastBackward;
  }
}

// Index becomes the position and every fresh mark is cleared. The result is always false.
bool SymbolicCounterState::renumberSlots() {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i].index = static_cast<int32_t>(i);
    slots[i].fresh = false;
  }
  return false;
}

// The threads of one slot share one local valuation. Two slots can merge
// only when their locals are equal in every valuation: a test that the
// second slot's locals are merely an independent copy of the first's (as if
// each thread of a slot chose its locals on its own) loses the correlation
// of threads that read the same global at one time once that global
// changes, and the engine then reaches states no run reaches.
std::pair<bool, BDD> SymbolicCounterState::exactMergeTest(unsigned a, unsigned b) const {
  HybridVariableManager &variables = manager();
  BDD without = data.exist(variables.threadVariables[b].threadCube);
  // Equality holds when no valuation of data breaks the equality relation between copies a and b.
  // An empty data counts as equal.
  bool equal = (data & !variables.threadsEqualRelation(a, b, false, false)).isZero();
  return std::make_pair(equal, without);
}

bool SymbolicCounterState::mergeFreshSlot() {
  std::size_t fresh = slots.size();
  // The loop stops at the first fresh slot; later fresh slots are not considered here.
  for (std::size_t i = 0; i < slots.size() && fresh == slots.size(); ++i)
    if (slots[i].fresh)
      fresh = i;
  std::set<unsigned> freed;
  if (fresh < slots.size()) {
    HybridVariableManager &variables = manager();
    const unsigned f = static_cast<unsigned>(slots[fresh].index);
    const HybridVariableManager::ThreadVariables &target = variables.threadVariables[f];
    for (std::size_t q = 0; q < slots.size(); ++q) {
      const unsigned copy = static_cast<unsigned>(slots[q].index);
      // Only slots at the fresh slot's statement are tried, and each copy is merged at most once.
      if (q == fresh || slots[q].pc != slots[fresh].pc || freed.count(copy))
        continue;
      if (!exactMergeTest(f, copy).first)
        continue;
      // The fresh copy's next counter is constrained to the sum of both counters, its current
      // counter is quantified away, and next is renamed to current. Example: counts 1 and 2 give
      // 3.
      data = data.andExist(variables.counterSumRelation(f, copy), target.counterCurrentCube)
                 .permute(target.counterNextToCurrent);
      // The absorbed slot's whole copy is quantified away, which frees it.
      data = data.exist(variables.threadVariables[copy].threadCube);
      freed.insert(copy);
    }
    if (!freed.empty())
      data = variables.permuteThreads(freed, data);
  }
  std::vector<Slot> kept;
  for (const Slot &slot : slots)
    if (!freed.count(static_cast<unsigned>(slot.index))) {
      // thread becomes the fresh slot's position among the kept slots. Without a fresh slot,
      // thread is left unchanged.
      if (slot.fresh)
        thread = static_cast<int32_t>(kept.size());
      kept.push_back(slot);
    }
  slots.swap(kept);
  renumberSlots();
  return !freed.empty();
}

void SymbolicCounterState::normalize() {
  // Removing merged slots keeps the order of the rest, so the slots are still sorted after the
  // merge.
  sortSlots();
  mergeFreshSlot();
}

void SymbolicCounterState::mergeEqualSlots() {
  for (bool merged = true; merged;) {
    merged = false;
    // Each candidate, taken from the last slot down, is marked fresh alone, since mergeFreshSlot
    // clears every mark. After any merge the positions change, so the scan restarts until a full
    // pass merges nothing.
    for (std::size_t position = slots.size(); position-- > 0 && !merged;) {
      slots[position].fresh = true;
      merged = mergeFreshSlot();
    }
  }
  // This undoes the thread value that mergeFreshSlot sets.
  thread = -1;
}

unsigned SymbolicCounterState::insertSlot(Node *pc) {
  std::size_t position = 0;
  // The new slot goes after every running slot whose number is not greater than pc's, and before
  // any null slot. Example: numbers [2, 5, null] with pc 4 give position 1, copy 1, and the later
  // slots get indices 2 and 3.
  while (position < slots.size() && slots[position].pc &&
         static_cast<unsigned>(slots[position].pc->number) <= static_cast<unsigned>(pc->number))
    ++position;
  const int32_t copy = position == 0 ? 0 : slots[position - 1].index + 1;
  Slot slot;
  slot.pc = pc;
  slot.index = copy;
  slot.fresh = true;
  slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(position), slot);
  data = manager().permuteToLastThread(static_cast<unsigned>(copy), data);
  for (std::size_t i = position; i < slots.size(); ++i)
    slots[i].index = copy + static_cast<int32_t>(i - position);
  return static_cast<unsigned>(position);
}

bool SymbolicCounterState::merge(const Ptr &other) {
  // The statistic counts every call, including calls where nothing grows.
  ++ProblemStatistics::instance->statesMerged;
  BDD grown = data | other->data;
  bool changed = grown != data;
  data = grown;
  sortSlots();
  return changed;
}

std::vector<const Internal::InternalSymbolTable::ASTBase *> SymbolicCounterState::internalStatements() const {
  std::vector<const Internal::InternalSymbolTable::ASTBase *> result;
  for (const Slot &slot : slots)
    result.push_back(slot.pc ? slot.pc->internal() : nullptr);
  return result;
}

std::vector<const SymbolicCounterState::Node *> SymbolicCounterState::pcs() const {
  std::vector<const Node *> result;
  for (const Slot &slot : slots)
    result.push_back(slot.pc);
  return result;
}

void SymbolicCounterState::threadStates(ThreadStateSet &set) const {
  HybridVariableManager &variables = manager();
  for (const Slot &slot : slots) {
    const unsigned copy = static_cast<unsigned>(slot.index);
    BDD view = data.exist(variables.otherThreadsCubeCached(copy));
    // Each slot is reduced to its own copy, then moved into copy 0, so every slot is recorded in
    // thread 0's variables.
    set.add(slot.pc, variables.swapThreads(copy, 0, view));
  }
}

void SymbolicCounterState::expand(unsigned depth, const BDD &valuation, std::vector<Node *> &pcs, unsigned nextFree,
                                  unsigned n, std::list<std::shared_ptr<State>> &out) const {
  // Once all slots are placed, one explicit state is emitted; unused thread numbers keep a null
  // pc.
  if (depth == slots.size()) {
    out.push_back(std::make_shared<State>(pcs, valuation, StatePtr(), -1));
    return;
  }
  HybridVariableManager &variables = manager();
  const Slot &slot = slots[depth];
  const unsigned copy = static_cast<unsigned>(slot.index);
  // A slot's own copy provides one thread, and its k - 1 extra threads take the numbers from
  // nextFree on. The loop stops before the total exceeds n. Example: n = 4 with two slots and slot
  // 0 at count 2 gives threads 0 and 2 for slot 0, and nextFree becomes 3.
  for (unsigned k = 1; nextFree + k <= n + 1; ++k) {
    BDD value = valuation & variables.counterEquals(copy, k, false);
    if (value.isZero())
      continue;
    value = value.exist(variables.threadVariables[copy].counterCurrentCube);
    pcs[copy] = slot.pc;
    for (unsigned j = 2; j <= k; ++j) {
      const unsigned extra = nextFree + j - 2;
      pcs[extra] = slot.pc;
      value &= variables.threadsEqualRelation(copy, extra, false, false);
    }
    expand(depth + 1, value, pcs, nextFree + k - 1, n, out);
    // Only the extras are reset, because pcs[copy] is overwritten by the next k or the next
    // caller.
    for (unsigned j = 2; j <= k; ++j)
      pcs[nextFree + j - 2] = nullptr;
  }
}

void SymbolicCounterState::toStates(StateSet &out, unsigned n) const {
  std::vector<Node *> pcs(n, nullptr);
  std::list<std::shared_ptr<State>> found;
  // Threads 0..size-1 belong to the slots' own copies, so extras start at the slot count. pcs has
  // n entries, so n must be at least the slot count.
  expand(0, data, pcs, static_cast<unsigned>(slots.size()), n, found);
  // Every thread permutation too. The explicit states' own copy exchange
  // needs a running thread to find the manager; a state whose threads all
  // ended has none, so the exchanges go through this state's manager.
  HybridVariableManager &variables = manager();
  std::deque<StatePtr> pending(found.begin(), found.end());
  while (!pending.empty()) {
    StatePtr next = pending.front();
    pending.pop_front();
    // A state that was already present is not expanded again, which bounds the walk. Adjacent
    // exchanges are enough to reach every thread order.
    if (!StateSet::insertOrMerge(out, next))
      continue;
    for (unsigned i = 0; i + 1 < next->pcs.size(); ++i) {
      auto exchanged = std::make_shared<State>(*next);
      std::swap(exchanged->pcs[i], exchanged->pcs[i + 1]);
      exchanged->data = variables.swapThreads(i, i + 1, exchanged->data);
      pending.push_back(exchanged);
    }
  }
}

std::ostream &SymbolicCounterState::Slot::print(std::ostream &out) const {
  out << "[SLOT] (index=" << index << ", pc=";
  return printPc(pc, out) << ")";
}

std::ostream &SymbolicCounterState::print(std::ostream &out, bool withPredecessors) const {
  out << "[SYMBOLIC COUNTER STATE] ("
      << "id=" << id << ", "
      << "#slots=" << slots.size() << ")\n"
      << endLine;
  BddSymbolTable::ASTFunction *function = firstFunction();
  BddSymbolTable &table = *function->table;
  const Internal::InternalSymbolTable &program = *table.symbolTable;
  out << "globals:\n";
  std::vector<Internal::InternalSymbolTable::Symbol *> globals(program.globals.symbols.begin(),
                                                               program.globals.symbols.end());
  table.printValuation(out, data, globals, std::vector<const Node *>());
  // The locals are printed for the statements of every slot, using the first function's variables.
  table.printValuation(out, data, function->internal->getVariables(), pcs());
  out << "vars=\n";
  table.variableManager->printCubes(out, data, table.variableManager->variables(0));
  if (withPredecessors && predecessor) {
    out << "\n*** Previous State **\n";
    predecessor->print(out, false);
    out << "\n*********************\n";
  }
  return out;
}

bool SymbolicCounterState::compare::operator()(const Ptr &a, const Ptr &b) const {
  if (a->slots.size() != b->slots.size())
    return a->slots.size() < b->slots.size();
  for (std::size_t i = 0; i < a->slots.size(); ++i) {
    int order = comparePcs(a->slots[i].pc, b->slots[i].pc);
    if (order != 0)
      return order < 0;
  }
  // Inside an atomic section only the holder's slot moves: never one state
  // for two holders, or for a held and a free section.
  if (a->atomic != b->atomic)
    return !a->atomic;
  // Two non-atomic states with equal statements are equivalent whatever their thread.
  return a->atomic && a->thread < b->thread;
}

// A new state is stored and reported as true. Otherwise its data is merged into the stored state,
// and the answer is false when nothing grew. compare reads no data, so growing the stored state's
// data leaves its place in the set valid.
bool SymbolicCounterStateSet::insertMerging(SymbolicCounterStateSet &set, SymbolicCounterState::Ptr &state) {
  auto found = set.find(state);
  if (found == set.end()) {
    set.insert(state);
    return true;
  }
  if (!(*found)->merge(state))
    return false;
  SymbolicCounterState copy(**found);
  copy.renumberSlots();
  return true;
}

std::ostream &printSymbolicCounterStateSet(const SymbolicCounterStateSet &set, std::ostream &out) {
  unsigned n = ModelCheckingOptions::instance().parallel;
  if (n == 0)
    n = 1;
  StateSet expanded;
  for (const SymbolicCounterState::Ptr &state : set)
    state->toStates(expanded, n);
  for (const StatePtr &state : expanded)
    state->print(out) << endLine;
  return out;
}

// The result is true when the state is new or when the stored equivalent's data grew.
bool FullyMergingStateQueue::addState(const SymbolicCounterState::Ptr &state) {
  auto found = states.find(state);
  if (found == states.end()) {
    states.insert(state);
    return true;
  }
  return (*found)->merge(state);
}

void FullyMergingStateQueue::forEach(const std::function<void(const SymbolicCounterState::Ptr &)> &visit) const {
  // States are visited in compare order: by slot count, then statements, then atomic status.
  for (const SymbolicCounterState::Ptr &state : states)
    visit(state);
}

} // namespace Concurrent
} // namespace Bdd
