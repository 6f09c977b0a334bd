// The two queues of the split-globals counter engine. A state may cover or
// absorb another only when it is outside any atomic section, or both are
// inside one held by the same slot (same statement and locals).

#include "bdd/counter/CounterQueues.h"

#include "bdd/counter/BucketSubsumption.h"
#include "support/HashMix.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <algorithm>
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
  return mergeIntoBucket(
      state,
      [&](const CounterStatePtr &current) -> CounterStateList & {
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

const InclusionIndex::Entry &InclusionIndex::entryOf(const BDD &f) {
  auto found = entries.find(f.id());
  if (found != entries.end())
    return found->second;
  Entry entry{f, unnumbered, 0};
  for (unsigned b = 0; b < numbered.size(); ++b)
    if (numbered[b].leq(f))
      entry.below |= std::uint64_t(1) << b;
  if (numbered.size() < unnumbered) {
    const unsigned number = static_cast<unsigned>(numbered.size());
    const std::uint64_t bit = std::uint64_t(1) << number;
    entry.number = number;
    entry.below |= bit;
    std::uint64_t above = bit;
    for (unsigned b = 0; b < numbered.size(); ++b)
      if (f.leq(numbered[b]))
        above |= std::uint64_t(1) << b;
    for (unsigned a = 0; a < numbered.size(); ++a)
      if ((entry.below >> a) & 1u)
        aboveRows[a] |= bit;
    bool grew = false;
    for (auto &other : entries)
      if (f.leq(other.second.bdd)) {
        other.second.below |= bit;
        grew = true;
      }
    changes += grew;
    numbered.push_back(f);
    aboveRows.push_back(above);
  }
  return entries.emplace(f.id(), std::move(entry)).first->second;
}

// Counters from largeCount on share a bit; an omega slot covers every
// counter at its statement, so it sets the bits of all of them.
static const unsigned largeCount = 4;
static const unsigned omegaCount = largeCount + 1;

static unsigned countClass(int counter) {
  if (counter == CounterSplitGlobalsState::OMEGA)
    return omegaCount;
  return std::min(static_cast<unsigned>(counter), largeCount);
}

static unsigned pairBit(const CounterSplitGlobalsState::Node *pc, unsigned counter) {
  return static_cast<unsigned>(mixHash(reinterpret_cast<std::uintptr_t>(pc) * largeCount + counter - 1) & 63u);
}

static unsigned pcBit(const CounterSplitGlobalsState::Node *pc) {
  return static_cast<unsigned>(mixHash(reinterpret_cast<std::uintptr_t>(pc)) & 63u);
}

static void setAtom(std::uint64_t (&atoms)[2], const CounterSplitGlobalsState::Node *pc, unsigned local,
                    unsigned countClass) {
  const auto bit = static_cast<unsigned>(
      mixHash((reinterpret_cast<std::uintptr_t>(pc) * (InclusionIndex::unnumbered + 1) + local) * (omegaCount + 1) +
              countClass) &
      127u);
  atoms[bit >> 6] |= std::uint64_t(1) << (bit & 63u);
}

CoverSignature::CoverSignature(const CounterSplitGlobalsState &state, InclusionIndex &globals, InclusionIndex &locals)
    : globalsNumber(globals.entryOf(state.globals).number), slotCount(state.slotCount()) {
  for (const CounterSplitGlobalsState::Slot &slot : state.slots) {
    const unsigned count = countClass(slot.counter);
    if (count == omegaCount) {
      omegaPcs |= std::uint64_t(1) << pcBit(slot.pc);
      for (unsigned counter = 1; counter <= largeCount; ++counter)
        coveredPairs |= std::uint64_t(1) << pairBit(slot.pc, counter);
    } else {
      const std::uint64_t bit = std::uint64_t(1) << pairBit(slot.pc, count);
      finitePairs |= bit;
      coveredPairs |= bit;
    }
    const InclusionIndex::Entry &local = locals.entryOf(slot.local);
    if (local.number != InclusionIndex::unnumbered)
      setAtom(slotAtoms, slot.pc, local.number, count);
    for (std::uint64_t below = local.below; below; below &= below - 1) {
      const auto number = static_cast<unsigned>(__builtin_ctzll(below));
      if (count != omegaCount)
        setAtom(coveredAtoms, slot.pc, number, count);
      else
        for (unsigned covered = 1; covered <= omegaCount; ++covered)
          setAtom(coveredAtoms, slot.pc, number, covered);
    }
  }
  if (state.atomic) {
    const CounterSplitGlobalsState::Slot &active = *state.slotAt(static_cast<unsigned>(state.activePosition()));
    atomicSlot =
        mixHash(reinterpret_cast<std::uintptr_t>(active.pc) ^ static_cast<std::uint64_t>(active.local.id())) | 1u;
  }
  // Taken last: numbering this state's BDDs may have moved it on.
  generation = locals.generation();
}

bool CounterSplitGlobalsQueue2::addState(const CounterStatePtr &state, TrashedStates &trashed) {
  bitpattern_tree::Key key;
  state->buildKey(key);
  lastQuietCoverer.reset();
  if (checkSubsumption(state, key, trashed))
    return false;
  CounterStatePtr current = state;
  bool merged = false;
  checkedState = state.get();
  while (true) {
    auto leaf = tree.find(key);
    if (!leaf.values)
      break;
    StoredCounterStates &list = *leaf.values;
    auto partner = findMergePartner(list, key, *current);
    if (partner == list.end())
      break;
    CounterStatePtr result = CounterSplitGlobalsState::merge(*partner->state, current);
    if (!result)
      return false;
    const bool slotCountChanged = result->slotCount() != partner->state->slotCount();
    if (keepMergeInputs && slotCountChanged) {
      appendState(list, current);
    } else {
      forget(partner->state);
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
  // Stored as offered: its check removed every stored state it covers
  // strictly, so offered again it ends covered by itself.
  if (tracking && !merged)
    lastQuietCoverer = state;
  return true;
}

bool CounterSplitGlobalsQueue2::checkSubsumption(const CounterStatePtr &state, const bitpattern_tree::Key &key,
                                                 TrashedStates &trashed) {
  if (onlyOwnKeyRelated(*state))
    return scanOwnLeaf(state, key, trashed);
  // Related keys in ascending order, each leaf's states in insertion order,
  // until one covers the offered state.
  struct Walk final : bitpattern_tree::RelatedLeafVisitor<StoredCounterStates> {
    CounterSplitGlobalsQueue2 &queue;
    const CounterStatePtr &state;
    const CoverSignature signature;
    TrashedStates &trashed;
    std::vector<const bitpattern_tree::Key *> emptied;
    bool removedAny = false;

    Walk(CounterSplitGlobalsQueue2 &queue, const CounterStatePtr &state, TrashedStates &trashed)
        : queue(queue), state(state), signature(queue.signatureOf(*state)), trashed(trashed) {}

    void remove(StoredCounterStates &list, std::size_t i) {
      queue.forget(list[i].state);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      removedAny = true;
      ++ProblemStatistics::instance->subsumedStates;
    }
    bool visit(const bitpattern_tree::Key &leafKey, StoredCounterStates &list, int relation) override {
      bool covered = false;
      const InclusionIndex &globals = queue.globalsIndex;
      const unsigned generation = queue.localsIndex.generation();
      for (std::size_t i = 0; i < list.size();) {
        StoredCounterState &stored = list[i];
        if (stored.signature.generation != generation)
          stored.signature = queue.signatureOf(*stored.state);
        if (!trashed.empty() && CounterSplitGlobalsState::wasEverTrashed(stored.serial) &&
            trashed.count(stored.state) != 0) {
          remove(list, i);
        } else if ((relation & 2) && CoverSignature::mayCover(signature, stored.signature, globals) &&
                   coverage(*state, *stored.state) != 0) {
          ++ProblemStatistics::instance->subsumedStates;
          if (queue.tracking && !removedAny)
            queue.lastQuietCoverer = stored.state;
          covered = true;
          break;
        } else if ((relation & 1) && CoverSignature::mayCover(stored.signature, signature, globals) &&
                   coverage(*stored.state, *state) == 2) {
          markTrashed(trashed, stored.state);
          remove(list, i);
        } else {
          ++i;
        }
      }
      // The key lives in the leaf, which goes only after the walk.
      if (list.empty())
        emptied.push_back(&leafKey);
      return covered;
    }
  } walk(*this, state, trashed);
  const bool covered = tree.walkSubOrSuperSets(key, 0, walk);
  for (const bitpattern_tree::Key *emptied : walk.emptied) {
    const bitpattern_tree::Key gone = *emptied;
    tree.remove(gone);
  }
  return covered;
}

// The related states of the own leaf are those with the offered state's
// statements and counters; they come out of byControl in leaf order, so the
// walk over them meets the same states in the same order as the full walk.
// The entry of a state that the list holds.
static StoredCounterStates::iterator entryOf(StoredCounterStates &list, const CounterStatePtr &state) {
  return std::find_if(list.begin(), list.end(), [&](const StoredCounterState &entry) { return entry.state == state; });
}

bool CounterSplitGlobalsQueue2::scanOwnLeaf(const CounterStatePtr &state, const bitpattern_tree::Key &key,
                                            TrashedStates &trashed) {
  auto bucket = byControl.find(controlHash(*state));
  auto leaf = tree.find(key);
  if (bucket == byControl.end() || !leaf.values)
    return false;
  StoredCounterStates &list = *leaf.values;
  const std::vector<CounterStatePtr> candidates = bucket->second;
  bool covered = false, removedAny = false;
  auto remove = [&](const CounterStatePtr &stored) {
    forget(stored);
    list.erase(entryOf(list, stored));
    removedAny = true;
    ++ProblemStatistics::instance->subsumedStates;
  };
  for (const CounterStatePtr &stored : candidates) {
    if (!(stored->occupiedKey() == key))
      continue;
    if (!trashed.empty() && isTrashed(trashed, stored)) {
      remove(stored);
    } else if (coverage(*state, *stored) != 0) {
      ++ProblemStatistics::instance->subsumedStates;
      if (!removedAny)
        lastQuietCoverer = stored;
      covered = true;
      break;
    } else if (coverage(*stored, *state) == 2) {
      markTrashed(trashed, stored);
      remove(stored);
    }
  }
  if (list.empty())
    tree.remove(key);
  return covered;
}

// A merge partner shares the stored state's predecessor (with unboundedly
// many threads) and its statements and locals: byMergeKey holds the
// candidates in leaf order.
StoredCounterStates::iterator CounterSplitGlobalsQueue2::findMergePartner(StoredCounterStates &list,
                                                                          const bitpattern_tree::Key &key,
                                                                          const CounterSplitGlobalsState &state) {
  if (!tracking || !ModelCheckingOptions::instance().unboundedThreads) {
    const std::uint64_t hash = slotsHash(state);
    auto partner = list.begin();
    for (; partner != list.end(); ++partner)
      if (partner->slotsHash == hash && partner->state->sameSlots(state) && mergePartners(*partner->state, state))
        break;
    return partner;
  }
  auto bucket = byMergeKey.find(mergeHash(state));
  if (bucket == byMergeKey.end())
    return list.end();
  for (const CounterStatePtr &stored : bucket->second)
    if (stored->occupiedKey() == key && stored->sameSlots(state) && mergePartners(*stored, state))
      return entryOf(list, stored);
  return list.end();
}

std::uint64_t CounterSplitGlobalsQueue2::slotsHash(const CounterSplitGlobalsState &state) {
  std::uint64_t hash = state.slots.size();
  for (const auto &slot : state.slots)
    hash = mixHash(hash ^ reinterpret_cast<std::uintptr_t>(slot.pc)) + static_cast<std::uint64_t>(slot.local.id());
  return hash;
}

std::size_t CounterSplitGlobalsQueue2::controlHash(const CounterSplitGlobalsState &state) {
  // Order-free: slots at one statement are ordered by their locals.
  std::size_t hash = 0;
  for (const auto &slot : state.slots)
    hash += mixHash(std::hash<const void *>()(slot.pc) * 31u + static_cast<std::size_t>(slot.counter));
  return hash;
}

std::size_t CounterSplitGlobalsQueue2::mergeHash(const CounterSplitGlobalsState &state) {
  std::size_t hash = std::hash<const void *>()(state.predecessor.get());
  for (const auto &slot : state.slots)
    hash = mixHash(hash ^ std::hash<const void *>()(slot.pc)) ^ static_cast<std::size_t>(slot.local.id());
  return mixHash(hash);
}

void CounterSplitGlobalsQueue2::index(const CounterStatePtr &state) {
  byControl[controlHash(*state)].push_back(state);
  byMergeKey[mergeHash(*state)].push_back(state);
}

void CounterSplitGlobalsQueue2::unindex(const CounterStatePtr &state) {
  for (auto *index : {&byControl, &byMergeKey}) {
    auto bucket = index->find(index == &byControl ? controlHash(*state) : mergeHash(*state));
    std::vector<CounterStatePtr> &states = bucket->second;
    states.erase(std::find(states.begin(), states.end(), state));
    if (states.empty())
      index->erase(bucket);
  }
}

// Without omega counters a cover matches every slot of the covered state to
// a slot with the same statement and the same count, so the covered state
// holds at most as many threads, and as many only when the two states
// occupy the same statements. When every stored state and the offered one
// hold the same number of threads and none has an omega, the states in
// other leaves neither cover the offered state nor are covered by it, and
// (stored states never being in a trashed set, since the queue that trashes
// a state drops it at once) the walk over them changes nothing.
bool CounterSplitGlobalsQueue2::onlyOwnKeyRelated(const CounterSplitGlobalsState &state) const {
  if (!tracking || omegaStates != 0 || threadTotals.size() != 1)
    return false;
  unsigned long total = 0;
  return finiteThreadTotal(state, total) && total == threadTotals.begin()->first;
}

bool CounterSplitGlobalsQueue2::finiteThreadTotal(const CounterSplitGlobalsState &state, unsigned long &total) {
  total = 0;
  for (const auto &slot : state.slots) {
    if (slot.counter == CounterSplitGlobalsState::OMEGA)
      return false;
    total += static_cast<unsigned long>(slot.counter);
  }
  return true;
}

void CounterSplitGlobalsQueue2::countThreads(const CounterSplitGlobalsState &state, int change) {
  unsigned long total = 0;
  if (!finiteThreadTotal(state, total)) {
    omegaStates += change;
    return;
  }
  auto entry = threadTotals.emplace(total, 0).first;
  entry->second += change;
  if (entry->second == 0)
    threadTotals.erase(entry);
}

bool CounterSplitGlobalsQueue2::hasOneSlotPerStatement(const CounterSplitGlobalsState &state) {
  // Slots at one statement are neighbours in slot order.
  const CounterSplitGlobalsState::Node *previous = nullptr;
  bool first = true;
  for (const auto &slot : state.slots) {
    if (!first && slot.pc == previous)
      return false;
    previous = slot.pc;
    first = false;
  }
  return true;
}

bool CounterSplitGlobalsQueue2::stillCoversQuietly(const CounterSplitGlobalsState &state,
                                                   const CounterStatePtr &coverer, std::size_t mark,
                                                   bool oneSlotPerStatement) {
  // Covering composes: a state that `state` covers would have been covered
  // by `coverer` when it was checked, so it was never stored. The greedy
  // slot matching only finds every cover when no two slots of the smaller
  // state share a statement, which holds below `state` when `state` itself
  // has one slot per statement. States stored without a check (merge
  // results) need the scan. With nothing removed since `mark`, the coverer
  // is still stored.
  if (oneSlotPerStatement && unchangedSince(mark))
    return true;
  if (!stored.count(coverer.get()))
    return false;
  if (uncheckedEnd <= mark && oneSlotPerStatement)
    return true;
  const bitpattern_tree::Key &key = state.occupiedKey();
  const bitpattern_tree::Key &covererKey = coverer->occupiedKey();
  // Only keys below the coverer's that are subsets of the state's own can
  // hold such a state; groups touched last before `mark` hold none since.
  std::optional<CoverSignature> signature;
  for (std::size_t group : recentGroups) {
    const KeyGroup &inserts = keyGroups[group];
    if (inserts.insertions.back().index < mark)
      break;
    if (!bitpattern_tree::isSubsetOf(inserts.key, key) || !bitpattern_tree::isLess(inserts.key, covererKey))
      continue;
    if (!signature)
      signature = signatureOf(state);
    for (auto i = inserts.insertions.rbegin(); i != inserts.insertions.rend() && i->index >= mark; ++i)
      if (stillStored[i->index] && CoverSignature::mayCover(i->signature, *signature, globalsIndex) &&
          coverage(*inserted[i->index], state) == 2)
        return false;
  }
  return true;
}

void CounterSplitGlobalsQueue2::insertState(const CounterStatePtr &state, bitpattern_tree::Key &key) {
  appendState(*tree.insertValues(key, StoredCounterStates()), state);
}

void CounterSplitGlobalsQueue2::appendState(StoredCounterStates &list, const CounterStatePtr &state) {
  list.push_back(StoredCounterState{state, signatureOf(*state), slotsHash(*state), state->serial});
  if (tracking) {
    stored.emplace(state.get(), inserted.size());
    groupInsertion(state->occupiedKey(), inserted.size(), list.back().signature);
    inserted.push_back(state.get());
    stillStored.push_back(true);
    countThreads(*state, 1);
    index(state);
    if (state.get() != checkedState)
      uncheckedEnd = inserted.size();
  }
  ++ProblemStatistics::instance->distinctStates;
}

void CounterSplitGlobalsQueue2::forget(const CounterStatePtr &state) {
  if (!tracking)
    return;
  auto entry = stored.find(state.get());
  if (entry == stored.end())
    return;
  stillStored[entry->second] = false;
  stored.erase(entry);
  countThreads(*state, -1);
  unindex(state);
  forgotten.push_back(state.get());
  lastRemovalEnd = inserted.size();
}

void CounterSplitGlobalsQueue2::groupInsertion(const bitpattern_tree::Key &key, std::size_t index,
                                               const CoverSignature &signature) {
  auto found = keyGroupOf.emplace(key, keyGroups.size());
  if (found.second) {
    recentGroups.push_front(keyGroups.size());
    keyGroups.push_back(KeyGroup{key, {}, recentGroups.begin()});
  }
  KeyGroup &group = keyGroups[found.first->second];
  group.insertions.push_back(Insertion{index, signature});
  recentGroups.splice(recentGroups.begin(), recentGroups, group.recent);
}

std::ostream &CounterSplitGlobalsQueue2::print(std::ostream &out) const {
  out << "[TREE_SEARCH]\n";
  tree.printNodes(out) << endLine;
  tree.forEachLeaf([&out](const bitpattern_tree::Key &key, StoredCounterStates &states) {
    for (const StoredCounterState &stored : states) {
      out << "[KEY=" << bitpattern_tree::keyText(key) << "]\n";
      stored.state->print(out, true) << endLine;
    }
  });
  return out;
}

void CounterSplitGlobalsQueue2::forEach(const std::function<void(const CounterStatePtr &)> &visit) const {
  tree.forEachLeaf([&visit](const bitpattern_tree::Key &, StoredCounterStates &states) {
    for (const StoredCounterState &stored : states)
      visit(stored.state);
  });
}

} // namespace Concurrent
} // namespace Bdd
