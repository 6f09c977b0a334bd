// The two queues of the split-globals counter engine. A state may cover or
// absorb another only when it is outside any atomic section, or both are
// inside one held by the same slot (same statement and locals).

#include "bdd/counter/CounterQueues.h"

#include "bdd/counter/BucketSubsumption.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <ostream>

namespace Bdd {
namespace Concurrent {

namespace {

// Both tests must hold, and sameAtomicStatus is checked first, so mayMerge only sees pairs whose
// atomic status agrees.
bool mergePartners(const CounterSplitGlobalsState &stored, const CounterSplitGlobalsState &incoming) {
  return stored.sameAtomicStatus(incoming) && CounterSplitGlobalsState::mayMerge(stored, incoming);
}

// Whether `stored` covers `state` (0: no; 1: equal; 2: strictly).
int coverage(const CounterSplitGlobalsState &state, const CounterSplitGlobalsState &stored) {
  // The cheap mayBeCoveredBy test screens out non-candidates, so compareCoverage only runs on
  // pairs that can be related.
  if (!state.mayBeCoveredBy(stored))
    return 0;
  return CounterSplitGlobalsState::compareCoverage(state, stored);
}

// With a bounded thread count nothing walks a stored state's ancestors (only
// acceleration does): holding them would keep every state ever built alive.
void release(const CounterStatePtr &state) {
  if (!ModelCheckingOptions::instance().unboundedThreads)
    state->releasePredecessor();
}

} // namespace

// A state covered by a stored one is rejected before any merge is tried. Otherwise mergeIntoBucket
// gets callbacks for the bucket lookup, the merge test, the merge, the predecessor release, the
// slot count and the final append. The trashed collector is not used by this queue.
bool SlotPartiallyMergingQueue::addState(const CounterStatePtr &state, TrashedStates &) {
  if (checkSubsumption(state))
    return false;
  return mergeIntoBucket(
      state,
      [&](const CounterStatePtr &current) -> CounterStateList & {
        // The key is rebuilt from whichever state the helper passes in, not from the state first
        // offered.
        CounterSplitGlobalsState::QueueKey key;
        current->buildQueueKey(key);
        return buckets[key];
      },
      [&](const CounterSplitGlobalsState &partner, const CounterSplitGlobalsState &current) {
        return mergePartners(partner, current);
      },
      [](const CounterStatePtr &partner, const CounterStatePtr &current) {
        return CounterSplitGlobalsState::merge(*partner, current);
      },
      [&](const CounterStatePtr &current) { release(current); },
      [](const CounterSplitGlobalsState &s) { return s.slotCount(); },
      [&](const CounterStatePtr &current) { appendState(current); }, replaceOnMerge, stateCount);
}

bool SlotPartiallyMergingQueue::checkSubsumption(const CounterStatePtr &state) {
  CounterSplitGlobalsState::QueueKey key;
  state->buildQueueKey(key);
  // With a bounded thread count only the bucket with the identical key is searched for a cover.
  // With unboundedly many threads every bucket whose key coversKey the state's key is scanned, so
  // the cost grows with the number of buckets.
  if (!ModelCheckingOptions::instance().unboundedThreads) {
    auto bucket = buckets.find(key);
    return bucket != buckets.end() && scanBucket(bucket->second, state);
  }
  for (auto &bucket : buckets)
    if (CounterSplitGlobalsState::coversKey(bucket.first, key) && scanBucket(bucket.second, state))
      return true;
  return false;
}

bool SlotPartiallyMergingQueue::scanBucket(CounterStateList &bucket, const CounterStatePtr &state) {
  // Any nonzero coverage, equal or strict, counts as a cover, so an exact duplicate of a stored
  // state is rejected too.
  return scanBucketForCover(
      bucket, state,
      [](const CounterSplitGlobalsState &a, const CounterSplitGlobalsState &b) { return coverage(a, b) != 0; },
      stateCount);
}

void SlotPartiallyMergingQueue::appendState(const CounterStatePtr &state) {
  // Each appended state is counted once in stateCount and once in distinctStates, and its
  // predecessor link is released before it is stored.
  release(state);
  CounterSplitGlobalsState::QueueKey key;
  state->buildQueueKey(key);
  buckets[key].push_back(state);
  ++stateCount;
  ++ProblemStatistics::instance->distinctStates;
}

std::ostream &SlotPartiallyMergingQueue::print(std::ostream &out) const {
  for (const auto &bucket : buckets)
    for (const CounterStatePtr &state : bucket.second) {
      state->print(out, true);
      out << endLine;
    }
  return out;
}

void SlotPartiallyMergingQueue::forEach(const std::function<void(const CounterStatePtr &)> &visit) const {
  for (const auto &bucket : buckets)
    for (const CounterStatePtr &state : bucket.second)
      visit(state);
}

bool CounterSplitGlobalsQueue2::addState(const CounterStatePtr &state, TrashedStates &trashed) {
  // stored is cleared first and set only when the state is inserted, so after a rejection it names
  // no earlier state.
  stored.reset();
  bitpattern_tree::Key key;
  state->buildKey(key);
  if (checkSubsumption(state, key, trashed))
    return false;
  // A stored sibling with the same slots absorbs the state: the merge
  // covers both, so it takes the partner's place and is offered in turn.
  auto leaf = tree.find(key);
  // A null values pointer means no leaf exists for this exact key, so no merge is tried and the
  // state goes straight to insertion.
  if (leaf.values) {
    StoredStates &list = *leaf.values;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CounterSplitGlobalsState &partner = *list[i];
      if (!partner.sameSlots(*state) || !mergePartners(partner, *state))
        continue;
      CounterStatePtr merged = CounterSplitGlobalsState::merge(partner, state);
      // When the merge yields nothing, neither state changes: the partner stays stored and the new
      // state is dropped.
      if (!merged)
        return false;
      // The partner is trashed and taken out before the merged state is re-offered. The recursive
      // addState repeats the subsumption check for the larger state, which may then be covered,
      // cover others, or merge again.
      markTrashed(trashed, list[i]);
      take(key, list, i);
      ++ProblemStatistics::instance->subsumedStates;
      return addState(merged, trashed);
    }
  }
  // Counted for every state that reaches insertion, including states whose key had no leaf at all.
  ++ProblemStatistics::instance->failedMerges;
  insert(state);
  stored = state;
  return true;
}

bool CounterSplitGlobalsQueue2::checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key,
                                                 TrashedStates &trashed) {
  // First whether some stored state covers the new one, then (only when
  // none does) the removal of those it covers: the trie may not change
  // while it is walked.
  struct Related final : bitpattern_tree::RelatedLeafVisitor<StoredStates> {
    const CounterStatePtr &state;
    std::vector<std::pair<const bitpattern_tree::Key *, StoredStates *>> below;
    bool covered = false;
    explicit Related(const CounterStatePtr &state) : state(state) {}
    // Bit 2 marks leaves whose states may cover the new one, and the first cover found ends the
    // visit with true. Bit 1 marks leaves whose states it may cover; these are only recorded,
    // because the trie must not change during the walk.
    bool visit(const bitpattern_tree::Key &key, StoredStates &list, int relation) override {
      if (relation & 2)
        for (const CounterStatePtr &other : list)
          if (CounterSplitGlobalsState::compareUnboundedCoverage(*state, *other) != 0) {
            covered = true;
            return true;
          }
      if (relation & 1)
        below.emplace_back(&key, &list);
      return false;
    }
  } related(state);
  tree.walkSubOrSuperSets(key, 0, related);
  if (related.covered) {
    ++ProblemStatistics::instance->subsumedStates;
    return true;
  }
  std::vector<bitpattern_tree::Key> emptied;
  for (auto &leaf : related.below) {
    StoredStates &list = *leaf.second;
    // The index advances only when nothing was erased, since erase shifts the next state into
    // position i.
    for (std::size_t i = 0; i < list.size();) {
      if (CounterSplitGlobalsState::compareUnboundedCoverage(*list[i], *state) == 2) {
        ++ProblemStatistics::instance->subsumedStates;
        markTrashed(trashed, list[i]);
        // Removed states are kept in removed for the caller, besides being marked trashed.
        removed.push_back(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        --states;
      } else {
        ++i;
      }
    }
    if (list.empty())
      emptied.push_back(*leaf.first);
  }
  // Keys are copied into emptied and removed only after the loop, because removing a leaf mid-loop
  // could invalidate the key and list pointers held in below.
  for (const bitpattern_tree::Key &gone : emptied)
    tree.remove(gone);
  return false;
}

void CounterSplitGlobalsQueue2::take(const bitpattern_tree::Key &key, StoredStates &list, std::size_t at) {
  // The taken state is also recorded in removed, like a strictly covered one. The leaf goes once
  // its list is empty, so the trie keeps no empty leaves.
  removed.push_back(list[at]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  --states;
  if (list.empty())
    tree.remove(key);
}

void CounterSplitGlobalsQueue2::insert(const CounterStatePtr &state) {
  bitpattern_tree::Key key;
  state->buildKey(key);
  // The state is appended to the list held at its key's leaf.
  StoredStates *list = tree.insertValues(key, StoredStates());
  list->push_back(state);
  ++states;
  ++ProblemStatistics::instance->distinctStates;
}

// This matches by pointer identity, not by coverage, so an equal but distinct state is not
// removed. It returns false when the state is not stored.
bool CounterSplitGlobalsQueue2::remove(const CounterStatePtr &state) {
  bitpattern_tree::Key key;
  state->buildKey(key);
  auto leaf = tree.find(key);
  if (!leaf.values)
    return false;
  StoredStates &list = *leaf.values;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == state) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      --states;
      if (list.empty())
        tree.remove(key);
      return true;
    }
  return false;
}

std::ostream &CounterSplitGlobalsQueue2::print(std::ostream &out) const {
  out << "[TREE_SEARCH]\n";
  tree.printNodes(out) << endLine;
  tree.forEachLeaf([&out](const bitpattern_tree::Key &key, StoredStates &list) {
    for (const CounterStatePtr &state : list) {
      out << "[KEY=" << bitpattern_tree::keyText(key) << "]\n";
      state->print(out, true) << endLine;
    }
  });
  return out;
}

void CounterSplitGlobalsQueue2::forEach(const std::function<void(const CounterStatePtr &)> &visit) const {
  // Each stored state is visited once, leaf by leaf, in the trie's leaf order.
  tree.forEachLeaf([&visit](const bitpattern_tree::Key &, StoredStates &list) {
    for (const CounterStatePtr &state : list)
      visit(state);
  });
}

} // namespace Concurrent
} // namespace Bdd
