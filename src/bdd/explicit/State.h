#ifndef VORN_BDD_EXPLICIT_STATE_H
#define VORN_BDD_EXPLICIT_STATE_H

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "bdd/BddSymbolTable.h"

namespace Bdd {
namespace Concurrent {

class State;
class ThreadStateSet;
typedef std::shared_ptr<State> StatePtr;
typedef BddSymbolTable::ASTBase Node;
typedef std::vector<Node *> PcVector;
// The same program counters as the symbol table's printers take them.
std::vector<const Node *> constPcs(const PcVector &pcs);

// One control configuration of N threads (one program counter each, null for
// a terminated thread) with every valuation reached there as one BDD over the
// globals and all threads' locals. The control part is (atomic, thread when
// atomic, pcs); data never takes part in an ordering.
class State {
public:
  State() = default;
  State(const PcVector &pcs, const BDD &data, const StatePtr &predecessor, int thread);
  virtual ~State();

  // data |= other.data; true when data grew.
  virtual bool merge(const StatePtr &other);

  // Strict weak order on the control part.
  static bool less(const State &a, const State &b);
  // Fewer predecessor links first.
  static bool depthLess(const State &a, const State &b);
  unsigned depth() const;

  // The first non-null program counter, along the predecessor chain.
  Node *firstPc() const;
  HybridVariableManager &manager() const;
  BddSymbolTable &symbolTable() const;

  void pcSet(BddSymbolTable::NodeSet &out) const;
  std::vector<Internal::InternalSymbolTable::ASTBase *> pcStatements() const;
  void swapThreads(unsigned i, unsigned j);
  void collectThreadStates(ThreadStateSet &out) const;
  // The same for any PCs and data, with the manager given.
  static void collectThreadStates(const PcVector &pcs, const BDD &data, HybridVariableManager &manager,
                                  ThreadStateSet &out);
  // Per thread i the view collectThreadStates adds for it: data over the
  // globals and thread i's locals, moved to thread 0's copies.
  static std::vector<BDD> threadViews(const BDD &data, unsigned threads, HybridVariableManager &manager);
  std::ostream &print(std::ostream &os) const;

  int32_t thread = -1;
  bool atomic = false;
  PcVector pcs;
  BDD data;
  StatePtr predecessor;
};

struct StateLess {
  bool operator()(const StatePtr &a, const StatePtr &b) const { return State::less(*a, *b); }
};

// Program counters compared with non-null before null, then by number.
int comparePcs(const Node *a, const Node *b);
bool pcVectorLess(const PcVector &a, const PcVector &b);
std::ostream &printPcVector(const PcVector &pcs, std::ostream &os);
// The statement number, or "<dead>".
std::ostream &printPc(const Node *pc, std::ostream &os);

// States with distinct control parts; an arriving state with a present
// control part is merged into the stored one.
class StateSet : public std::set<StatePtr, StateLess> {
public:
  // Stores s itself when its control part is new (true); otherwise the
  // stored state's merge result.
  static bool insertOrMerge(StateSet &set, const StatePtr &s);
  // Inserts every thread permutation of the pending states, data merged
  // per control part; pending is emptied.
  static void mergeFrom(StateSet &set, std::deque<StatePtr> &pending);
  iterator lowerBound(const StatePtr &s) { return lower_bound(s); }
};

std::ostream &printStateSet(const StateSet &set, std::ostream &os);

// States with distinct control parts behind a hash index on the control
// part: the same insert-or-merge rule as StateSet without ordered lookups.
// Iteration is in insertion order; ordered() gives the State::less order.
class StateStore {
public:
  typedef std::vector<StatePtr>::const_iterator const_iterator;

  // Stores s itself when its control part is new; otherwise merges s into
  // the stored state. True when s was stored or the stored state grew;
  // `stored`, when given, is then set to the state holding s's data.
  bool insertOrMerge(const StatePtr &s, StatePtr *stored = nullptr);
  // The stored state with s's control part, or null.
  StatePtr find(const State &s) const;
  std::vector<StatePtr> ordered() const;

  std::size_t size() const { return states.size(); }
  bool empty() const { return states.empty(); }
  const_iterator begin() const { return states.begin(); }
  const_iterator end() const { return states.end(); }
  void clear();
  void swap(StateStore &other) noexcept;

private:
  // The slot of s's control part: where it is stored, or the empty slot
  // where it would go.
  std::size_t slotOf(const State &s, uint32_t hash) const;

  std::vector<StatePtr> states;
  // Open addressing, a power of two long: 0 is empty, otherwise the upper
  // half holds the control hash and the lower half the index into states
  // plus one.
  std::vector<uint64_t> slots;
};

std::ostream &printStateSet(const StateStore &set, std::ostream &os);

// Reached states kept small: per state one word with the atomic flag and the
// thread, the program counters as statement numbers of one function, and the
// data handle; no predecessor. Identifies and merges states as StateStore
// does. States read back are fresh objects without predecessor, unless the
// store keeps the inserted objects.
class CompactStateStore {
public:
  // Keeps the object stored for each control part, as StateStore does, and
  // merges into it, for engines that go on using the objects they inserted.
  // Only on an empty store.
  void keepStates() { keepObjects = true; }

  // True when s's control part was new or the stored data grew; `index`,
  // when given, is then set to the record holding s's data. Every state
  // must have the same number of threads, each PC a statement of one
  // function.
  bool insertOrMerge(const StatePtr &s, std::size_t *index = nullptr);

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const BDD &dataOf(std::size_t index) const { return keepObjects ? objects[index]->data : data[index]; }
  StatePtr state(std::size_t index) const;
  PcVector pcsOf(std::size_t index) const;
  // Every state, in the State::less order.
  std::vector<StatePtr> ordered() const;
  // State::collectThreadStates of every record.
  void collectThreadStates(HybridVariableManager &manager, ThreadStateSet &out) const;

private:
  // Writes s's control word and PC words to key.
  void encode(const State &s, std::vector<uint32_t> &key);
  std::size_t slotOf(const uint32_t *key, uint32_t hash) const;
  const uint32_t *record(std::size_t index) const { return &words[index * stride]; }

  std::size_t count = 0;
  // Words per record: the control word, then per thread 0 for a terminated
  // thread or the statement number plus one.
  std::size_t stride = 0;
  std::vector<uint32_t> words;
  // Per record its data, or with keepObjects the stored object.
  std::vector<BDD> data;
  std::vector<StatePtr> objects;
  bool keepObjects = false;
  // Open addressing as in StateStore.
  std::vector<uint64_t> slots;
  // The statements the PC words number.
  const BddSymbolTable::ASTFunction *function = nullptr;
  std::vector<uint32_t> keyBuffer;
};

std::ostream &printStateSet(const CompactStateStore &set, std::ostream &os);

// One thread's view: its program counter with the globals and its locals
// (moved to thread 0's copies).
struct ThreadState {
  Node *pc = nullptr;
  BDD data;
  static bool less(const ThreadState &a, const ThreadState &b) { return comparePcs(a.pc, b.pc) < 0; }
  static std::ostream &print(const ThreadState &ts, std::ostream &os);
};
typedef std::shared_ptr<ThreadState> ThreadStatePtr;

struct ThreadStateLess {
  // Also compares with a bare program counter, to look entries up without
  // making one.
  typedef void is_transparent;
  bool operator()(const ThreadStatePtr &a, const ThreadStatePtr &b) const { return ThreadState::less(*a, *b); }
  bool operator()(const ThreadStatePtr &a, const Node *pc) const { return comparePcs(a->pc, pc) < 0; }
  bool operator()(const Node *pc, const ThreadStatePtr &b) const { return comparePcs(pc, b->pc) < 0; }
};

class ThreadStateSet : public std::set<ThreadStatePtr, ThreadStateLess> {
public:
  // Inserts {pc, data} or ORs data into the entry of pc.
  void add(Node *pc, const BDD &data);
};

// Every thread state in set order, each followed by a line end.
std::ostream &printThreadStateSet(const ThreadStateSet &set, std::ostream &os);

} // namespace Concurrent
} // namespace Bdd

#endif
