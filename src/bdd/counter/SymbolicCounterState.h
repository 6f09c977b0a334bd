#ifndef VORN_BDD_COUNTER_SYMBOLICCOUNTERSTATE_H
#define VORN_BDD_COUNTER_SYMBOLICCOUNTERSTATE_H

#include "bdd/BddSymbolTable.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Bdd {
namespace Concurrent {

class State;
class StateSet;
class ThreadStateSet;

// A counter state whose slot counts live in the data BDD: the slot at
// position i keeps its locals and its thread count (counter bits) in thread
// copy i of a manager built with counters; copies from the slot count up are
// free. One state stands for every combination of globals, slot locals and
// slot counts its data admits; the threads of one slot share its locals.
// Normalised states have their slots sorted by statement (dead slots last),
// slot i in copy i, and no fresh slot.
class SymbolicCounterState {
public:
  typedef BddSymbolTable::ASTBase Node;
  typedef std::shared_ptr<SymbolicCounterState> Ptr;

  struct Slot {
    Node *pc = nullptr; // null: the slot of terminated threads
    int32_t index = 0;  // thread copy of the slot's locals and counter
    bool fresh = false; // made or moved by the last step
    std::ostream &print(std::ostream &out) const;
  };
  // Slot statements only (then the atomic status and its holder).
  struct compare {
    bool operator()(const Ptr &a, const Ptr &b) const;
  };

  // The initial shape: one slot at pc in copy 0.
  SymbolicCounterState(Node *pc, const BDD &data);
  // One slot per thread of an explicit state, each with counter 1.
  SymbolicCounterState(const State &state, const Ptr &predecessor);
  SymbolicCounterState(const SymbolicCounterState &other);
  SymbolicCounterState &operator=(const SymbolicCounterState &) = delete;
  virtual ~SymbolicCounterState();

  BddSymbolTable::ASTFunction *firstFunction() const;
  HybridVariableManager &manager() const;

  void sortSlots();
  bool renumberSlots();
  // (copy b's locals equal copy a's in every valuation, data without copy b).
  std::pair<bool, BDD> exactMergeTest(unsigned a, unsigned b) const;
  bool mergeFreshSlot();
  // Sorts and merges the fresh slot; `thread` becomes the fresh slot's
  // final position.
  void normalize();
  // Merges every pair of slots at one statement whose locals are equal.
  void mergeEqualSlots();
  unsigned insertSlot(Node *pc);
  // data |= other's data (same slot statements); true when it grew.
  bool merge(const Ptr &other);

  std::vector<const Internal::InternalSymbolTable::ASTBase *> internalStatements() const;
  std::vector<const Node *> pcs() const;
  void threadStates(ThreadStateSet &set) const;
  // The explicit states of n threads this state stands for, every thread
  // arrangement.
  void toStates(StateSet &out, unsigned n) const;
  std::ostream &print(std::ostream &out, bool withPredecessors) const;

  static int nextId;

  int32_t thread = -1;
  bool atomic = false;
  BDD data;
  std::vector<Slot> slots;
  Ptr predecessor;
  std::list<Ptr> merged;
  int32_t id;

private:
  void expand(unsigned depth, const BDD &valuation, std::vector<Node *> &pcs, unsigned nextFree, unsigned n,
              std::list<std::shared_ptr<State>> &out) const;
};

typedef std::list<SymbolicCounterState::Ptr> SymbolicCounterStateList;

class SymbolicCounterStateSet : public std::set<SymbolicCounterState::Ptr, SymbolicCounterState::compare> {
public:
  // Stores the state, or merges it into its stored equivalent; true when
  // something was added.
  static bool insertMerging(SymbolicCounterStateSet &set, SymbolicCounterState::Ptr &state);
};

// Every explicit state the set stands for (n = --parallel, 0 read as 1), once.
std::ostream &printSymbolicCounterStateSet(const SymbolicCounterStateSet &set, std::ostream &out);

// The queue of the symbolic counter engine: one state per slot statements;
// a newcomer's data is merged into the stored equivalent.
class FullyMergingStateQueue {
public:
  FullyMergingStateQueue() = default;

  bool addState(const SymbolicCounterState::Ptr &state);
  unsigned size() const { return static_cast<unsigned>(states.size()); }
  std::ostream &print(std::ostream &out) const { return printSymbolicCounterStateSet(states, out); }
  void forEach(const std::function<void(const SymbolicCounterState::Ptr &)> &visit) const;
  void swap(FullyMergingStateQueue &other) { states.swap(other.states); }

  SymbolicCounterStateSet states;
};

} // namespace Concurrent
} // namespace Bdd

#endif
