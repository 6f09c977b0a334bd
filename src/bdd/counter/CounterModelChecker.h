#ifndef VORN_BDD_COUNTER_COUNTERMODELCHECKER_H
#define VORN_BDD_COUNTER_COUNTERMODELCHECKER_H

#include "bdd/BddSymbolTable.h"
#include "bdd/counter/CounterQueues.h"
#include "bdd/counter/CounterSplitGlobalsQueue.h"
#include "bdd/counter/CounterSplitGlobalsState.h"
#include "bdd/explicit/State.h"

#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Bdd {
namespace Concurrent {

// Slot positions of one state: those whose successors are computed, and those
// whose threads are taken out of every successor computed for the group.
struct ThreadGroup {
  std::list<int> toExpand;
  std::list<int> toDrop;
};

// Whether the thread at `pc` may be an ample set alone: it has a successor
// for every valuation of `data` (its locals on thread copy `copy`) and does
// not open an atomic section, which would disable every other slot.
bool mayBeAmpleAlone(BddSymbolTable::ASTBase *pc, const BDD &data, unsigned copy);

// Thread choice of a counter state with the partial-order reductions of
// --por. `movable` tells per slot whether the slot's thread has a successor
// for every valuation of the state's data (an ample candidate must).
std::list<ThreadGroup>
chooseCounterThreads(const std::vector<const Internal::InternalSymbolTable::ASTBase *> &statements,
                     std::vector<int> enabled, const std::vector<bool> &movable);

// The split-globals counter-abstraction engine: breadth-first layers of
// counter states until a layer adds nothing. With the trie queue (unboundedly
// many threads) the search builds a Karp-Miller coverability set: reached
// keeps no state that another covers, and each layer expands the states
// stored by the previous one.
template <class QueueT> class CounterModelChecker {
public:
  explicit CounterModelChecker(BddSymbolTable *symbolTable);
  virtual ~CounterModelChecker();
  CounterModelChecker(const CounterModelChecker &) = delete;
  CounterModelChecker &operator=(const CounterModelChecker &) = delete;

  void check();

  CounterStatePtr initialState(int threads);
  bool add(const CounterStatePtr &state, TrashedStates &collector);
  bool addAll(const CounterStateList &states, TrashedStates &collector);
  // The list queue's addition of a layer: merged within the frontier first,
  // then offered to reached; the frontier keeps what reached took.
  bool addLayer(const CounterStateList &states, TrashedStates &layerTrash);
  bool step();
  CounterStateList successors(const CounterStatePtr &state, int position);
  std::list<ThreadGroup> chooseThreads(const CounterStatePtr &state);
  void collectThreadStates(ThreadStateSet &set) const;
  void computeSlotStatistics() const;

  BddSymbolTable *symbolTable;
  QueueT reached;
  QueueT frontier;
  bool error = false;
  float trashingRatio = -1.0f;

private:
  // The layer of the unbounded search over the coverability set.
  bool stepCoverability();
  // The successors outside atomic sections that the given successors lead
  // to when every section they are inside runs to its end.
  CounterStateList finishAtomicSections(CounterStateList &successors);
  CounterStateList expandState(const CounterStatePtr &state, bool &coversState);
  // Where the successor visitors put the thread states of the terminated
  // threads they take out of successors; null when they keep them.
  ThreadStateSet *finishedThreadStates();
  // The exits of the section that `entry`'s holder has just entered, from
  // the holder's walk alone (the other threads stand still meanwhile);
  // false, with nothing appended, when that walk cannot stand for the
  // section in this state.
  bool finishSectionAlone(const CounterStatePtr &entry, CounterStateList &done);

  // A holder's walk through its section from one globals valuation, kept
  // for every later entry with the same holder, globals and globals dead
  // at the other threads' statements.
  struct SectionWalk {
    BddSymbolTable::ASTBase *pc;
    BDD globals, local;
    bool othersAny;
    BddSymbolTable::VariableSet othersDead;
    // States outside the section that the walk reached (the holder and the
    // threads it started, over the new globals).
    std::vector<CounterStatePtr> exits;
    // Every globals valuation inside the section.
    BDD insideGlobals;
    // Holder statements and locals at thread starts: there a holder that
    // shares its slot with unboundedly many threads starts unboundedly many.
    std::vector<std::pair<BddSymbolTable::ASTBase *, BDD>> starts;
  };
  std::unordered_map<std::size_t, std::vector<SectionWalk>> sectionWalks;

  // Thread states of every state reached has stored (unbounded search).
  mutable ThreadStateSet threadStatesSoFar;
  // States reached took out during the running layer.
  std::unordered_set<const CounterSplitGlobalsState *> removedStates;
};

extern template class CounterModelChecker<SlotPartiallyMergingQueue>;
extern template class CounterModelChecker<CounterSplitGlobalsQueue2>;
extern template class CounterModelChecker<CounterSplitGlobalsQueue>;

} // namespace Concurrent
} // namespace Bdd

#endif
