#ifndef VORN_BDD_COUNTER_COMPACTCOUNTERSTATE_H
#define VORN_BDD_COUNTER_COMPACTCOUNTERSTATE_H

#include "bdd/BddSymbolTable.h"
#include "bdd/explicit/State.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace Bdd {
namespace Concurrent {

// A state of the compact counter abstraction for a fixed number N of
// identical threads. Threads at one statement whose locals are independent
// duplicates of each other share a counted slot; every slot keeps its locals
// in its own thread copy (the slot's position) of one BDD over the globals and
// all copies, so correlations between slots stay exact. Copies from the
// number of slots up are free. States are normalised (slots sorted by
// statement, then count; foldable slots folded; copies renumbered) before
// they are queued, and are not changed afterwards.
class CompactCounterState {
public:
  typedef BddSymbolTable::ASTBase Node;
  typedef std::shared_ptr<CompactCounterState> Ptr;

  struct Slot {
    uint32_t count; // threads the slot stands for, at least 1
    Node *pc;       // null: terminated threads
    uint32_t index; // thread copy holding the slot's locals
    bool last;      // created or moved by the step that made the state
    std::ostream &print(std::ostream &out) const;
  };
  typedef std::vector<Slot> Slots;

  // The queue key order: fewer slots first, then slot by slot statement
  // (terminated last) and count.
  struct compare {
    bool operator()(const Slots &a, const Slots &b) const;
  };

  // Initial state: one slot of `threads` threads at `first`.
  CompactCounterState(unsigned threads, Node *first, const BDD &data);
  // A copy with a new id.
  CompactCounterState(const CompactCounterState &other);
  CompactCounterState &operator=(const CompactCounterState &) = delete;
  virtual ~CompactCounterState();

  BddSymbolTable::ASTFunction *firstFunction() const;
  HybridVariableManager &manager() const;

  void sortSlots();
  // (whether copy b's locals are an independent duplicate of copy a's,
  // data with copy b abstracted).
  std::pair<bool, BDD> foldTest(unsigned a, unsigned b) const;
  void foldSlots();
  void normalize();
  // Inserts a slot {1, pc, last} in statement order with a free copy; answers
  // its position.
  unsigned insertSlot(Node *pc);

  // The stored state with the incoming data added (folded when asked), or
  // null when the incoming state adds nothing.
  static Ptr merge(const Ptr &stored, const Ptr &incoming, bool fold);
  // Whether b stands for every configuration of a (same key assumed).
  static bool isCoveredBy(const CompactCounterState &a, const CompactCounterState &b);
  bool isMergeCandidate(const CompactCounterState &other) const;
  // Neither inside an atomic section, or both with the same holder slot.
  bool sameAtomicStatus(const CompactCounterState &other) const;
  // Whether `other` may stand in for this state in covering checks.
  bool mayBeCoveredBy(const CompactCounterState &other) const;

  std::vector<const Internal::InternalSymbolTable::ASTBase *> statements() const;
  void collectThreadStates(ThreadStateSet &out) const;
  StatePtr toState(const StatePtr &predecessor) const;
  void toStates(StateSet &set, const StatePtr &predecessor) const;
  std::ostream &print(std::ostream &out, bool full) const;

  int32_t thread = -1; // position of the moved slot in the predecessor
  bool atomic = false;
  // Position of the slot whose thread holds the atomic section, after
  // normalisation; meaningful while `atomic` is set.
  int32_t holder = -1;
  BDD data;
  Slots slots;
  Ptr predecessor;
  std::list<Ptr> merged;
  int32_t id;

  static int32_t nextId;

private:
  void exchangeSlots(unsigned i);
};

} // namespace Concurrent
} // namespace Bdd

#endif
