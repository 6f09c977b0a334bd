// Explicit-PC states: control part plus one data BDD over all thread copies,
// their order, merging, thread-state projection, symmetric closure and
// printers.

#include "bdd/explicit/State.h"
#include "support/HashMix.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <cassert>
#include <ostream>

namespace Bdd {
namespace Concurrent {

State::State(const PcVector &pcs, const BDD &data, const StatePtr &predecessor, int thread)
    : thread(thread), pcs(pcs), data(data), predecessor(predecessor) {}

State::~State() = default;

bool State::merge(const StatePtr &other) {
  BDD grown = data | other->data;
  bool changed = grown != data;
  data = grown;
  return changed;
}

// Numbers are compared as unsigned, so a negative number sorts after every non-negative one. Two
// nulls compare equal.
int comparePcs(const Node *a, const Node *b) {
  if (a && b) {
    unsigned x = static_cast<unsigned>(a->number), y = static_cast<unsigned>(b->number);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a)
    return -1;
  if (b)
    return 1;
  return 0;
}

// Order: non-atomic before atomic, then among atomic states by holder thread as unsigned (so -1
// sorts last), then program counters position by position. Data is ignored. Where `b` is shorter
// its missing positions count as null, and extra positions in `b` are never looked at.
bool State::less(const State &a, const State &b) {
  if (a.atomic != b.atomic)
    return !a.atomic;
  if (a.atomic && a.thread != b.thread)
    return static_cast<uint32_t>(a.thread) < static_cast<uint32_t>(b.thread);
  for (std::size_t i = 0; i < a.pcs.size(); ++i) {
    int c = comparePcs(a.pcs[i], i < b.pcs.size() ? b.pcs[i] : nullptr);
    if (c != 0)
      return c < 0;
  }
  return false;
}

// Walks the whole predecessor chain, so the cost grows with the depth.
unsigned State::depth() const {
  unsigned d = 0;
  for (const State *s = predecessor.get(); s; s = s->predecessor.get())
    ++d;
  return d;
}

bool State::depthLess(const State &a, const State &b) { return a.depth() < b.depth(); }

// Unlike `less`, this compares lengths first: a shorter vector sorts before any longer one.
bool pcVectorLess(const PcVector &a, const PcVector &b) {
  if (a.size() != b.size())
    return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    int c = comparePcs(a[i], b[i]);
    if (c != 0)
      return c < 0;
  }
  return false;
}

// Falls back to predecessors when every thread in this state has terminated. This lets
// `symbolTable` and `manager` still be reached if some ancestor had a live thread.
Node *State::firstPc() const {
  for (const State *s = this; s; s = s->predecessor.get())
    for (Node *pc : s->pcs)
      if (pc)
        return pc;
  return nullptr;
}

BddSymbolTable &State::symbolTable() const { return *firstPc()->function->table; }

HybridVariableManager &State::manager() const { return *symbolTable().variableManager; }

std::vector<const Node *> constPcs(const PcVector &pcs) { return std::vector<const Node *>(pcs.begin(), pcs.end()); }

// A terminated thread puts null into the set.
void State::pcSet(BddSymbolTable::NodeSet &out) const {
  out.clear();
  out.insert(pcs.begin(), pcs.end());
}

std::vector<Internal::InternalSymbolTable::ASTBase *> State::pcStatements() const {
  std::vector<Internal::InternalSymbolTable::ASTBase *> statements;
  statements.reserve(pcs.size());
  for (Node *pc : pcs)
    statements.push_back(pc ? pc->internal() : nullptr);
  return statements;
}

// Swaps both the program counters and the two threads' copies in `data`. The `thread` field is
// left as it is.
void State::swapThreads(unsigned i, unsigned j) {
  std::swap(pcs[i], pcs[j]);
  data = manager().swapThreads(i, j, data);
}

// Uses the transparent comparator to look the entry up by program counter without building a
// `ThreadState`.
void ThreadStateSet::add(Node *pc, const BDD &data) {
  auto found = find(static_cast<const Node *>(pc));
  if (found != end()) {
    (*found)->data = (*found)->data | data;
    return;
  }
  auto entry = std::make_shared<ThreadState>();
  entry->pc = pc;
  entry->data = data;
  insert(entry);
}

std::vector<BDD> State::threadViews(const BDD &data, unsigned threads, HybridVariableManager &manager) {
  std::vector<BDD> views;
  views.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    views.push_back(manager.swapThreads(i, 0, data.exist(manager.otherThreadsCubeCached(i))));
  return views;
}

void State::collectThreadStates(const PcVector &pcs, const BDD &data, HybridVariableManager &manager,
                                ThreadStateSet &out) {
  const std::vector<BDD> views = threadViews(data, static_cast<unsigned>(pcs.size()), manager);
  for (std::size_t i = 0; i < pcs.size(); ++i)
    out.add(pcs[i], views[i]);
}

void State::collectThreadStates(ThreadStateSet &out) const { collectThreadStates(pcs, data, manager(), out); }

bool StateSet::insertOrMerge(StateSet &set, const StatePtr &s) {
  // `lower_bound` gives the first stored state not less than `s`. Either that state has the same
  // control part, or `s` sorts before it and is new.
  auto found = set.lowerBound(s);
  if (found == set.end() || State::less(*s, **found)) {
    // The iterator is used as an insertion hint.
    set.insert(found, s);
    return true;
  }
  return (*found)->merge(s);
}

void StateSet::mergeFrom(StateSet &set, std::deque<StatePtr> &pending) {
  while (!pending.empty()) {
    StatePtr q = pending.front();
    pending.pop_front();
    // Only a state that was added or that grew the set spawns clones, so the closure stops once no
    // permutation adds data.
    if (!insertOrMerge(set, q))
      continue;
    // Each state queues its swaps of adjacent thread pairs. Repeating this over queued clones
    // reaches every permutation. Example: from (a,b,c) come (b,a,c) and (a,c,b), then from those
    // the remaining orders.
    for (std::size_t i = 0; i + 1 < q->pcs.size(); ++i) {
      auto clone = std::make_shared<State>(*q);
      clone->swapThreads(static_cast<unsigned>(i), static_cast<unsigned>(i + 1));
      pending.push_back(clone);
    }
  }
}

// A program counter as a word: 0 for a terminated thread, otherwise the
// statement number plus one.
static uint32_t pcWord(const Node *pc) { return pc ? static_cast<uint32_t>(static_cast<unsigned>(pc->number)) + 1 : 0; }

static uint64_t hashAtomic(bool atomic, int32_t thread) {
  // Zero for every non-atomic state, whatever its thread, which matches `less` ignoring the thread
  // outside atomic sections.
  return atomic ? 0x9e3779b97f4a7c15ULL ^ static_cast<uint32_t>(thread) : 0;
}

static uint64_t hashPcWord(uint64_t h, uint32_t word) { return (h ^ word) * 0x100000001b3ULL; }

// Hash of the control part, consistent with State::less: the thread counts
// only inside an atomic section, and program counters by statement number.
static uint32_t controlHash(const State &s) {
  // Folds the atomic part and then each program counter word in order, finally mixed down to 32
  // bits.
  uint64_t h = hashAtomic(s.atomic, s.thread);
  for (const Node *pc : s.pcs)
    h = hashPcWord(h, pcWord(pc));
  return static_cast<uint32_t>(mixHash(h));
}

// Neither state less than the other.
static bool sameControl(const State &a, const State &b) {
  // Checked against the same fields as `less`, and likewise driven by `a`'s length.
  if (a.atomic != b.atomic || (a.atomic && a.thread != b.thread))
    return false;
  for (std::size_t i = 0; i < a.pcs.size(); ++i)
    if (comparePcs(a.pcs[i], i < b.pcs.size() ? b.pcs[i] : nullptr) != 0)
      return false;
  return true;
}

// The slot holding an entry with this hash for which `same` (given the
// entry's index) holds, or the empty slot where it would go. A slot is 0
// when empty, otherwise the hash in the upper half and the index plus one
// in the lower half.
template <typename Same>
static std::size_t probeSlots(const std::vector<uint64_t> &slots, uint32_t hash, const Same &same) {
  // Linear probing with wraparound. The mask needs a power-of-two size. The loop ends because
  // `growSlotsFor` keeps at least a quarter of the slots empty. Example: 16 slots and a hash
  // ending in 0x1f start at slot 15 and continue at 0.
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots[i];
    if (slot == 0)
      return i;
    if (static_cast<uint32_t>(slot >> 32) == hash && same(static_cast<std::size_t>((slot & 0xffffffffU) - 1)))
      return i;
  }
}

// Doubles the slots when one more entry would fill more than three
// quarters of them, which keeps probe runs short.
static void growSlotsFor(std::vector<uint64_t> &slots, std::size_t entries) {
  // Example: with 16 slots, 11 entries pass since 12*4=48 <= 48. At 12 entries, 52 > 48 and the
  // table grows to 32. An empty table starts at 16.
  if ((entries + 1) * 4 <= slots.size() * 3)
    return;
  std::vector<uint64_t> old;
  old.swap(slots);
  slots.assign(old.empty() ? 16 : old.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (uint64_t slot : old) {
    if (slot == 0)
      continue;
    // Rehashing reuses the hash kept in each slot, so no state has to be revisited.
    std::size_t i = static_cast<std::size_t>(slot >> 32) & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}

static uint64_t makeSlot(uint32_t hash, std::size_t entries) {
  assert(entries <= 0xffffffffU && "state store index overflow");
  // `entries` is the index plus one, which keeps 0 free as the empty marker.
  return (static_cast<uint64_t>(hash) << 32) | entries;
}

std::size_t StateStore::slotOf(const State &s, uint32_t hash) const {
  return probeSlots(slots, hash, [&](std::size_t index) { return sameControl(*states[index], s); });
}

bool StateStore::insertOrMerge(const StatePtr &s, StatePtr *stored) {
  // Growing happens before probing, so the returned slot belongs to the table that is then
  // written.
  growSlotsFor(slots, states.size());
  const uint32_t hash = controlHash(*s);
  const std::size_t i = slotOf(*s, hash);
  if (slots[i] == 0) {
    states.push_back(s);
    // `states.size()` after the push is the new index plus one.
    slots[i] = makeSlot(hash, states.size());
    if (stored)
      *stored = s;
    return true;
  }
  const StatePtr &present = states[(slots[i] & 0xffffffffU) - 1];
  if (!present->merge(s))
    return false;
  if (stored)
    *stored = present;
  return true;
}

StatePtr StateStore::find(const State &s) const {
  // Before the first insert there are no slots, and probing needs at least one.
  if (slots.empty())
    return StatePtr();
  const uint64_t slot = slots[slotOf(s, controlHash(s))];
  return slot == 0 ? StatePtr() : states[(slot & 0xffffffffU) - 1];
}

std::vector<StatePtr> StateStore::ordered() const {
  // Sorting on flat keys spares the comparisons two pointer hops per PC:
  // per state the atomic flag, the thread (only when atomic, as unsigned)
  // and per PC its number, a terminated thread last.
  const std::size_t threads = states.empty() ? 0 : states.front()->pcs.size();
  // Key layout per state: atomic flag, holder thread (0 when not atomic), then one word per PC.
  // Example: non-atomic pcs (3, null) give 0, 0, 3, 0xffffffff.
  const std::size_t stride = threads + 2;
  std::vector<uint32_t> keys;
  keys.reserve(states.size() * stride);
  for (const StatePtr &s : states) {
    assert(s->pcs.size() == threads && "states of one store have one thread count");
    keys.push_back(s->atomic ? 1 : 0);
    // The thread is cast to unsigned as in `less`, so -1 sorts after every other thread.
    keys.push_back(s->atomic ? static_cast<uint32_t>(s->thread) : 0);
    for (const Node *pc : s->pcs)
      keys.push_back(pc ? static_cast<uint32_t>(static_cast<unsigned>(pc->number)) : 0xffffffffU);
  }
  std::vector<uint32_t> order(states.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const uint32_t *x = &keys[a * stride], *y = &keys[b * stride];
    return std::lexicographical_compare(x, x + stride, y, y + stride);
  });
  std::vector<StatePtr> result;
  result.reserve(states.size());
  for (uint32_t i : order)
    result.push_back(states[i]);
  return result;
}

void StateStore::clear() {
  states.clear();
  slots.clear();
}

void StateStore::swap(StateStore &other) noexcept {
  states.swap(other.states);
  slots.swap(other.slots);
}

// Control word: the atomic flag in the top bit, the thread plus one below.
static const uint32_t atomicBit = 0x80000000U;

void CompactStateStore::encode(const State &s, std::vector<uint32_t> &key) {
  // The first state encoded fixes the stride for the whole store.
  if (stride == 0)
    stride = s.pcs.size() + 1;
  assert(s.pcs.size() + 1 == stride && "states of one store have one thread count");
  key.clear();
  // Example: atomic, thread 2 gives `atomicBit | 3`. Non-atomic, thread -1 gives 0. A non-atomic
  // thread is still stored, but it plays no part in comparison or hashing.
  key.push_back((s.atomic ? atomicBit : 0) | (static_cast<uint32_t>(s.thread + 1) & ~atomicBit));
  for (const Node *pc : s.pcs) {
    if (pc && !function)
      function = pc->function;
    assert((!pc || pc->function == function) && "program counters of one function");
    key.push_back(pcWord(pc));
  }
}

// Equal control parts: the thread counts only inside an atomic section.
static bool sameControlWords(const uint32_t *a, const uint32_t *b, std::size_t stride) {
  // Differing atomic flags mean different control parts. When both are atomic, the whole word has
  // to match, which includes the thread.
  if ((a[0] ^ b[0]) & atomicBit)
    return false;
  if ((a[0] & atomicBit) && a[0] != b[0])
    return false;
  return std::equal(a + 1, a + stride, b + 1);
}

static uint32_t controlHash(const uint32_t *key, std::size_t stride) {
  // Recovers atomic and thread from the control word so the hash equals `controlHash(State)` for
  // the same control part.
  uint64_t h = hashAtomic((key[0] & atomicBit) != 0, static_cast<int32_t>(key[0] & ~atomicBit) - 1);
  for (std::size_t i = 1; i < stride; ++i)
    h = hashPcWord(h, key[i]);
  return static_cast<uint32_t>(mixHash(h));
}

std::size_t CompactStateStore::slotOf(const uint32_t *key, uint32_t hash) const {
  return probeSlots(slots, hash, [&](std::size_t index) { return sameControlWords(record(index), key, stride); });
}

bool CompactStateStore::insertOrMerge(const StatePtr &s, std::size_t *index) {
  // Encoding comes first because it sets `stride` on the first insert.
  encode(*s, keyBuffer);
  growSlotsFor(slots, count);
  const uint32_t hash = controlHash(keyBuffer.data(), stride);
  const std::size_t i = slotOf(keyBuffer.data(), hash);
  if (slots[i] == 0) {
    words.insert(words.end(), keyBuffer.begin(), keyBuffer.end());
    if (keepObjects)
      objects.push_back(s);
    else
      data.push_back(s->data);
    // The slot stores the new count, which is the new record's index plus one.
    slots[i] = makeSlot(hash, ++count);
    if (index)
      *index = count - 1;
    return true;
  }
  const std::size_t present = static_cast<std::size_t>((slots[i] & 0xffffffffU) - 1);
  if (keepObjects) {
    if (!objects[present]->merge(s))
      return false;
  } else {
    BDD grown = data[present] | s->data;
    if (grown == data[present])
      return false;
    data[present] = grown;
  }
  if (index)
    *index = present;
  return true;
}

PcVector CompactStateStore::pcsOf(std::size_t index) const {
  const uint32_t *key = record(index);
  PcVector pcs;
  pcs.reserve(stride - 1);
  for (std::size_t i = 1; i < stride; ++i)
    pcs.push_back(key[i] == 0 ? nullptr : function->statements[key[i] - 1].get());
  return pcs;
}

StatePtr CompactStateStore::state(std::size_t index) const {
  if (keepObjects)
    return objects[index];
  const uint32_t control = record(index)[0];
  // A fresh object with no predecessor. The thread is decoded from the word, so a non-atomic state
  // also gets back its stored thread.
  auto result =
      std::make_shared<State>(pcsOf(index), data[index], StatePtr(), static_cast<int32_t>(control & ~atomicBit) - 1);
  result->atomic = (control & atomicBit) != 0;
  return result;
}

std::vector<StatePtr> CompactStateStore::ordered() const {
  std::vector<StatePtr> result;
  result.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    result.push_back(state(i));
  // Sorts the rebuilt states with `StateLess` directly, instead of building flat keys as
  // `StateStore::ordered` does.
  std::sort(result.begin(), result.end(), StateLess());
  return result;
}

void CompactStateStore::collectThreadStates(HybridVariableManager &manager, ThreadStateSet &out) const {
  for (std::size_t i = 0; i < size(); ++i)
    State::collectThreadStates(pcsOf(i), dataOf(i), manager, out);
}

std::ostream &printPc(const Node *pc, std::ostream &os) {
  if (pc)
    os << pc->number;
  else
    os << "<dead>";
  return os;
}

std::ostream &printPcVector(const PcVector &pcs, std::ostream &os) {
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    if (i)
      os << " ";
    os << "t" << i << ":";
    if (pcs[i])
      os << pcs[i]->function->internal->getName() << ":" << pcs[i]->number;
    else
      os << "<dead>";
  }
  return os;
}

std::ostream &State::print(std::ostream &os) const {
  os << "[STATE"
     << "] "
     << "(";
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    if (i)
      os << ":";
    printPc(pcs[i], os);
  }
  os << ")" << endLine << "\n";
  bool live = false;
  // Valuations are printed only when at least one thread is live, since the symbol table is
  // reached through a program counter.
  for (Node *pc : pcs)
    live = live || pc;
  if (live) {
    BddSymbolTable &table = symbolTable();
    Internal::InternalSymbolTable *program = table.symbolTable;
    os << "globals:\n";
    std::vector<Internal::InternalSymbolTable::Symbol *> globals(program->globals.symbols.begin(),
                                                                 program->globals.symbols.end());
    table.printValuation(os, data, globals, std::vector<const Node *>());
    table.printValuation(os, data, firstPc()->function->internal->getVariables(), constPcs(pcs));
    manager().printCubes(os, data, manager().variables(0));
    os << endLine;
  }
  return os;
}

std::ostream &printStateSet(const StateSet &set, std::ostream &os) {
  for (const StatePtr &s : set)
    s->print(os) << endLine;
  return os;
}

std::ostream &printStateSet(const StateStore &set, std::ostream &os) {
  for (const StatePtr &s : set.ordered())
    s->print(os) << endLine;
  return os;
}

std::ostream &printStateSet(const CompactStateStore &set, std::ostream &os) {
  for (const StatePtr &s : set.ordered())
    s->print(os) << endLine;
  return os;
}

std::ostream &ThreadState::print(const ThreadState &ts, std::ostream &os) {
  os << "[THREADSTATE] ("
     << "pc=";
  printPc(ts.pc, os) << ")\n";
  // A terminated thread prints only its header, since the symbol table is reached through the
  // program counter.
  if (!ts.pc)
    return os;
  BddSymbolTable &table = *ts.pc->function->table;
  table.printValuation(os, ts.data, ts.pc->function->internal->getVariables(), std::vector<const Node *>());
  os << "vars=\n";
  table.variableManager->printCubes(os, ts.data, table.variableManager->variables(0));
  return os;
}

std::ostream &printThreadStateSet(const ThreadStateSet &set, std::ostream &os) {
  for (const ThreadStatePtr &ts : set)
    ThreadState::print(*ts, os) << endLine;
  return os;
}

} // namespace Concurrent
} // namespace Bdd
