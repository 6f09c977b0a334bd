// The two queues of the split-globals counter engine. A state may cover or
// absorb another only when it is outside any atomic section, or both are
// inside one held by the same slot (same statement and locals).

#include "bdd/counter/CounterQueues.h"

#include "bdd/counter/BucketSubsumption.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <ostream>

namespace Bdd {
namespace Concurrent {

namespace {

bool mergePartners(const CounterSplitGlobalsState &stored, const CounterSplitGlobalsState &incoming) {
  return stored.sameAtomicStatus(incoming) && CounterSplitGlobalsState::mayMerge(stored, incoming);
}

// Whether `stored` covers `state` (0: no; 1: equal; 2: strictly).
int coverage(const CounterSplitGlobalsState &state, const CounterSplitGlobalsState &stored) {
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

bool SlotPartiallyMergingQueue::addState(const CounterStatePtr &state, TrashedStates &) {
  if (checkSubsumption(state))
    return false;
  CounterStatePtr current = state;
  bool merged = false;
  while (true) {
    CounterSplitGlobalsState::QueueKey key;
    current->buildQueueKey(key);
    CounterStateList &bucket = buckets[key];
    auto partner = bucket.begin();
    for (; partner != bucket.end(); ++partner)
      if (mergePartners(**partner, *current))
        break;
    if (partner == bucket.end()) {
      if (!merged)
        ++ProblemStatistics::instance->failedMerges;
      appendState(current);
      return true;
    }
    CounterStatePtr result = CounterSplitGlobalsState::merge(**partner, current);
    if (!result)
      return false;
    release(current);
    if (replaceOnMerge || result->slotCount() == (*partner)->slotCount()) {
      bucket.erase(partner);
      --stateCount;
    } else
      appendState(current);
    current = result;
    merged = true;
  }
}

bool SlotPartiallyMergingQueue::checkSubsumption(const CounterStatePtr &state) {
  CounterSplitGlobalsState::QueueKey key;
  state->buildQueueKey(key);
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
  return scanBucketForCover(
      bucket, state,
      [](const CounterSplitGlobalsState &a, const CounterSplitGlobalsState &b) { return coverage(a, b) != 0; },
      stateCount);
}

void SlotPartiallyMergingQueue::appendState(const CounterStatePtr &state) {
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
  bitpattern_tree::Key key;
  state->buildKey(key);
  lastQuietCoverer.reset();
  if (checkSubsumption(state, key, trashed))
    return false;
  CounterStatePtr current = state;
  bool merged = false;
  while (true) {
    auto leaf = tree.find(key);
    if (!leaf.values)
      break;
    CounterStateList &list = *leaf.values;
    auto partner = list.begin();
    for (; partner != list.end(); ++partner)
      if ((*partner)->sameSlots(*current) && mergePartners(**partner, *current))
        break;
    if (partner == list.end())
      break;
    CounterStatePtr result = CounterSplitGlobalsState::merge(**partner, current);
    if (!result)
      return false;
    const bool slotCountChanged = result->slotCount() != (*partner)->slotCount();
    if (keepMergeInputs && slotCountChanged) {
      appendState(list, current);
    } else {
      forget(*partner);
      list.erase(partner);
    }
    if (list.empty())
      tree.remove(key);
    if (slotCountChanged)
      result->buildKey(key);
    current = result;
    merged = true;
  }
  if (!merged)
    ++ProblemStatistics::instance->failedMerges;
  insertState(current, key);
  return true;
}

bool CounterSplitGlobalsQueue2::checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key,
                                                 TrashedStates &trashed) {
  std::list<bitpattern_tree::Key> emptied;
  bool covered = false, removedAny = false;
  for (auto found = tree.firstSubOrSuperSet(key, 0); found.key && !covered;
       found = tree.nextSubOrSuperSet(key, *found.key, 0)) {
    CounterStateList &list = *found.values;
    for (auto stored = list.begin(); stored != list.end();) {
      if (!trashed.empty() && isTrashed(trashed, *stored)) {
        forget(*stored);
        stored = list.erase(stored);
        removedAny = true;
        ++ProblemStatistics::instance->subsumedStates;
      } else if ((found.relation & 2) && coverage(*state, **stored) != 0) {
        ++ProblemStatistics::instance->subsumedStates;
        if (tracking && !removedAny)
          lastQuietCoverer = *stored;
        covered = true;
        break;
      } else if ((found.relation & 1) && coverage(**stored, *state) == 2) {
        markTrashed(trashed, *stored);
        forget(*stored);
        stored = list.erase(stored);
        removedAny = true;
        ++ProblemStatistics::instance->subsumedStates;
      } else {
        ++stored;
      }
    }
    if (list.empty())
      emptied.push_back(*found.key);
  }
  removeKeys(emptied);
  return covered;
}

bool CounterSplitGlobalsQueue2::stillCoversQuietly(const CounterSplitGlobalsState &state,
                                                   const CounterStatePtr &coverer, std::size_t mark) const {
  if (!stored.count(coverer.get()))
    return false;
  const bitpattern_tree::Key &key = state.occupiedKey();
  const bitpattern_tree::Key &covererKey = coverer->occupiedKey();
  for (std::size_t i = mark; i < inserted.size(); ++i) {
    if (!stored.count(inserted[i]))
      continue;
    const CounterSplitGlobalsState &added = *inserted[i];
    const bitpattern_tree::Key &addedKey = added.occupiedKey();
    if (bitpattern_tree::isLess(addedKey, covererKey) && bitpattern_tree::isSubsetOf(addedKey, key) &&
        coverage(added, state) == 2)
      return false;
  }
  return true;
}

void CounterSplitGlobalsQueue2::insertState(const CounterStatePtr &state, bitpattern_tree::Key &key) {
  appendState(*tree.insertValues(key, CounterStateList()), state);
}

void CounterSplitGlobalsQueue2::appendState(CounterStateList &list, const CounterStatePtr &state) {
  list.push_back(state);
  if (tracking) {
    stored.insert(state.get());
    inserted.push_back(state.get());
  }
  ++ProblemStatistics::instance->distinctStates;
}

void CounterSplitGlobalsQueue2::forget(const CounterStatePtr &state) {
  if (tracking)
    stored.erase(state.get());
}

void CounterSplitGlobalsQueue2::removeKeys(const std::list<bitpattern_tree::Key> &keys) {
  for (const bitpattern_tree::Key &key : keys)
    tree.remove(key);
}

std::ostream &CounterSplitGlobalsQueue2::print(std::ostream &out) const {
  out << "[TREE_SEARCH]\n";
  tree.printNodes(out) << endLine;
  tree.forEachLeaf([&out](const bitpattern_tree::Key &key, CounterStateList &states) {
    for (const CounterStatePtr &state : states) {
      out << "[KEY=" << bitpattern_tree::keyText(key) << "]\n";
      state->print(out, true) << endLine;
    }
  });
  return out;
}

void CounterSplitGlobalsQueue2::forEach(const std::function<void(const CounterStatePtr &)> &visit) const {
  tree.forEachLeaf([&visit](const bitpattern_tree::Key &, CounterStateList &states) {
    for (const CounterStatePtr &state : states)
      visit(state);
  });
}

} // namespace Concurrent
} // namespace Bdd
