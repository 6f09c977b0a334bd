#ifndef VORN_BDD_COUNTER_COUNTERQUEUES_H
#define VORN_BDD_COUNTER_COUNTERQUEUES_H

#include "bdd/counter/CounterSplitGlobalsState.h"
#include "bdd/counter/bitpattern_tree.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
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
  state->markEverTrashed();
  trashed.insert(state);
}

// A state never put into a trashed set is answered without a set lookup.
inline bool isTrashed(const TrashedStates &trashed, const CounterStatePtr &state) {
  return state->wasEverTrashed() && trashed.count(state) != 0;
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

// Split-globals states of the unbounded (Karp-Miller) search in a bit-pattern
// trie keyed by the set of occupied program counters: covering candidates
// come from the trie's sub-or-superset search (a state covers another only
// where it occupies every statement the other occupies), merge partners from
// the exact key. As `reached` it keeps a minimal coverability set: a state
// that a stored one covers is dropped, and the stored states that a new one
// covers strictly leave (more threads can do whatever fewer can, so the new
// state's successors cover theirs). As `frontier` it only holds the states
// still to expand.
class CounterSplitGlobalsQueue2 {
public:
  typedef std::vector<CounterStatePtr> StoredStates;
  typedef bitpattern_tree::TreeSearch<StoredStates> Tree;

  // The flag is kept for the engine's construction: merge results always
  // replace their stored partner here.
  explicit CounterSplitGlobalsQueue2(bool) {}

  // True when the state, or a state merged from it, was stored (lastStored
  // names it); the stored states it covered strictly are put into `trashed`
  // and kept for takeRemoved.
  bool addState(const CounterStatePtr &state, TrashedStates &trashed);
  const CounterStatePtr &lastStored() const { return stored; }
  // Stores without any check (the frontier).
  void insert(const CounterStatePtr &state);
  // Takes a stored state out; false when it is not stored.
  bool remove(const CounterStatePtr &state);
  // The states addState took out since the last call.
  std::vector<CounterStatePtr> takeRemoved() {
    std::vector<CounterStatePtr> gone;
    gone.swap(removed);
    return gone;
  }
  // Distinct keys.
  unsigned size() const { return tree.size(); }
  std::size_t stateCount() const { return states; }
  std::ostream &print(std::ostream &out) const;
  void forEach(const std::function<void(const CounterStatePtr &)> &visit) const;
  void swap(CounterSplitGlobalsQueue2 &other) {
    tree.swap(other.tree);
    std::swap(states, other.states);
    stored.swap(other.stored);
    removed.swap(other.removed);
  }

private:
  // True when a stored state covers `state`; otherwise the stored states it
  // covers strictly are removed.
  bool checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key, TrashedStates &trashed);
  void take(const bitpattern_tree::Key &key, StoredStates &list, std::size_t at);

  Tree tree;
  std::size_t states = 0;
  CounterStatePtr stored;
  std::vector<CounterStatePtr> removed;
};

} // namespace Concurrent
} // namespace Bdd

#endif
