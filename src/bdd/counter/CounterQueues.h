#ifndef VORN_BDD_COUNTER_COUNTERQUEUES_H
#define VORN_BDD_COUNTER_COUNTERQUEUES_H

#include "bdd/counter/CounterSplitGlobalsState.h"
#include "bdd/counter/bitpattern_tree.h"

#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Bdd {
namespace Concurrent {

typedef CounterSplitGlobalsState::Ptr CounterStatePtr;
typedef std::list<CounterStatePtr> CounterStateList;
// Stored states that a newer state covered strictly, by state identity.
typedef std::set<CounterStatePtr, std::owner_less<CounterStatePtr>> TrashedStates;

inline void markTrashed(TrashedStates &trashed, const CounterStatePtr &state) {
  state->everTrashed = true;
  trashed.insert(state);
}

// A state never put into a trashed set is answered without a set lookup.
inline bool isTrashed(const TrashedStates &trashed, const CounterStatePtr &state) {
  return state->everTrashed && trashed.count(state) != 0;
}

// Split-globals states bucketed by their control part (program counters and
// counters of the slots): merge partners and covered states are looked for in
// the new state's bucket (with unboundedly many threads: in every bucket whose
// key covers it).
class SlotPartiallyMergingQueue {
public:
  explicit SlotPartiallyMergingQueue(bool replaceOnMerge) : replaceOnMerge(replaceOnMerge) {}

  // True when the state, or a state merged from it, was stored.
  bool addState(const CounterStatePtr &state, TrashedStates &trashed);
  // Stored states, kept as a count: the engine asks every step.
  unsigned size() const { return stateCount; }
  std::ostream &print(std::ostream &out) const;
  void forEach(const std::function<void(const CounterStatePtr &)> &visit) const;
  void swap(SlotPartiallyMergingQueue &other) {
    buckets.swap(other.buckets);
    std::swap(stateCount, other.stateCount);
  }

private:
  bool checkSubsumption(const CounterStatePtr &state);
  bool scanBucket(CounterStateList &bucket, const CounterStatePtr &state);
  void appendState(const CounterStatePtr &state);

  std::map<CounterSplitGlobalsState::QueueKey, CounterStateList> buckets;
  unsigned stateCount = 0;
  bool replaceOnMerge;
};

// Split-globals states in a bit-pattern trie keyed by the set of occupied
// program counters: covering candidates come from the trie's sub-or-superset
// search, merge partners from the exact key.
class CounterSplitGlobalsQueue2 {
public:
  typedef bitpattern_tree::TreeSearch<CounterStateList> Tree;

  explicit CounterSplitGlobalsQueue2(bool keepMergeInputs) : keepMergeInputs(keepMergeInputs) {}

  bool addState(const CounterStatePtr &state, TrashedStates &trashed);
  // Distinct keys.
  unsigned size() const { return tree.size(); }
  std::ostream &print(std::ostream &out) const;
  void forEach(const std::function<void(const CounterStatePtr &)> &visit) const;
  void swap(CounterSplitGlobalsQueue2 &other) {
    tree.swap(other.tree);
    std::swap(tracking, other.tracking);
    stored.swap(other.stored);
    inserted.swap(other.inserted);
    std::swap(lastQuietCoverer, other.lastQuietCoverer);
  }

  // Coverage tracking, for an engine that offers the same successors again
  // in later steps: the queue then remembers which states it stores and the
  // keys of every insertion, and `addState` leaves in lastQuietCoverer the
  // stored state that covered the offered one when the covering check
  // removed nothing before finding it (null otherwise).
  void trackCoverage() { tracking = true; }
  std::size_t insertionMark() const { return inserted.size(); }
  const CounterStatePtr &quietCoverer() const { return lastQuietCoverer; }
  // Whether offering `state` again, which `coverer` covered quietly when
  // insertionMark() was `mark`, would again end quietly covered: the
  // coverer is still stored and no state stored since then comes before it
  // in the covering check and is covered strictly by the offered one.
  bool stillCoversQuietly(const CounterSplitGlobalsState &state, const CounterStatePtr &coverer,
                          std::size_t mark) const;

private:
  bool checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key, TrashedStates &trashed);
  void insertState(const CounterStatePtr &state, bitpattern_tree::Key &key);
  void appendState(CounterStateList &list, const CounterStatePtr &state);
  void forget(const CounterStatePtr &state);
  void removeKeys(const std::list<bitpattern_tree::Key> &keys);

  Tree tree;
  bool keepMergeInputs;
  bool tracking = false;
  std::unordered_set<const CounterSplitGlobalsState *> stored;
  // Stored states in insertion order; an entry no longer in `stored` is
  // never looked at.
  std::vector<const CounterSplitGlobalsState *> inserted;
  CounterStatePtr lastQuietCoverer;
};

} // namespace Concurrent
} // namespace Bdd

#endif
