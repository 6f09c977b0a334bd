#ifndef VORN_BDD_COUNTER_COUNTERSPLITGLOBALSSTATE_H
#define VORN_BDD_COUNTER_COUNTERSPLITGLOBALSSTATE_H

#include "bdd/BddSymbolTable.h"

#include <boost/dynamic_bitset.hpp>

#include <array>
#include <cstdint>

#include <cstddef>
#include <iosfwd>
#include <list>
#include <memory>
#include <vector>

namespace Bdd {
namespace Concurrent {

class State;
class StateSet;
class ThreadStateSet;

// A state of the split-globals counter abstraction: one BDD over the globals
// and a set of slots, each standing for every thread at one statement with one
// local valuation, counted (omega: unboundedly many). A state stands for the
// product of its globals and its slots' local valuations. States are held by
// shared pointers, chained to their predecessor (owned while acceleration may
// walk the chain), and not changed once queued.
class CounterSplitGlobalsState {
public:
  typedef BddSymbolTable::ASTBase Node;
  typedef std::shared_ptr<CounterSplitGlobalsState> Ptr;
  static const int OMEGA = -1;

  struct Slot {
    Node *pc;            // null: terminated threads
    BDD local;           // the single thread copy of the locals
    mutable int counter; // not part of the order; OMEGA for unboundedly many

    // "[SLOT] (pc=N)", with a line end after a live pc.
    std::ostream &print(std::ostream &out) const;
  };
  struct SlotLess {
    bool operator()(const Slot &a, const Slot &b) const;
  };
  // Sorted by SlotLess, with exactly the capacity the slots need: a reached
  // state usually has one slot per thread, and a tree node per slot cost
  // three times the slot itself.
  typedef std::vector<Slot> Slots;

  // Control part of a slot: the element of the slot-merging queue's key.
  struct QueueSlot {
    Node *pc;
    int counter;
    bool operator<(const QueueSlot &other) const;
    // "[QUEUESLOT] (pc=N, counter=C)", with a line end after a live pc.
    std::ostream &print(std::ostream &out) const;
  };
  // Sorted by QueueSlot order (a multiset in a flat array).
  typedef std::vector<QueueSlot> QueueKey;

  // code 0 equal, 1 only the globals differ, 2 one counter-1 thread differs,
  // 3 not mergeable; first/second: the differing slots (end when none).
  struct MergeComparison {
    int code;
    Slots::const_iterator first;
    Slots::const_iterator second;
  };

  // Initial state: one slot (pc, local, counter).
  CounterSplitGlobalsState(const BDD &globals, Node *pc, const BDD &local, int counter);
  // Successor of `predecessor` in which one thread of the slot at `position`
  // moves to pc; the data successor also replaces the globals and the moving
  // thread's locals.
  CounterSplitGlobalsState(const Ptr &predecessor, unsigned position, Node *pc, int counter);
  CounterSplitGlobalsState(const Ptr &predecessor, unsigned position, const BDD &globals, Node *pc, const BDD &local,
                           int counter);
  virtual ~CounterSplitGlobalsState();
  // A copy of this successor with the given serial number: the engine that
  // keeps the successors of a reached state offers copies of them again, with
  // the numbers that computing them anew would have drawn.
  Ptr copyWithId(int copyId) const;
  // The serial number the next state will draw, and skipping numbers.
  static int peekNextId();
  static void skipIds(int count);
  CounterSplitGlobalsState(const CounterSplitGlobalsState &) = delete;
  CounterSplitGlobalsState &operator=(const CounterSplitGlobalsState &) = delete;

  // The position stays valid until the next change of the slots.
  Slots::iterator addSlot(Node *pc, const BDD &local, int counter);
  unsigned slotCount() const { return static_cast<unsigned>(slots.size()); }
  Slots::const_iterator slotAt(unsigned position) const;
  int activePosition() const { return activeSlot; }
  bool isNonEmpty() const;
  BddSymbolTable::ASTFunction *firstFunction() const;
  std::vector<const Internal::InternalSymbolTable::ASTBase *> statements() const;
  // Occupied statements once one thread left the slot at `position`.
  void occupiedPcs(unsigned position, BddSymbolTable::NodeSet &pcs) const;
  // Removes every thread of the given slots, named by (pc, local) of slots of
  // another state; a slot not present is ignored.
  void removeThreads(const std::vector<Slot> &dropped);
  // Takes out the slots of terminated threads, adding their thread states
  // to `set`: with unboundedly many threads they can do nothing more, and
  // their locals would keep apart states that differ in nothing else.
  void dropFinishedThreads(ThreadStateSet &set);
  void buildKey(boost::dynamic_bitset<> &key) const;
  // The same key, kept with the state once asked for.
  const boost::dynamic_bitset<> &occupiedKey() const;
  void buildQueueKey(QueueKey &key) const;
  static bool coversKey(const QueueKey &a, const QueueKey &b);
  bool sameSlots(const CounterSplitGlobalsState &other) const;
  // Same atomic status: neither atomic, or both with the same active slot.
  bool sameAtomicStatus(const CounterSplitGlobalsState &other) const;
  // Whether `other` may stand in for this state in covering checks.
  bool mayBeCoveredBy(const CounterSplitGlobalsState &other) const;
  static MergeComparison compareForMerge(const CounterSplitGlobalsState &a, const CounterSplitGlobalsState &b);
  static bool mayMerge(const CounterSplitGlobalsState &a, const CounterSplitGlobalsState &b);
  static Ptr merge(const CounterSplitGlobalsState &a, const Ptr &b);
  // A successor of `entry` made of `part` (globals, slots and active slot)
  // with the threads of `others` added: the state after a section that
  // `part`'s threads ran alone while the others stood still.
  static Ptr joined(const Ptr &entry, const Slots &others, const CounterSplitGlobalsState &part);
  void collectThreadStates(ThreadStateSet &set) const;
  // collectThreadStates for a set that already holds the thread states of
  // the predecessor when it was gathered by this call too: with the same
  // globals only the slots the predecessor lacks are new.
  void collectNewThreadStates(ThreadStateSet &set) const;
  std::ostream &print(std::ostream &out, bool withMerged) const;

  // The explicit-thread state of the same threads: thread k < slotCount is
  // the first thread of the k-th slot, the further threads of every slot
  // follow in slot order; each thread's locals are moved to its own copy.
  // Throws a runtime error for an omega counter or when the manager has too
  // few thread copies.
  std::shared_ptr<State> toState(const std::shared_ptr<State> &predecessor) const;
  // toState's result stored in, or merged into, `set`; true when the set grew.
  bool insertAsState(StateSet &set, const std::shared_ptr<State> &predecessor) const;

  // Lets go of the predecessor where nothing walks the chain any more (the
  // caller knows): a state with a live statement names its function without
  // it, and the address stays for printing. A state whose threads have all
  // terminated keeps the link, as its function is found through it.
  void releasePredecessor();

  // Karp-Miller operations.
  bool hasOmega() const;
  void accelerate();
  bool accelerateAgainst(const CounterSplitGlobalsState &ancestor);
  bool hasFinite() const;
  // 0: y does not cover x; 1: equal; 2: y covers x strictly.
  static int compareCoverage(const CounterSplitGlobalsState &x, const CounterSplitGlobalsState &y);
  // The same answers with unboundedly many threads, where more threads can
  // do whatever fewer can: y covers x when y may stand in for x's atomic
  // section, y's globals include x's, and the threads of x fit into those
  // of y at the same statements, each into a slot whose locals include its
  // own (counters are capacities; omega takes any number).
  static int compareUnboundedCoverage(const CounterSplitGlobalsState &x, const CounterSplitGlobalsState &y);

  // Marks a state once some queue put it into a trashed set, so that the
  // queues look the set up only for such states. The marks sit in one bit
  // array by serial, away from the states: a covering walk asks about
  // thousands of stored states and would otherwise read every one.
  void markEverTrashed() const;
  bool wasEverTrashed() const { return wasEverTrashed(serial); }
  static bool wasEverTrashed(std::size_t serial);

  int thread = -1;
  bool atomic = false;
  // Position of the active slot in `slots`, kept in step with insertions and
  // removals; -1 only while a merge builds the state.
  int activeSlot = -1;
  BDD globals;
  int id;
  // Unique per state object, unlike `id`, which copies take over.
  const std::size_t serial;
  Slots slots;
  Ptr predecessor;
  // The predecessor's address, also once the link is released.
  const CounterSplitGlobalsState *predecessorAddress = nullptr;
  // The nearest ancestor outside any atomic section (null once the link is
  // released): acceleration of a state outside a section walks these.
  const CounterSplitGlobalsState *outsideAncestor = nullptr;
  // The states merged into this one, recorded only when the queues are
  // printed: the dumps are their one reader.
  std::list<Ptr> merged;

private:
  // Taken after the change that returned `slot`: the array may have moved.
  int positionOf(Slots::const_iterator slot) const { return static_cast<int>(slot - slots.begin()); }
  void insertSlot(Slots::iterator at, const Slot &slot);
  void eraseSlot(Slots::iterator at);
  void dropKey() {
    keyCache.reset();
    counts.known = false;
  }

  // Thread counts for quick covering answers, built on first use.
  struct Counts {
    bool known = false;
    bool omega = false;
    unsigned long finite = 0; // threads in finite slots
    std::size_t perPc = 0;    // hash of the threads per statement
    // Bits for (statement, local valuation) of every slot, and of the omega
    // slots alone: where y covers x, x's bits are among y's.
    std::array<std::uint64_t, 4> fits{}, omegaFits{};
  };
  const Counts &countsOf() const;
  mutable Counts counts;
  // Set by collectNewThreadStates.
  mutable bool threadStatesCollected = false;

  // The occupied-statement key, built on first use (the trie queues ask for
  // it many times); every change of the slots drops it.
  mutable std::unique_ptr<boost::dynamic_bitset<>> keyCache;

  void buildSuccessor(const CounterSplitGlobalsState &from, unsigned position, Node *pc, const BDD *local, int counter);
};

} // namespace Concurrent
} // namespace Bdd

#endif
