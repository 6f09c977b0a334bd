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

unsigned State::depth() const {
  unsigned d = 0;
  for (const State *s = predecessor.get(); s; s = s->predecessor.get())
    ++d;
  return d;
}

bool State::depthLess(const State &a, const State &b) { return a.depth() < b.depth(); }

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

void State::pcSet(std::set<const Node *> &out) const {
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

void State::swapThreads(unsigned i, unsigned j) {
  std::swap(pcs[i], pcs[j]);
  data = manager().swapThreads(i, j, data);
}

void ThreadStateSet::add(Node *pc, const BDD &data) {
  auto entry = std::make_shared<ThreadState>();
  entry->pc = pc;
  entry->data = data;
  auto found = find(entry);
  if (found == end())
    insert(entry);
  else
    (*found)->data = (*found)->data | data;
}

void State::collectThreadStates(ThreadStateSet &out) const {
  HybridVariableManager &m = manager();
  for (unsigned i = 0; i < pcs.size(); ++i) {
    BDD view = data.exist(m.otherThreadsCubeCached(i));
    view = m.swapThreads(i, 0, view);
    out.add(pcs[i], view);
  }
}

bool StateSet::insertOrMerge(StateSet &set, const StatePtr &s) {
  auto found = set.find(s);
  if (found == set.end()) {
    set.insert(s);
    return true;
  }
  return (*found)->merge(s);
}

void StateSet::mergeFrom(StateSet &set, std::deque<StatePtr> &pending) {
  while (!pending.empty()) {
    StatePtr q = pending.front();
    pending.pop_front();
    if (!insertOrMerge(set, q))
      continue;
    for (std::size_t i = 0; i + 1 < q->pcs.size(); ++i) {
      auto clone = std::make_shared<State>(*q);
      clone->swapThreads(static_cast<unsigned>(i), static_cast<unsigned>(i + 1));
      pending.push_back(clone);
    }
  }
}

// Hash of the control part, consistent with State::less: the thread counts
// only inside an atomic section, and program counters by statement number.
static uint32_t controlHash(const State &s) {
  uint64_t h = s.atomic ? 0x9e3779b97f4a7c15ULL ^ static_cast<uint32_t>(s.thread) : 0;
  for (const Node *pc : s.pcs)
    h = (h ^ (pc ? static_cast<uint64_t>(static_cast<unsigned>(pc->number)) + 1 : 0)) * 0x100000001b3ULL;
  return static_cast<uint32_t>(mixHash(h));
}

// Neither state less than the other.
static bool sameControl(const State &a, const State &b) {
  if (a.atomic != b.atomic || (a.atomic && a.thread != b.thread))
    return false;
  for (std::size_t i = 0; i < a.pcs.size(); ++i)
    if (comparePcs(a.pcs[i], i < b.pcs.size() ? b.pcs[i] : nullptr) != 0)
      return false;
  return true;
}

std::size_t StateStore::slotOf(const State &s, uint32_t hash) const {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots[i];
    if (slot == 0)
      return i;
    if (static_cast<uint32_t>(slot >> 32) == hash && sameControl(*states[(slot & 0xffffffffU) - 1], s))
      return i;
  }
}

void StateStore::grow() {
  std::vector<uint64_t> old;
  old.swap(slots);
  slots.assign(old.empty() ? 16 : old.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (uint64_t slot : old) {
    if (slot == 0)
      continue;
    std::size_t i = static_cast<std::size_t>(slot >> 32) & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}

bool StateStore::insertOrMerge(const StatePtr &s, StatePtr *stored) {
  // At most three quarters of the slots in use keeps probe runs short.
  if ((states.size() + 1) * 4 > slots.size() * 3)
    grow();
  const uint32_t hash = controlHash(*s);
  const std::size_t i = slotOf(*s, hash);
  if (slots[i] == 0) {
    assert(states.size() < 0xffffffffU && "state store index overflow");
    states.push_back(s);
    slots[i] = (static_cast<uint64_t>(hash) << 32) | states.size();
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
  if (slots.empty())
    return StatePtr();
  const uint64_t slot = slots[slotOf(s, controlHash(s))];
  return slot == 0 ? StatePtr() : states[(slot & 0xffffffffU) - 1];
}

std::vector<StatePtr> StateStore::ordered() const {
  std::vector<StatePtr> result(states);
  std::sort(result.begin(), result.end(), StateLess());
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

std::ostream &ThreadState::print(const ThreadState &ts, std::ostream &os) {
  os << "[THREADSTATE] ("
     << "pc=";
  printPc(ts.pc, os) << ")\n";
  if (!ts.pc)
    return os;
  BddSymbolTable &table = *ts.pc->function->table;
  table.printValuation(os, ts.data, ts.pc->function->internal->getVariables(), std::vector<const Node *>());
  os << "vars=\n";
  table.variableManager->printCubes(os, ts.data, table.variableManager->variables(0));
  return os;
}

} // namespace Concurrent
} // namespace Bdd
