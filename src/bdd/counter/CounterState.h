#ifndef VORN_BDD_COUNTER_COUNTERSTATE_H
#define VORN_BDD_COUNTER_COUNTERSTATE_H

#include "bdd/BddSymbolTable.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <set>
#include <vector>

namespace Bdd {
namespace Concurrent {

class StateSet;
class ThreadStateSet;

// The plainest counter abstraction: every thread keeps its own program
// counter and its own copy of the locals in one data BDD, as in the explicit
// engines, but the threads are kept sorted by program counter (the BDD's
// copies exchanged to match), so that states differing only by a renaming of
// threads meet, and runs of threads at one statement form slots.
class CounterState {
public:
  typedef BddSymbolTable::ASTBase Node;
  typedef std::shared_ptr<CounterState> Ptr;

  struct ThreadEntry {
    Node *pc = nullptr; // null: terminated
    bool moved = false;
  };
  // A maximal run of threads at one statement: indices first .. last.
  struct Slot {
    int32_t count;
    Node *pc;
    uint32_t first;
    uint32_t last;
  };
  // Sorted program counters, then the atomic status and its holder.
  struct compare {
    bool operator()(const Ptr &x, const Ptr &y) const;
  };
  typedef std::set<Ptr, compare> Set;

  CounterState() = default;
  CounterState(const CounterState &) = delete;
  CounterState &operator=(const CounterState &) = delete;
  virtual ~CounterState();

  // Sorts, points `thread` at the last moved entry, clears the flags, builds
  // the slots. Once per state.
  void normalize();
  void sortThreads();
  void buildSlots();

  std::vector<const Internal::InternalSymbolTable::ASTBase *> threadStatements() const;
  std::vector<const Node *> pcVector() const;
  // The slot holding thread index i, or null.
  const Slot *slotOfThread(unsigned i) const;
  BddSymbolTable::ASTFunction *firstFunction() const;
  HybridVariableManager &manager() const;

  // data |= other's data; true when it grew.
  bool merge(const Ptr &other);
  void collectThreadStates(ThreadStateSet &set) const;
  // Every explicit state this one stands for, every thread arrangement.
  void toStates(StateSet &out) const;
  std::ostream &print(std::ostream &out) const;
  static std::ostream &printStateSet(const Set &states, std::ostream &out);

  int thread = -1;
  bool atomic = false;
  std::vector<ThreadEntry> threads;
  BDD data;
  std::vector<Slot> slots;
  Ptr parent;
  std::list<Ptr> merged;
};

typedef std::list<CounterState::Ptr> CounterStatePtrList;

// The queue of the plain counter engine: one state per sorted control part;
// a newcomer whose control part is stored adds its data to the stored state.
class NonMergingStateQueue {
public:
  NonMergingStateQueue() = default;
  virtual ~NonMergingStateQueue();

  // True when the state was stored or grew the stored one.
  bool addState(const CounterState::Ptr &state);
  unsigned size() const { return static_cast<unsigned>(states.size()); }
  std::ostream &print(std::ostream &out) const { return CounterState::printStateSet(states, out); }
  void forEach(const std::function<void(const CounterState::Ptr &)> &visit) const;
  void swap(NonMergingStateQueue &other) { states.swap(other.states); }

  CounterState::Set states;
};

} // namespace Concurrent
} // namespace Bdd

#endif
