// Compact counter states: sorting and folding keep one representative per
// set of thread permutations. A fold is exact: two slots at one statement are
// counted as one only when the data is the product of one copy's constraint
// with its duplicate on the other copy, so the folded state stands for the
// same configurations. The atomic-section holder is followed through every
// exchange, fold and insertion so that it always names its slot's position.

#include "bdd/counter/CompactCounterState.h"

#include "bdd/HybridVariableManager.h"
#include "support/ProblemStatistics.h"

#include <deque>
#include <ostream>
#include <set>

namespace Bdd {
namespace Concurrent {

// Each constructed or copied state takes the next id.
int32_t CompactCounterState::nextId = 0;

namespace {

// Whether slot a comes strictly before slot b: statements ascending, the
// terminated slot last, then counts ascending.
bool slotBefore(const CompactCounterState::Slot &a, const CompactCounterState::Slot &b) {
  if (a.pc != b.pc) {
    // Of two different statements, the non-null one comes first, so terminated slots sort last.
    if (!a.pc || !b.pc)
      return a.pc != nullptr;
    // Numbers are compared as unsigned, so a negative number would sort after all others.
    unsigned x = static_cast<unsigned>(a.pc->number), y = static_cast<unsigned>(b.pc->number);
    if (x != y)
      return x < y;
  }
  // At one statement, the smaller count comes first: {3,count 1} < {3,count 2}.
  return a.count < b.count;
}

} // namespace

std::ostream &CompactCounterState::Slot::print(std::ostream &out) const {
  out << "[SLOT] (index=" << index << ", count=" << count << ", last=" << (last ? "true" : "false") << ", pc=";
  printPc(pc, out);
  return out << ")\n";
}

bool CompactCounterState::compare::operator()(const Slots &a, const Slots &b) const {
  // Index and last are ignored, so states with the same statements and counts share a bucket.
  if (a.size() != b.size())
    return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (slotBefore(a[i], b[i]))
      return true;
    if (slotBefore(b[i], a[i]))
      return false;
  }
  return false;
}

CompactCounterState::CompactCounterState(unsigned threads, Node *first, const BDD &data) : data(data), id(nextId++) {
  slots.reserve(threads);
  // Capacity for one slot per thread. The single slot uses copy 0 and is not flagged as moved.
  slots.push_back(Slot{threads, first, 0, false});
}

// The merged list is copied as shared pointers, so both states refer to the same merged states.
CompactCounterState::CompactCounterState(const CompactCounterState &other)
    : thread(other.thread), atomic(other.atomic), holder(other.holder), data(other.data), slots(other.slots),
      predecessor(other.predecessor), merged(other.merged), id(nextId++) {}

CompactCounterState::~CompactCounterState() = default;

BddSymbolTable::ASTFunction *CompactCounterState::firstFunction() const {
  // Walks back through predecessors while every slot is terminated. manager and print need some
  // live slot in this chain.
  for (const CompactCounterState *state = this; state; state = state->predecessor.get())
    for (const Slot &slot : state->slots)
      if (slot.pc)
        return slot.pc->function;
  return nullptr;
}

HybridVariableManager &CompactCounterState::manager() const { return *firstFunction()->table->variableManager; }

// Only count, pc and last move; each position keeps its copy index. The BDD copies are swapped so
// the locals follow.
void CompactCounterState::exchangeSlots(unsigned i) {
  Slot &a = slots[i], &b = slots[i + 1];
  std::swap(a.count, b.count);
  std::swap(a.pc, b.pc);
  std::swap(a.last, b.last);
  data = manager().swapThreads(a.index, b.index, data);
  // The holder follows its slot to the new position.
  if (holder == static_cast<int32_t>(i))
    holder = static_cast<int32_t>(i + 1);
  else if (holder == static_cast<int32_t>(i + 1))
    holder = static_cast<int32_t>(i);
}

// A two-way bubble sort through adjacent exchanges only, since each exchange must also swap two
// BDD copies.
void CompactCounterState::sortSlots() {
  if (slots.size() < 2)
    return;
  std::size_t lo = 0, hi = slots.size() - 1;
  while (lo < hi) {
    std::size_t lastForward = lo;
    for (std::size_t i = lo; i < hi; ++i)
      if (slotBefore(slots[i + 1], slots[i])) {
        exchangeSlots(static_cast<unsigned>(i));
        lastForward = i;
      }
    // Past the last forward exchange the slots are in place. With no exchange, hi becomes lo and
    // the loop ends.
    hi = lastForward;
    std::size_t lastBackward = hi;
    for (std::size_t k = hi; k > lo; --k)
      if (slotBefore(slots[k], slots[k - 1])) {
        exchangeSlots(static_cast<unsigned>(k - 1));
        lastBackward = k;
      }
    // Likewise, below the last backward exchange the slots are in place.
    lo = lastBackward;
  }
}

std::pair<bool, BDD> CompactCounterState::foldTest(unsigned a, unsigned b) const {
  HybridVariableManager &m = manager();
  // Copy b made free.
  BDD without = data.exist(m.threadVariables[b].threadCube);
  // Copy a's locals copied onto b. When the result equals data, b was an independent duplicate of
  // a, and the fold loses nothing.
  BDD duplicated = without & m.swapThreadLocals(a, b, without);
  return {duplicated == data, without};
}

void CompactCounterState::foldSlots() {
  std::set<unsigned> removed;
  for (std::size_t p = 0; p < slots.size(); ++p) {
    // A removed slot is neither folded into nor folded again.
    if (removed.count(slots[p].index))
      continue;
    for (std::size_t q = p + 1; q < slots.size(); ++q) {
      // Only slots at the very same statement fold, and the positions equal the copy indices here.
      if (slots[q].pc != slots[p].pc || removed.count(slots[q].index))
        continue;
      std::pair<bool, BDD> test = foldTest(slots[p].index, slots[q].index);
      if (!test.first)
        continue;
      // Later tests start from this data, with copy q already free.
      data = test.second;
      slots[p].count += slots[q].count;
      removed.insert(slots[q].index);
      // A folded holder is now represented by slot p.
      if (holder == static_cast<int32_t>(q))
        holder = static_cast<int32_t>(p);
    }
  }
  // The removed copies go to permuteThreads so data matches the renumbering below.
  if (!removed.empty())
    data = manager().permuteThreads(removed, data);
  Slots kept;
  // The old capacity is kept for later insertSlot calls.
  kept.reserve(slots.capacity());
  int32_t newHolder = -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (removed.count(slots[i].index))
      continue;
    // The holder's position is recomputed among the kept slots.
    if (holder == static_cast<int32_t>(i))
      newHolder = static_cast<int32_t>(kept.size());
    kept.push_back(slots[i]);
  }
  // Example: [{1,pc5},{1,pc5},{1,pc7}] with copy 1 duplicating copy 0 becomes [{2,pc5,index
  // 0},{1,pc7,index 1}].
  for (std::size_t i = 0; i < kept.size(); ++i) {
    kept[i].index = static_cast<uint32_t>(i);
    kept[i].last = false;
  }
  slots.swap(kept);
  holder = newHolder;
}

void CompactCounterState::normalize() {
  // The moved slot becomes the holder before sorting, so the exchanges and folds carry it along.
  // When several slots are flagged, the last one wins.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].last)
      holder = static_cast<int32_t>(i);
  sortSlots();
  foldSlots();
}

unsigned CompactCounterState::insertSlot(Node *pc) {
  std::size_t h = 0;
  // A terminated slot goes at the end.
  if (!pc) {
    h = slots.size();
  } else {
    // The new slot goes after every live slot with a number up to pc's, and before terminated
    // slots.
    while (h < slots.size() && slots[h].pc &&
           static_cast<unsigned>(slots[h].pc->number) <= static_cast<unsigned>(pc->number))
      ++h;
  }
  slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(h), Slot{1, pc, 0, true});
  for (std::size_t i = 0; i < slots.size(); ++i)
    slots[i].index = static_cast<uint32_t>(i);
  // Slots at or after the insertion point shift up by one, and the holder shifts with them.
  if (holder >= static_cast<int32_t>(h))
    ++holder;
  // Unless the slot landed last, data is permuted so the copies again match the shifted positions.
  if (h + 1 != slots.size())
    data = manager().permuteToLastThread(static_cast<unsigned>(h), data);
  return static_cast<unsigned>(h);
}

CompactCounterState::Ptr CompactCounterState::merge(const Ptr &stored, const Ptr &incoming, bool fold) {
  BDD united = stored->data | incoming->data;
  // The incoming data is already implied by stored's.
  if (united == stored->data)
    return nullptr;
  // The stored state is never changed; the result is a copy with a new id.
  auto result = std::make_shared<CompactCounterState>(*stored);
  result->data = united;
  if (fold)
    result->foldSlots();
  ++ProblemStatistics::instance->statesMerged;
  // Kept only for printing.
  result->merged.push_back(incoming);
  return result;
}

bool CompactCounterState::isCoveredBy(const CompactCounterState &a, const CompactCounterState &b) {
  // The slots are compared position by position, and then a's data must imply b's.
  if (a.slots.size() != b.slots.size())
    return false;
  for (std::size_t i = 0; i < b.slots.size(); ++i)
    if (a.slots[i].count != b.slots[i].count || a.slots[i].pc != b.slots[i].pc)
      return false;
  return a.data.leq(b.data);
}

// Only this state's counts matter; the argument is ignored.
bool CompactCounterState::isMergeCandidate(const CompactCounterState &) const {
  for (const Slot &slot : slots)
    if (slot.count != 1)
      return false;
  return true;
}

bool CompactCounterState::sameAtomicStatus(const CompactCounterState &other) const {
  if (atomic != other.atomic)
    return false;
  // The holder is compared only inside an atomic section.
  return !atomic || holder == other.holder;
}

bool CompactCounterState::mayBeCoveredBy(const CompactCounterState &other) const {
  // A partner outside any atomic section may always cover this state.
  return !other.atomic || sameAtomicStatus(other);
}

// One entry per slot, with null for terminated slots; counts are not expanded.
std::vector<const Internal::InternalSymbolTable::ASTBase *> CompactCounterState::statements() const {
  std::vector<const Internal::InternalSymbolTable::ASTBase *> result;
  for (const Slot &slot : slots)
    result.push_back(slot.pc ? slot.pc->internal() : nullptr);
  return result;
}

void CompactCounterState::collectThreadStates(ThreadStateSet &out) const {
  HybridVariableManager &m = manager();
  for (const Slot &slot : slots) {
    // All other copies are abstracted, then the slot's copy is moved to copy 0. A slot yields one
    // thread state whatever its count.
    BDD own = data.exist(m.otherThreadsCubeCached(slot.index));
    out.add(slot.pc, m.swapThreads(slot.index, 0, own));
  }
}

StatePtr CompactCounterState::toState(const StatePtr &predecessorState) const {
  HybridVariableManager &m = manager();
  unsigned total = 0;
  for (const Slot &slot : slots)
    total += slot.count;
  // One program counter per thread, so the length is the sum of the counts.
  PcVector pcs(total, nullptr);
  BDD unfolded = data;
  // The extra threads of counted slots take free copies from slots.size() up.
  unsigned next = static_cast<unsigned>(slots.size());
  for (const Slot &slot : slots) {
    pcs[slot.index] = slot.pc;
    for (uint32_t k = 1; k < slot.count; ++k) {
      pcs[next] = slot.pc;
      // Each extra thread gets a duplicate of its slot's constraint. For example,
      // [{2,A,0},{1,B,1}] gives the program counters [A,B,A], with copy 2 duplicating copy 0.
      unfolded &= m.swapThreads(slot.index, next, data);
      ++next;
    }
  }
  return std::make_shared<State>(pcs, unfolded, predecessorState, -1);
}

void CompactCounterState::toStates(StateSet &set, const StatePtr &predecessorState) const {
  StatePtr anchor = predecessorState;
  bool live = false;
  for (const Slot &slot : slots)
    live = live || slot.pc;
  // Explicit states of terminated threads reach the variable manager through
  // a predecessor with a statement.
  if (!live && !anchor)
    anchor = std::make_shared<State>(PcVector{firstFunction()->statements.front().get()}, data, nullptr, -1);
  // The single unfolded state is merged into the set.
  std::deque<StatePtr> pending{toState(anchor)};
  StateSet::mergeFrom(set, pending);
}

std::ostream &CompactCounterState::print(std::ostream &out, bool full) const {
  out << "[COMPACT COUNTER STATE] ("
      << "id=" << id << ", "
      << "#slots=" << slots.size() << ")\n";
  for (const Slot &slot : slots)
    slot.print(out) << "\n";
  // Needs a live slot in this state or its predecessors.
  BddSymbolTable::ASTFunction *function = firstFunction();
  BddSymbolTable &table = *function->table;
  HybridVariableManager &m = *table.variableManager;
  out << "globals:\n";
  table.printValuation(out, data, m.symbolTable.globals.symbols, {});
  std::vector<const Node *> pcs;
  for (const Slot &slot : slots)
    pcs.push_back(slot.pc);
  // getVariables lists the globals, then the function's own variables.
  table.printValuation(out, data, function->internal->getVariables(), pcs);
  out << "vars=\n";
  m.printCubes(out, data, {});
  // Merged and previous states are printed one level deep, with full off.
  if (full && !merged.empty()) {
    out << "\n*** Merged States ***\n";
    for (const Ptr &state : merged)
      state->print(out, false);
    out << "\n*********************\n";
  }
  if (full && predecessor) {
    out << "\n*** Previous State **\n";
    predecessor->print(out, false);
    out << "\n*********************\n";
  }
  return out;
}

} // namespace Concurrent
} // namespace Bdd
