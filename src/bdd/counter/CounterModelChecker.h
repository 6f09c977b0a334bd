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
// many threads) every layer expands every reached state and successors with
// an omega counter are checked against their predecessor (Karp-Miller).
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
  struct Expansion;
  struct Offer;
  // The layer of the trie-queue engine, which expands every reached state.
  bool stepOverReached();
  void expandFirstTime(const CounterStatePtr &state, Expansion &expansion);
  CounterStateList expandState(const CounterStatePtr &state, bool &coversState);

  // Successors of each reached state by the state's address, kept from its
  // first expansion (reached states never change): later layers offer
  // copies of them instead of computing them again.
  std::unordered_map<const CounterSplitGlobalsState *, Expansion> expansions;
  // Thread states of every state reached has stored before insertion mark
  // threadStatesMark (Karp-Miller engine).
  mutable ThreadStateSet threadStatesSoFar;
  mutable std::size_t threadStatesMark = 0;
  // The offers of one layer, kept to reuse the storage.
  std::vector<Offer> offerBuffer;
  // reached's insertion mark when the previous layer began its offers.
  std::size_t previousLayerMark = 0;
};

extern template class CounterModelChecker<SlotPartiallyMergingQueue>;
extern template class CounterModelChecker<CounterSplitGlobalsQueue2>;
extern template class CounterModelChecker<CounterSplitGlobalsQueue>;

} // namespace Concurrent
} // namespace Bdd

#endif
