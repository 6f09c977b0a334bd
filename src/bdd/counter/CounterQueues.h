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
#include <utility>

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
  void swap(CounterSplitGlobalsQueue2 &other) { tree.swap(other.tree); }

private:
  bool checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key, TrashedStates &trashed);
  void insertState(const CounterStatePtr &state, bitpattern_tree::Key &key);
  static void appendState(CounterStateList &list, const CounterStatePtr &state);
  void removeKeys(const std::list<bitpattern_tree::Key> &keys);

  Tree tree;
  bool keepMergeInputs;
};

} // namespace Concurrent
} // namespace Bdd

#endif
