// Split-globals counter states: slot bookkeeping, keys, merging, covering and
// Karp-Miller acceleration. Counters compare as unsigned numbers wherever
// their size matters, so omega (-1) is larger than every finite count.

#include "bdd/counter/CounterSplitGlobalsState.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/State.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Bdd {
namespace Concurrent {

namespace {

int nextStateId = 0;
std::size_t nextSerial = 0;
// Marks of markEverTrashed, by serial.
std::vector<bool> everTrashedSerials;

unsigned asUnsigned(int counter) { return static_cast<unsigned>(counter); }

// Non-null before null, then by statement number; 0 when equal.
int comparePc(const BddSymbolTable::ASTBase *a, const BddSymbolTable::ASTBase *b) {
  if (a == b)
    return 0;
  if (!a || !b)
    return a ? -1 : 1;
  if (a->number != b->number)
    return a->number < b->number ? -1 : 1;
  return a < b ? -1 : 1;
}

int addCounters(int a, int b) {
  if (a == CounterSplitGlobalsState::OMEGA || b == CounterSplitGlobalsState::OMEGA)
    return CounterSplitGlobalsState::OMEGA;
  return a + b;
}

std::ostream &printCounter(std::ostream &out, int counter) {
  if (counter == CounterSplitGlobalsState::OMEGA)
    return out << "<omega>";
  return out << counter;
}

} // namespace

bool CounterSplitGlobalsState::SlotLess::operator()(const Slot &a, const Slot &b) const {
  int pcOrder = comparePc(a.pc, b.pc);
  if (pcOrder != 0)
    return pcOrder < 0;
  return asUnsigned(a.local.id()) < asUnsigned(b.local.id());
}

bool CounterSplitGlobalsState::QueueSlot::operator<(const QueueSlot &other) const {
  int pcOrder = comparePc(pc, other.pc);
  if (pcOrder != 0)
    return pcOrder < 0;
  return asUnsigned(counter) < asUnsigned(other.counter);
}

CounterSplitGlobalsState::CounterSplitGlobalsState(const BDD &globals, Node *pc, const BDD &local, int counter)
    : globals(globals), id(nextStateId++), serial(nextSerial++) {
  activeSlot = positionOf(addSlot(pc, local, counter));
}

CounterSplitGlobalsState::CounterSplitGlobalsState(const Ptr &predecessor, unsigned position, Node *pc, int counter)
    : atomic(predecessor->atomic), globals(predecessor->globals), id(nextStateId++), serial(nextSerial++),
      predecessor(predecessor), predecessorAddress(predecessor.get()),
      outsideAncestor(predecessor->atomic ? predecessor->outsideAncestor : predecessor.get()) {
  buildSuccessor(*predecessor, position, pc, nullptr, counter);
}

CounterSplitGlobalsState::CounterSplitGlobalsState(const Ptr &predecessor, unsigned position, const BDD &globals,
                                                   Node *pc, const BDD &local, int counter)
    : atomic(predecessor->atomic), globals(globals), id(nextStateId++), serial(nextSerial++), predecessor(predecessor),
      predecessorAddress(predecessor.get()),
      outsideAncestor(predecessor->atomic ? predecessor->outsideAncestor : predecessor.get()) {
  buildSuccessor(*predecessor, position, pc, &local, counter);
}

CounterSplitGlobalsState::~CounterSplitGlobalsState() = default;

CounterSplitGlobalsState::Ptr CounterSplitGlobalsState::copyWithId(int copyId) const {
  const int drawn = nextStateId;
  auto copy = std::make_shared<CounterSplitGlobalsState>(globals, nullptr, BDD(), 0);
  nextStateId = drawn;
  copy->id = copyId;
  copy->slots = slots;
  copy->dropKey();
  copy->activeSlot = activeSlot;
  copy->thread = thread;
  copy->atomic = atomic;
  copy->predecessor = predecessor;
  copy->predecessorAddress = predecessorAddress;
  copy->outsideAncestor = outsideAncestor;
  copy->merged = merged;
  return copy;
}

void CounterSplitGlobalsState::markEverTrashed() const {
  if (serial >= everTrashedSerials.size())
    everTrashedSerials.resize(serial + 1);
  everTrashedSerials[serial] = true;
}

bool CounterSplitGlobalsState::wasEverTrashed(std::size_t serial) {
  return serial < everTrashedSerials.size() && everTrashedSerials[serial];
}

int CounterSplitGlobalsState::peekNextId() { return nextStateId; }

void CounterSplitGlobalsState::skipIds(int count) { nextStateId += count; }

void CounterSplitGlobalsState::buildSuccessor(const CounterSplitGlobalsState &from, unsigned position, Node *pc,
                                              const BDD *local, int counter) {
  const bool unbounded = ModelCheckingOptions::instance().unboundedThreads;
  const Slot &moving = from.slots[position];
  const BDD &movingLocal = local ? *local : moving.local;
  // Room for the moving thread's own slot, so that adding it never grows
  // the array past what the state keeps.
  const bool leavesSlot = moving.counter == 1;
  Slot key{pc, movingLocal, counter};
  auto found = std::lower_bound(from.slots.begin(), from.slots.end(), key, SlotLess());
  const bool joinsSlot = found != from.slots.end() && found->pc == pc && found->local == movingLocal &&
                         !(leavesSlot && found == from.slots.begin() + position);
  slots.reserve(from.slots.size() - (leavesSlot ? 1 : 0) + (joinsSlot ? 0 : 1));
  thread = static_cast<int>(position);
  for (unsigned i = 0; i < from.slots.size(); ++i) {
    const Slot &slot = from.slots[i];
    int c = slot.counter;
    if (i == position && !(c == OMEGA && unbounded))
      c = c == OMEGA ? c : c - 1;
    if (c != 0)
      slots.push_back(Slot{slot.pc, slot.local, c});
  }
  activeSlot = positionOf(addSlot(pc, movingLocal, counter));
}

CounterSplitGlobalsState::Slots::iterator CounterSplitGlobalsState::addSlot(Node *pc, const BDD &local, int counter) {
  dropKey();
  Slot key{pc, local, counter};
  auto found = std::lower_bound(slots.begin(), slots.end(), key, SlotLess());
  if (found != slots.end() && found->pc == pc && found->local == local) {
    found->counter = addCounters(found->counter, counter);
    return found;
  }
  const auto at = found - slots.begin();
  insertSlot(found, key);
  return slots.begin() + at;
}

void CounterSplitGlobalsState::insertSlot(Slots::iterator at, const Slot &slot) {
  const int position = static_cast<int>(at - slots.begin());
  if (slots.size() == slots.capacity()) {
    // Grow by one only: most states never gain a slot after they are built.
    Slots grown;
    grown.reserve(slots.size() + 1);
    grown.insert(grown.end(), slots.begin(), at);
    grown.push_back(slot);
    grown.insert(grown.end(), at, slots.end());
    slots.swap(grown);
  } else {
    slots.insert(at, slot);
  }
  if (activeSlot >= position)
    ++activeSlot;
}

void CounterSplitGlobalsState::eraseSlot(Slots::iterator at) {
  const int position = static_cast<int>(at - slots.begin());
  slots.erase(at);
  if (activeSlot > position)
    --activeSlot;
}

CounterSplitGlobalsState::Slots::const_iterator CounterSplitGlobalsState::slotAt(unsigned position) const {
  return slots.begin() + position;
}

bool CounterSplitGlobalsState::isNonEmpty() const {
  if (globals.isZero())
    return false;
  for (const Slot &slot : slots)
    if (slot.local.isZero())
      return false;
  return true;
}

BddSymbolTable::ASTFunction *CounterSplitGlobalsState::firstFunction() const {
  for (const CounterSplitGlobalsState *state = this; state; state = state->predecessor.get())
    for (const Slot &slot : state->slots)
      if (slot.pc)
        return slot.pc->function;
  return nullptr;
}

void CounterSplitGlobalsState::releasePredecessor() {
  for (const Slot &slot : slots)
    if (slot.pc) {
      predecessor.reset();
      outsideAncestor = nullptr;
      return;
    }
}

std::vector<const Internal::InternalSymbolTable::ASTBase *> CounterSplitGlobalsState::statements() const {
  std::vector<const Internal::InternalSymbolTable::ASTBase *> result;
  for (const Slot &slot : slots)
    result.push_back(slot.pc ? slot.pc->internal() : nullptr);
  return result;
}

void CounterSplitGlobalsState::occupiedPcs(unsigned position, BddSymbolTable::NodeSet &pcs) const {
  unsigned i = 0;
  for (auto slot = slots.begin(); slot != slots.end(); ++slot, ++i)
    if (i != position || slot->counter != 1)
      pcs.insert(slot->pc);
}

void CounterSplitGlobalsState::removeThreads(const std::vector<Slot> &dropped) {
  dropKey();
  for (const Slot &drop : dropped) {
    auto found = std::lower_bound(slots.begin(), slots.end(), drop, SlotLess());
    if (found == slots.end() || found->pc != drop.pc || found->local != drop.local)
      continue;
    const bool active = found - slots.begin() == activeSlot;
    int left;
    if (drop.counter == OMEGA)
      left = found->counter == OMEGA && !active ? 0 : (active ? 1 : 0);
    else if (found->counter == OMEGA)
      left = OMEGA;
    else
      left = found->counter - drop.counter;
    if (active && left != OMEGA && left < 1)
      left = 1; // the moving thread itself stays
    if (left == 0)
      eraseSlot(found);
    else
      found->counter = left;
  }
}

void CounterSplitGlobalsState::dropFinishedThreads(ThreadStateSet &set) {
  // Terminated threads sort last.
  std::size_t live = slots.size();
  while (live > 0 && !slots[live - 1].pc)
    --live;
  if (live == slots.size())
    return;
  for (std::size_t i = live; i < slots.size(); ++i)
    set.add(nullptr, globals & slots[i].local);
  dropKey();
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(live), slots.end());
  if (activeSlot >= static_cast<int>(live))
    activeSlot = 0;
}

void CounterSplitGlobalsState::buildKey(boost::dynamic_bitset<> &key) const {
  const size_t n = firstFunction()->statements.size();
  key.clear();
  key.resize(n + 1);
  for (const Slot &slot : slots)
    key.set(slot.pc ? static_cast<size_t>(slot.pc->number) : n);
}

const boost::dynamic_bitset<> &CounterSplitGlobalsState::occupiedKey() const {
  if (!keyCache) {
    keyCache = std::make_unique<boost::dynamic_bitset<>>();
    buildKey(*keyCache);
  }
  return *keyCache;
}

void CounterSplitGlobalsState::buildQueueKey(QueueKey &key) const {
  key.clear();
  key.reserve(slots.size());
  for (const Slot &slot : slots) {
    // Slots arrive by statement, so an element moves back only past equal
    // statements with larger counters.
    QueueSlot element{slot.pc, slot.counter};
    auto at = key.end();
    while (at != key.begin() && element < *(at - 1))
      --at;
    key.insert(at, element);
  }
}

bool CounterSplitGlobalsState::coversKey(const QueueKey &a, const QueueKey &b) {
  auto y = a.begin();
  auto x = b.begin();
  while (true) {
    if (x == b.end())
      return true;
    if (y == a.end())
      return false;
    if (x->pc == y->pc) {
      if (asUnsigned(x->counter) > asUnsigned(y->counter)) {
        ++y;
      } else {
        ++x;
        ++y;
      }
    } else if (comparePc(y->pc, x->pc) < 0 && (!x->pc || !y->pc || y->pc->number != x->pc->number)) {
      ++y;
    } else {
      return false;
    }
  }
}

bool CounterSplitGlobalsState::sameSlots(const CounterSplitGlobalsState &other) const {
  if (slots.size() != other.slots.size())
    return false;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].pc != other.slots[i].pc || slots[i].local != other.slots[i].local)
      return false;
  return true;
}

bool CounterSplitGlobalsState::sameAtomicStatus(const CounterSplitGlobalsState &other) const {
  if (atomic != other.atomic)
    return false;
  if (!atomic)
    return true;
  const Slot &mine = slots[static_cast<size_t>(activeSlot)],
             &theirs = other.slots[static_cast<size_t>(other.activeSlot)];
  return mine.pc == theirs.pc && mine.local == theirs.local;
}

bool CounterSplitGlobalsState::mayBeCoveredBy(const CounterSplitGlobalsState &other) const {
  return !other.atomic || sameAtomicStatus(other);
}

CounterSplitGlobalsState::MergeComparison CounterSplitGlobalsState::compareForMerge(const CounterSplitGlobalsState &a,
                                                                                    const CounterSplitGlobalsState &b) {
  MergeComparison none{3, a.slots.end(), b.slots.end()};
  MergeComparison result{a.globals == b.globals ? 0 : 1, a.slots.end(), b.slots.end()};
  auto identical = [](const Slot &x, const Slot &y) {
    return x.pc == y.pc && x.local == y.local && x.counter == y.counter;
  };
  auto sameKey = [](const Slot &x, const Slot &y) { return x.pc == y.pc && x.local == y.local; };
  auto sa = a.slots.begin();
  auto sb = b.slots.begin();
  while (true) {
    const bool aLeft = sa != a.slots.end(), bLeft = sb != b.slots.end();
    if (!aLeft && !bLeft)
      return result;
    if (aLeft && bLeft && identical(*sa, *sb)) {
      ++sa;
      ++sb;
      continue;
    }
    if (!aLeft || !bLeft)
      return none;
    const bool firstSet = result.first != a.slots.end(), secondSet = result.second != b.slots.end();
    if (result.code == 1 || (firstSet && secondSet))
      return none;
    if (secondSet) {
      if (!sameKey(*sa, *result.second) || sa->counter != 1 || result.second->counter != 1)
        return none;
      result.first = sa++;
    } else if (firstSet) {
      if (!sameKey(*sb, *result.first) || sb->counter != 1 || result.first->counter != 1)
        return none;
      result.second = sb++;
    } else {
      auto nextA = std::next(sa), nextB = std::next(sb);
      if (nextB != b.slots.end() && identical(*sa, *nextB)) {
        if (sb->counter != 1)
          return none;
        result.second = sb;
        ++sa;
        std::advance(sb, 2);
      } else if (nextA != a.slots.end() && identical(*nextA, *sb)) {
        if (sa->counter != 1)
          return none;
        result.first = sa;
        std::advance(sa, 2);
        ++sb;
      } else {
        if (sa->counter != 1 || sb->counter != 1)
          return none;
        result.first = sa++;
        result.second = sb++;
      }
    }
    result.code = 2;
  }
}

bool CounterSplitGlobalsState::mayMerge(const CounterSplitGlobalsState &a, const CounterSplitGlobalsState &b) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  if (!options.merge)
    return false;
  // Acceleration repeats the path from an ancestor, so with unboundedly many
  // threads every configuration of a state must come from its predecessor:
  // only successors of one state merge. A partner from another branch puts
  // configurations into the chain that its ancestors do not reach (an
  // unsound omega), and brings counters that grew on no path of the chain,
  // so no ancestor accelerates them and the search need not end.
  if (options.unboundedThreads && a.predecessor != b.predecessor)
    return false;
  return compareForMerge(a, b).code != 3;
}

CounterSplitGlobalsState::Ptr CounterSplitGlobalsState::merge(const CounterSplitGlobalsState &a, const Ptr &b) {
  MergeComparison r = compareForMerge(a, *b);
  auto m = std::make_shared<CounterSplitGlobalsState>(a.globals | b->globals, nullptr, BDD(), 0);
  m->slots.clear();
  m->slots.reserve(a.slots.size());
  m->dropKey();
  m->thread = a.thread;
  m->atomic = a.atomic;
  m->predecessor = a.predecessor;
  m->predecessorAddress = a.predecessorAddress;
  m->outsideAncestor = a.outsideAncestor;
  // Only the queue dumps read the merged inputs: keeping them otherwise
  // would keep one state alive per merge.
  if (ModelCheckingOptions::instance().printQueues)
    m->merged.push_back(b);
  m->activeSlot = -1;
  auto sa = a.slots.begin();
  auto sb = b->slots.begin();
  while (sa != a.slots.end() && sb != b->slots.end()) {
    if (sa == r.first) {
      ++sa;
      continue;
    }
    if (sb == r.second) {
      ++sb;
      continue;
    }
    if (sa - a.slots.begin() == a.activeSlot)
      m->activeSlot = static_cast<int>(m->slots.size());
    m->slots.push_back(*sa);
    ++sa;
    ++sb;
  }
  bool changed;
  if (r.code == 2) {
    BDD local = r.first->local | r.second->local;
    auto slot = m->addSlot(r.first->pc, local, r.first->counter);
    if (r.first - a.slots.begin() == a.activeSlot)
      m->activeSlot = m->positionOf(slot);
    changed = local != r.first->local;
  } else {
    changed = m->globals != a.globals;
  }
  if (m->activeSlot < 0)
    m->activeSlot = 0;
  if (!changed)
    return nullptr;
  ++ProblemStatistics::instance->statesMerged;
  // A merge of two successors of one state is a successor of that state
  // too: it is accelerated like one. Otherwise a union of globals that no
  // single successor has would grow its counters without an omega.
  if (ModelCheckingOptions::instance().unboundedThreads)
    m->accelerate();
  return m;
}

CounterSplitGlobalsState::Ptr CounterSplitGlobalsState::joined(const Ptr &entry, const Slots &others,
                                                               const CounterSplitGlobalsState &part) {
  auto m = std::make_shared<CounterSplitGlobalsState>(part.globals, nullptr, BDD(), 0);
  m->slots.clear();
  m->slots.reserve(others.size() + part.slots.size());
  m->dropKey();
  m->atomic = part.atomic;
  m->predecessor = entry;
  m->predecessorAddress = entry.get();
  m->outsideAncestor = entry->atomic ? entry->outsideAncestor : entry.get();
  const SlotLess less;
  auto a = others.begin();
  auto b = part.slots.begin();
  while (a != others.end() || b != part.slots.end()) {
    if (b == part.slots.end() || (a != others.end() && less(*a, *b))) {
      m->slots.push_back(*a++);
    } else if (a == others.end() || less(*b, *a)) {
      m->slots.push_back(*b++);
    } else {
      m->slots.push_back(Slot{a->pc, a->local, addCounters(a->counter, b->counter)});
      ++a;
      ++b;
    }
  }
  if (part.activeSlot >= 0 && static_cast<std::size_t>(part.activeSlot) < part.slots.size()) {
    const Slot &active = part.slots[static_cast<std::size_t>(part.activeSlot)];
    m->activeSlot = m->positionOf(std::lower_bound(m->slots.begin(), m->slots.end(), active, less));
  } else {
    m->activeSlot = 0;
  }
  m->thread = m->activeSlot;
  return m;
}

void CounterSplitGlobalsState::collectThreadStates(ThreadStateSet &set) const {
  for (const Slot &slot : slots)
    set.add(slot.pc, globals & slot.local);
}

void CounterSplitGlobalsState::collectNewThreadStates(ThreadStateSet &set) const {
  const CounterSplitGlobalsState *before = predecessor.get();
  if (!before || !before->threadStatesCollected || before->globals != globals) {
    collectThreadStates(set);
  } else {
    const SlotLess less;
    auto known = before->slots.begin();
    for (const Slot &slot : slots) {
      while (known != before->slots.end() && less(*known, slot))
        ++known;
      if (known == before->slots.end() || known->pc != slot.pc || known->local != slot.local)
        set.add(slot.pc, globals & slot.local);
    }
  }
  threadStatesCollected = true;
}

std::ostream &CounterSplitGlobalsState::print(std::ostream &out, bool withMerged) const {
  out << "[COUNTER_SPLIT_GLOBALS_STATE"
      << " @" << static_cast<const void *>(this) << "] ("
      << "id=" << id << ", prev=" << static_cast<const void *>(predecessorAddress) << ", #merged={";
  bool first = true;
  for (const Ptr &state : merged) {
    out << (first ? "" : ", ") << static_cast<const void *>(state.get());
    first = false;
  }
  out << "}"
      << ", #slots=" << slotCount() << ")\n";
  BddSymbolTable::ASTFunction *function = firstFunction();
  BddSymbolTable &table = *function->table;
  Internal::InternalSymbolTable &program = table.variableManager->symbolTable;
  out << "globals:\n";
  table.printValuation(out, globals, program.globals.symbols, {});
  table.variableManager->printCubes(out, globals, {});
  out << "\n";
  for (const Slot &slot : slots) {
    out << "[count=";
    printCounter(out, slot.counter) << "]:\n";
    slot.print(out) << "\n";
    table.printValuation(out, slot.local, function->internal->symbols, {});
    table.variableManager->printCubes(out, slot.local, {});
    out << "\n";
  }
  if (withMerged && !merged.empty()) {
    out << "*** merged states ***\n";
    for (const Ptr &state : merged)
      state->print(out, false);
  }
  return out;
}

std::ostream &CounterSplitGlobalsState::Slot::print(std::ostream &out) const {
  out << "[SLOT] ("
      << "pc=";
  printPc(pc, out) << ")";
  return pc ? out << "\n" : out;
}

std::ostream &CounterSplitGlobalsState::QueueSlot::print(std::ostream &out) const {
  out << "[QUEUESLOT] ("
      << "pc=";
  printPc(pc, out) << ", counter=";
  printCounter(out, counter) << ")";
  return pc ? out << "\n" : out;
}

std::shared_ptr<State> CounterSplitGlobalsState::toState(const std::shared_ptr<State> &predecessor) const {
  std::vector<const Slot *> threadSlots;
  for (const Slot &slot : slots) {
    if (slot.counter == OMEGA)
      throw std::runtime_error("cannot expand a counter state with unboundedly many threads");
    threadSlots.push_back(&slot);
  }
  for (const Slot &slot : slots)
    for (int more = 1; more < slot.counter; ++more)
      threadSlots.push_back(&slot);
  HybridVariableManager &manager = *firstFunction()->table->variableManager;
  if (threadSlots.size() > manager.threadCount())
    throw std::runtime_error("cannot expand " + std::to_string(threadSlots.size()) + " threads over " +
                             std::to_string(manager.threadCount()) + " thread copies");
  PcVector pcs;
  BDD data = globals;
  for (std::size_t t = 0; t < threadSlots.size(); ++t) {
    pcs.push_back(threadSlots[t]->pc);
    data &= manager.swapThreads(0, static_cast<unsigned>(t), threadSlots[t]->local);
  }
  return std::make_shared<State>(pcs, data, predecessor, -1);
}

bool CounterSplitGlobalsState::insertAsState(StateSet &set, const std::shared_ptr<State> &predecessor) const {
  return StateSet::insertOrMerge(set, toState(predecessor));
}

bool CounterSplitGlobalsState::hasOmega() const {
  for (const Slot &slot : slots)
    if (slot.counter == OMEGA)
      return true;
  return false;
}

void CounterSplitGlobalsState::accelerate() {
  if (slots.empty() || !hasFinite())
    return;
  // Only an ancestor of the same atomic status can lie below. Atomic
  // sections run to their end within one expansion, so a state inside one
  // is accelerated within its own section: against a loop that starts
  // threads there. The state after the section meets the older ancestors.
  if (atomic) {
    for (const CounterSplitGlobalsState *ancestor = predecessor.get(); ancestor && ancestor->atomic;
         ancestor = ancestor->predecessor.get())
      accelerateAgainst(*ancestor);
  } else {
    for (const CounterSplitGlobalsState *ancestor = outsideAncestor; ancestor; ancestor = ancestor->outsideAncestor)
      accelerateAgainst(*ancestor);
  }
}

bool CounterSplitGlobalsState::hasFinite() const {
  for (const Slot &slot : slots)
    if (slot.counter != OMEGA)
      return true;
  return false;
}

bool CounterSplitGlobalsState::accelerateAgainst(const CounterSplitGlobalsState &ancestor) {
  if (globals != ancestor.globals || !sameAtomicStatus(ancestor))
    return false;
  // The ancestor must lie below this state slot by slot (equal statement
  // and locals, a counter not larger); then the path from it can run again
  // from here, and every counter that grew on it grows without bound,
  // slots the ancestor lacks included.
  std::vector<const Slot *> grown;
  auto a = ancestor.slots.begin();
  SlotLess less;
  for (const Slot &s : slots) {
    if (a != ancestor.slots.end() && less(*a, s))
      return false;
    if (a != ancestor.slots.end() && a->pc == s.pc && a->local == s.local) {
      if (asUnsigned(s.counter) < asUnsigned(a->counter))
        return false;
      if (s.counter != a->counter)
        grown.push_back(&s);
      ++a;
    } else if (s.counter != OMEGA) {
      grown.push_back(&s);
    }
  }
  if (a != ancestor.slots.end())
    return false;
  for (const Slot *slot : grown)
    slot->counter = OMEGA;
  if (!grown.empty())
    dropKey();
  return !grown.empty();
}

namespace {

// Whether threads of `demands` (counters) fit into `capacities` along the
// allowed pairs (fits[i][j]: demand i may use capacity j); small bipartite
// flow by augmenting paths.
class SlotFlow {
public:
  SlotFlow(std::vector<unsigned> demands, std::vector<unsigned> capacities, std::vector<std::vector<char>> fits)
      : demands(std::move(demands)), capacities(std::move(capacities)), fits(std::move(fits)),
        flow(this->demands.size(), std::vector<unsigned>(this->capacities.size(), 0)),
        used(this->capacities.size(), 0) {}

  bool feasible() {
    for (std::size_t i = 0; i < demands.size(); ++i)
      for (unsigned left = demands[i]; left > 0;) {
        seen.assign(capacities.size(), 0);
        const unsigned pushed = push(i, left);
        if (pushed == 0)
          return false;
        left -= pushed;
      }
    return true;
  }

private:
  // Moves up to `limit` threads of demand i into capacities, making room by
  // moving threads of other demands on; answers how many moved.
  unsigned push(std::size_t i, unsigned limit) {
    for (std::size_t j = 0; j < capacities.size(); ++j) {
      if (!fits[i][j] || seen[j])
        continue;
      seen[j] = 1;
      if (used[j] < capacities[j]) {
        const unsigned moved = std::min(limit, capacities[j] - used[j]);
        used[j] += moved;
        flow[i][j] += moved;
        return moved;
      }
      for (std::size_t k = 0; k < demands.size(); ++k) {
        if (k == i || flow[k][j] == 0)
          continue;
        const unsigned moved = push(k, std::min(limit, flow[k][j]));
        if (moved > 0) {
          flow[k][j] -= moved;
          flow[i][j] += moved;
          return moved;
        }
      }
    }
    return 0;
  }

  std::vector<unsigned> demands, capacities;
  std::vector<std::vector<char>> fits;
  std::vector<std::vector<unsigned>> flow;
  std::vector<unsigned> used;
  std::vector<char> seen;
};

typedef std::array<std::uint64_t, 4> Bits;

// The valuations of a slot's locals as bits (up to 8 local variables; with
// more, every bit, which turns nothing down). Kept per BDD for the kernel
// generation at hand.
class LocalValuations {
public:
  const Bits &of(const BDD &local, const BddSymbolTable::ASTBase *pc) {
    if (local.generation() != generation) {
      generation = local.generation();
      known.clear();
      variables.clear();
      tooMany = false;
      const HybridVariableManager &manager = *pc->function->table->variableManager;
      for (const auto &entry : manager.threadVariables.front().localVariables)
        variables.push_back(entry.second.first);
      tooMany = variables.size() > 8;
    }
    auto found = known.find(local.id());
    if (found != known.end())
      return found->second.second;
    Bits bits{};
    if (tooMany) {
      bits.fill(~std::uint64_t(0));
    } else {
      for (unsigned m = 0; m < (1u << variables.size()); ++m) {
        BDD valuation = local;
        for (std::size_t v = 0; v < variables.size() && !valuation.isZero(); ++v)
          valuation = valuation & ((m >> v) & 1 ? variables[v] : !variables[v]);
        if (!valuation.isZero())
          bits[m / 64] |= std::uint64_t(1) << (m % 64);
      }
    }
    return known.emplace(local.id(), std::make_pair(local, bits)).first->second.second;
  }

private:
  std::uint32_t generation = 0;
  std::vector<BDD> variables;
  bool tooMany = false;
  // The key BDD is held beside its bits, so that its id stays its own.
  std::unordered_map<int, std::pair<BDD, Bits>> known;
};

LocalValuations localValuations;

// Adds a slot's bits: one per local valuation, placed by the statement, so
// a slot whose locals include another's at the same statement has its bits.
void addSlotBits(Bits &bits, const CounterSplitGlobalsState::Slot &slot) {
  if (!slot.pc) {
    bits[0] |= 1;
    return;
  }
  const std::uint64_t place = std::hash<const void *>()(slot.pc) * 0x9E3779B97F4A7C15ull;
  const Bits &valuations = localValuations.of(slot.local, slot.pc);
  for (unsigned word = 0; word < 4; ++word)
    for (std::uint64_t left = valuations[word]; left; left &= left - 1) {
      const unsigned m = word * 64 + static_cast<unsigned>(__builtin_ctzll(left));
      const unsigned bit = static_cast<unsigned>(((place + m * 0xC2B2AE3D27D4EB4Full) >> 56) & 255u);
      bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
}

bool bitsWithin(const Bits &a, const Bits &b) {
  return !((a[0] & ~b[0]) | (a[1] & ~b[1]) | (a[2] & ~b[2]) | (a[3] & ~b[3]));
}

} // namespace

const CounterSplitGlobalsState::Counts &CounterSplitGlobalsState::countsOf() const {
  if (counts.known)
    return counts;
  counts = Counts();
  counts.known = true;
  std::size_t i = 0;
  while (i < slots.size()) {
    Node *pc = slots[i].pc;
    unsigned long atPc = 0;
    bool omegaAtPc = false;
    for (; i < slots.size() && slots[i].pc == pc; ++i) {
      addSlotBits(counts.fits, slots[i]);
      if (slots[i].counter == OMEGA) {
        omegaAtPc = true;
        addSlotBits(counts.omegaFits, slots[i]);
      } else {
        atPc += asUnsigned(slots[i].counter);
      }
    }
    counts.omega = counts.omega || omegaAtPc;
    counts.finite += atPc;
    counts.perPc = counts.perPc * 1000003u + std::hash<const void *>()(pc) + (omegaAtPc ? 0x9e3779b9u : atPc);
  }
  return counts;
}

int CounterSplitGlobalsState::compareUnboundedCoverage(const CounterSplitGlobalsState &x,
                                                       const CounterSplitGlobalsState &y) {
  if (!x.mayBeCoveredBy(y))
    return 0;
  // Without omega in y, y needs at least as many threads as x, and with as
  // many, exactly as many at every statement.
  const Counts &xc = x.countsOf(), &yc = y.countsOf();
  if (!yc.omega && (xc.omega || xc.finite > yc.finite || (xc.finite == yc.finite && xc.perPc != yc.perPc)))
    return 0;
  // Every thread of x needs a slot of y at its statement whose locals
  // include its own, an omega one for an omega slot.
  if (!bitsWithin(xc.fits, yc.fits) || !bitsWithin(xc.omegaFits, yc.omegaFits))
    return 0;
  const bool equalGlobals = x.globals == y.globals;
  if (!equalGlobals && !x.globals.leq(y.globals))
    return 0;
  const Slots &xs = x.slots, &ys = y.slots;
  bool identical = xs.size() == ys.size() && equalGlobals && x.atomic == y.atomic;
  for (std::size_t i = 0; identical && i < xs.size(); ++i)
    identical = xs[i].pc == ys[i].pc && xs[i].local == ys[i].local && xs[i].counter == ys[i].counter;
  if (identical)
    return 1;
  // Mostly each slot of x has its own key in y with a counter not smaller.
  {
    const SlotLess before;
    std::size_t b = 0;
    bool allMatched = true;
    for (const Slot &u : xs) {
      while (b < ys.size() && before(ys[b], u))
        ++b;
      if (b == ys.size() || ys[b].pc != u.pc || ys[b].local != u.local ||
          asUnsigned(ys[b].counter) < asUnsigned(u.counter)) {
        allMatched = false;
        break;
      }
      ++b;
    }
    if (allMatched)
      return 2;
  }
  // Statement by statement, y needs as many threads as x unless it holds
  // omega there; this turns most pairs down before any flow is built.
  for (std::size_t i = 0, j = 0; i < xs.size();) {
    Node *pc = xs[i].pc;
    unsigned long xAt = 0, yAt = 0;
    bool omegaAt = false, xOmegaAt = false;
    for (; i < xs.size() && xs[i].pc == pc; ++i) {
      xOmegaAt = xOmegaAt || xs[i].counter == OMEGA;
      xAt += asUnsigned(xs[i].counter);
    }
    while (j < ys.size() && ys[j].pc != pc && SlotLess()(ys[j], xs[i - 1]))
      ++j;
    for (; j < ys.size() && ys[j].pc == pc; ++j) {
      omegaAt = omegaAt || ys[j].counter == OMEGA;
      yAt += asUnsigned(ys[j].counter);
    }
    if (!omegaAt && (xOmegaAt || xAt > yAt))
      return 0;
  }
  // Statement by statement (slots are sorted by statement): every thread of
  // x needs a thread of y at its statement whose locals include its own; an
  // omega slot of y takes any number, an omega slot of x needs one.
  auto samePc = [](const Slot &a, const Slot &b) { return a.pc == b.pc; };
  std::size_t i = 0, j = 0;
  while (i < xs.size()) {
    std::size_t iEnd = i;
    while (iEnd < xs.size() && samePc(xs[iEnd], xs[i]))
      ++iEnd;
    while (j < ys.size() && SlotLess()(ys[j], xs[i]) && !samePc(ys[j], xs[i]))
      ++j;
    std::size_t jEnd = j;
    while (jEnd < ys.size() && samePc(ys[jEnd], xs[i]))
      ++jEnd;
    if (j == jEnd)
      return 0;
    std::vector<unsigned> demands, capacities;
    std::vector<std::size_t> finiteY;
    for (std::size_t b = j; b < jEnd; ++b)
      if (ys[b].counter != OMEGA) {
        finiteY.push_back(b);
        capacities.push_back(static_cast<unsigned>(ys[b].counter));
      }
    std::vector<std::vector<char>> fits;
    for (std::size_t a = i; a < iEnd; ++a) {
      const Slot &u = xs[a];
      bool absorbed = false;
      for (std::size_t b = j; b < jEnd && !absorbed; ++b)
        absorbed = ys[b].counter == OMEGA && (u.local == ys[b].local || u.local.leq(ys[b].local));
      if (absorbed)
        continue;
      if (u.counter == OMEGA)
        return 0;
      std::vector<char> row;
      bool any = false;
      for (std::size_t b : finiteY) {
        const bool fit = u.local == ys[b].local || u.local.leq(ys[b].local);
        row.push_back(fit);
        any = any || fit;
      }
      if (!any)
        return 0;
      demands.push_back(static_cast<unsigned>(u.counter));
      fits.push_back(std::move(row));
    }
    if (!demands.empty() && !SlotFlow(demands, capacities, fits).feasible())
      return 0;
    i = iEnd;
    j = jEnd;
  }
  return 2;
}

int CounterSplitGlobalsState::compareCoverage(const CounterSplitGlobalsState &x, const CounterSplitGlobalsState &y) {
  // Every slot of x needs a slot of its own in y.
  if (x.slots.size() > y.slots.size())
    return 0;
  const bool equalGlobals = x.globals == y.globals;
  if (!equalGlobals && !x.globals.leq(y.globals))
    return 0;
  const Slots &xs = x.slots, &ys = y.slots;
  // Slots of y that matched one of x identically, and x's slots without an
  // identical partner. Both lists are in slot order and a key (statement,
  // locals) occurs once per state, so one joint walk finds the partners.
  static std::vector<char> used;
  static std::vector<const Slot *> unmatched;
  used.assign(ys.size(), 0);
  unmatched.clear();
  const SlotLess before;
  size_t usedCount = 0, j = 0;
  for (const Slot &u : xs) {
    while (j < ys.size() && before(ys[j], u))
      ++j;
    if (j < ys.size() && ys[j].pc == u.pc && ys[j].local == u.local && ys[j].counter == u.counter) {
      used[j++] = 1;
      ++usedCount;
    } else {
      unmatched.push_back(&u);
    }
  }
  // Without a slot of the same statement and a fitting counter, no local
  // inclusion can help: answer before any test of the locals.
  auto fits = [](const Slot &t, const Slot &u) {
    return t.pc == u.pc && (t.counter == u.counter || t.counter == OMEGA);
  };
  for (const Slot *u : unmatched) {
    bool candidate = false;
    for (size_t k = 0; k < ys.size() && !candidate; ++k)
      candidate = !used[k] && fits(ys[k], *u);
    if (!candidate)
      return 0;
  }
  if (unmatched.empty())
    return equalGlobals && usedCount == ys.size() ? 1 : 2;
  for (const Slot *u : unmatched) {
    size_t k = 0;
    for (; k < ys.size(); ++k)
      if (!used[k] && fits(ys[k], *u) && (u->local == ys[k].local || u->local.leq(ys[k].local)))
        break;
    if (k == ys.size())
      return 0;
    used[k] = 1;
  }
  return 2;
}

} // namespace Concurrent
} // namespace Bdd
