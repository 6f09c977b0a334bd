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

// Small numbers for the first 64 distinct BDDs a queue meets, and which of
// them lie below which: a state covers another only when the other's globals
// and each of its slots' locals lie below its own, and a few word tests over
// these numbers turn most candidates down before any BDD is compared.
class InclusionIndex {
public:
  static const unsigned unnumbered = 64;
  struct Entry {
    BDD bdd;             // held, so that the id stays this BDD's
    unsigned number;     // unnumbered past the first 64
    std::uint64_t below; // numbers of the numbered BDDs g with g <= bdd
  };
  // The entry of `f`, made on first sight; it stays at its address.
  const Entry &entryOf(const BDD &f);
  // Whether numbered BDD `a` lies below numbered BDD `b`.
  bool isBelow(unsigned a, unsigned b) const { return (aboveRows[a] >> b) & 1u; }
  // Grows whenever a new BDD lies below one met before, whose `below` then
  // grew: what was computed from an older `below` is stale.
  unsigned generation() const { return changes; }

private:
  std::unordered_map<int, Entry> entries;
  std::vector<BDD> numbered;
  // For each number a, the numbers b with numbered[a] <= numbered[b].
  std::vector<std::uint64_t> aboveRows;
  unsigned changes = 0;
};

// What a covering test needs to turn down most candidates without reading
// the state: the queue compares an offered state with thousands of stored
// ones, and fetching each from memory cost more than the test. Slots are
// hashed into words; a test that fails is exact, one that passes still needs
// the full comparison.
struct CoverSignature {
  // `locals` and `globals` number the state's BDDs; a stored signature is
  // built again when the locals index's generation moved on.
  CoverSignature(const CounterSplitGlobalsState &state, InclusionIndex &globals, InclusionIndex &locals);
  // False when `coverer` covers `covered` neither equally nor strictly.
  // `coverer` must be of the locals index's current generation.
  static bool mayCover(const CoverSignature &covered, const CoverSignature &coverer, const InclusionIndex &globals) {
    return (coverer.atomicSlot == 0 || coverer.atomicSlot == covered.atomicSlot) &&
           covered.slotCount <= coverer.slotCount && (covered.omegaPcs & ~coverer.omegaPcs) == 0 &&
           (covered.finitePairs & ~coverer.coveredPairs) == 0 &&
           (covered.slotAtoms[0] & ~coverer.coveredAtoms[0]) == 0 &&
           (covered.slotAtoms[1] & ~coverer.coveredAtoms[1]) == 0 &&
           (covered.globalsNumber == InclusionIndex::unnumbered ||
            coverer.globalsNumber == InclusionIndex::unnumbered ||
            globals.isBelow(covered.globalsNumber, coverer.globalsNumber));
  }

  // One bit per finite slot for (statement, counter), counters from
  // largeCount on sharing one bit per statement.
  std::uint64_t finitePairs = 0;
  // The pairs a slot of this state covers: its own finite ones, and every
  // counter at a statement it holds with omega.
  std::uint64_t coveredPairs = 0;
  // One bit per statement held with omega.
  std::uint64_t omegaPcs = 0;
  // One bit of 128 per slot for (statement, number of its locals, counter),
  // and those a slot of this state covers: for every numbered locals below
  // its own, its counter or, for omega, every counter.
  std::uint64_t slotAtoms[2] = {0, 0};
  std::uint64_t coveredAtoms[2] = {0, 0};
  // Hash of the active slot's statement and locals inside an atomic
  // section (never 0), 0 outside.
  std::uint64_t atomicSlot = 0;
  unsigned globalsNumber;
  unsigned generation;
  unsigned slotCount;
};

// A stored state of the trie queue with its signature; a leaf's states in
// insertion order.
struct StoredCounterState {
  CounterStatePtr state;
  CoverSignature signature;
  // Hash of the slots' statements and locals: merge partners have equal ones.
  std::uint64_t slotsHash;
  std::size_t serial; // the state's, read without reading the state
};
typedef std::vector<StoredCounterState> StoredCounterStates;

// Split-globals states in a bit-pattern trie keyed by the set of occupied
// program counters: covering candidates come from the trie's sub-or-superset
// search, merge partners from the exact key.
class CounterSplitGlobalsQueue2 {
public:
  typedef bitpattern_tree::TreeSearch<StoredCounterStates> Tree;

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
    stillStored.swap(other.stillStored);
    keyGroups.swap(other.keyGroups);
    keyGroupOf.swap(other.keyGroupOf);
    recentGroups.swap(other.recentGroups);
    std::swap(lastQuietCoverer, other.lastQuietCoverer);
    std::swap(uncheckedEnd, other.uncheckedEnd);
    std::swap(lastRemovalEnd, other.lastRemovalEnd);
    std::swap(checkedState, other.checkedState);
    std::swap(omegaStates, other.omegaStates);
    threadTotals.swap(other.threadTotals);
    forgotten.swap(other.forgotten);
    byControl.swap(other.byControl);
    byMergeKey.swap(other.byMergeKey);
    std::swap(globalsIndex, other.globalsIndex);
    std::swap(localsIndex, other.localsIndex);
  }

  // Coverage tracking, for an engine that offers the same successors again
  // in later steps: the queue then remembers which states it stores and the
  // keys of every insertion, and `addState` leaves in lastQuietCoverer the
  // stored state that covered the offered one when the covering check
  // removed nothing before finding it, or the offered state itself when it
  // was stored without a merge (null otherwise).
  void trackCoverage() { tracking = true; }
  std::size_t insertionMark() const { return inserted.size(); }
  const CounterStatePtr &quietCoverer() const { return lastQuietCoverer; }
  // Whether offering `state` again, which `coverer` covered quietly when
  // insertionMark() was `mark`, would again end quietly covered: the
  // coverer is still stored and no state stored since then comes before it
  // in the covering check and is covered strictly by the offered one.
  // `oneSlotPerStatement` is hasOneSlotPerStatement(state), kept by the caller.
  bool stillCoversQuietly(const CounterSplitGlobalsState &state, const CounterStatePtr &coverer, std::size_t mark,
                          bool oneSlotPerStatement);
  // The states removed since the last call (tracking queues only).
  std::vector<const CounterSplitGlobalsState *> takeForgotten() {
    std::vector<const CounterSplitGlobalsState *> gone;
    gone.swap(forgotten);
    return gone;
  }
  static bool hasOneSlotPerStatement(const CounterSplitGlobalsState &state);
  // No state removed, and none stored without its own covering check,
  // since insertion mark `mark`.
  bool unchangedSince(std::size_t mark) const { return uncheckedEnd <= mark && lastRemovalEnd < mark; }
  // Calls visit(state) for every state stored at insertion mark `mark` or
  // later and still stored, in insertion order (tracking queues only).
  template <class F> void forEachStoredSince(std::size_t mark, F visit) const {
    for (std::size_t i = mark; i < inserted.size(); ++i)
      if (stillStored[i])
        visit(*inserted[i]);
  }

private:
  bool checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key, TrashedStates &trashed);
  void insertState(const CounterStatePtr &state, bitpattern_tree::Key &key);
  void appendState(StoredCounterStates &list, const CounterStatePtr &state);
  void forget(const CounterStatePtr &state);
  void groupInsertion(const bitpattern_tree::Key &key, std::size_t index, const CoverSignature &signature);
  static std::uint64_t slotsHash(const CounterSplitGlobalsState &state);
  // Whether only the leaf of the state's own key can hold a state that
  // covers it or that it covers strictly (tracking queues only).
  bool onlyOwnKeyRelated(const CounterSplitGlobalsState &state) const;
  // The number of threads when no counter is omega.
  static bool finiteThreadTotal(const CounterSplitGlobalsState &state, unsigned long &total);
  void countThreads(const CounterSplitGlobalsState &state, int change);
  // The covering check over the own leaf only (onlyOwnKeyRelated).
  bool scanOwnLeaf(const CounterStatePtr &state, const bitpattern_tree::Key &key, TrashedStates &trashed);
  StoredCounterStates::iterator findMergePartner(StoredCounterStates &list, const bitpattern_tree::Key &key,
                                                 const CounterSplitGlobalsState &state);
  static std::size_t controlHash(const CounterSplitGlobalsState &state);
  static std::size_t mergeHash(const CounterSplitGlobalsState &state);
  void index(const CounterStatePtr &state);
  void unindex(const CounterStatePtr &state);

  CoverSignature signatureOf(const CounterSplitGlobalsState &state) {
    return CoverSignature(state, globalsIndex, localsIndex);
  }

  Tree tree;
  InclusionIndex globalsIndex;
  InclusionIndex localsIndex;
  bool keepMergeInputs;
  bool tracking = false;
  // Stored states with their insertion index.
  std::unordered_map<const CounterSplitGlobalsState *, std::size_t> stored;
  // Stored states in insertion order; an entry no longer stored
  // (stillStored false) is never looked at.
  std::vector<const CounterSplitGlobalsState *> inserted;
  std::vector<bool> stillStored;
  // Insertion indices by occupied key, so that stillCoversQuietly looks only
  // at insertions under keys that may matter. recentGroups orders the groups
  // by their latest insertion, newest first.
  struct Insertion {
    std::size_t index;
    CoverSignature signature;
  };
  struct KeyGroup {
    bitpattern_tree::Key key;
    std::vector<Insertion> insertions;
    std::list<std::size_t>::iterator recent;
  };
  std::vector<KeyGroup> keyGroups;
  std::map<bitpattern_tree::Key, std::size_t> keyGroupOf;
  std::list<std::size_t> recentGroups;
  CounterStatePtr lastQuietCoverer;
  // Insertion count just after the last state stored without its own
  // covering check (a merge result or a merge input kept beside it).
  std::size_t uncheckedEnd = 0;
  // Insertion count at the last removal of a tracked state.
  std::size_t lastRemovalEnd = 0;
  // The state offered to the running addState, which passed its check.
  const CounterSplitGlobalsState *checkedState = nullptr;
  // Tracked states with an omega counter, and the others by their number
  // of threads (count of states per total).
  long omegaStates = 0;
  std::map<unsigned long, long> threadTotals;
  std::vector<const CounterSplitGlobalsState *> forgotten;
  // Tracked states by a hash of their statements and counters, and by one
  // of their predecessor, statements and locals; each bucket in insertion
  // order (which is the order of every leaf's list).
  std::unordered_map<std::size_t, std::vector<CounterStatePtr>> byControl;
  std::unordered_map<std::size_t, std::vector<CounterStatePtr>> byMergeKey;
};

} // namespace Concurrent
} // namespace Bdd

#endif
