// The list queue of split-globals states. A stored state may cover or absorb
// a new one only when it is outside any atomic section or both are inside one
// held by the same slot, as in the other counter queues.

#include "bdd/counter/CounterSplitGlobalsQueue.h"

#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <ostream>

namespace Bdd {
namespace Concurrent {

// Checks coverage first, then merges repeatedly: each merge result looks for a further partner
// under its own key, until none is left and the last result is appended; false when covered or
// when a merge adds nothing.
bool CounterSplitGlobalsQueue::addState(const CounterStatePtr &state, TrashedStates &trashed) {
  Key key;
  state->buildKey(key);
  if (checkSubsumption(state, key, trashed))
    return false;
  CounterStatePtr current = state;
  bool merged = false;
  while (true) {
    auto partner = entries.begin();
    for (; partner != entries.end(); ++partner)
      if (partner->first == key && partner->second->sameSlots(*current) &&
          partner->second->sameAtomicStatus(*current) && CounterSplitGlobalsState::mayMerge(*partner->second, *current))
        break;
    if (partner == entries.end()) {
      // Counted only when the state found no partner at all, not after a chain of merges.
      if (!merged)
        ++ProblemStatistics::instance->failedMerges;
      appendState(key, current);
      return true;
    }
    CounterStatePtr result = CounterSplitGlobalsState::merge(*partner->second, current);
    // A null merge means the partner already holds all of current, so nothing new is stored.
    if (!result)
      return false;
    const bool slotCountChanged = result->slotCount() != partner->second->slotCount();
    // With keepMergeInputs, a merge that changed the slot count keeps the partner and also stores
    // the input; otherwise the partner is replaced by the result.
    if (keepMergeInputs && slotCountChanged)
      appendState(key, current);
    else
      entries.erase(partner);
    if (slotCountChanged)
      result->buildKey(key);
    current = result;
    merged = true;
  }
}

bool CounterSplitGlobalsQueue::checkSubsumption(const CounterStatePtr &state, const Key &key, TrashedStates &trashed) {
  for (auto entry = entries.begin(); entry != entries.end();) {
    const CounterSplitGlobalsState &stored = *entry->second;
    // Entries trashed through another queue's set leave lazily here, during the walk.
    if (!trashed.empty() && isTrashed(trashed, entry->second)) {
      entry = entries.erase(entry);
      ++ProblemStatistics::instance->subsumedStates;
      continue;
    }
    // The subset test on keys is a cheap filter before the full coverage test; an identical stored
    // state (compareCoverage 1) also answers here, so duplicates are dropped.
    if (bitpattern_tree::isSubsetOf(key, entry->first) && state->mayBeCoveredBy(stored) &&
        CounterSplitGlobalsState::compareCoverage(*state, stored) != 0) {
      ++ProblemStatistics::instance->subsumedStates;
      return true;
    }
    // The walk continues after a removal, since one new state may cover several stored ones.
    if (bitpattern_tree::isSubsetOf(entry->first, key) && stored.mayBeCoveredBy(*state) &&
        CounterSplitGlobalsState::compareCoverage(stored, *state) != 0) {
      markTrashed(trashed, entry->second);
      entry = entries.erase(entry);
      ++ProblemStatistics::instance->subsumedStates;
      continue;
    }
    ++entry;
  }
  return false;
}

void CounterSplitGlobalsQueue::appendState(const Key &key, const CounterStatePtr &state) {
  entries.emplace_back(key, state);
  ++ProblemStatistics::instance->distinctStates;
}

void CounterSplitGlobalsQueue::removeTrashed(const TrashedStates &states) {
  for (auto entry = entries.begin(); entry != entries.end();) {
    // Lookup is by owner identity, not by equal contents.
    if (states.count(entry->second)) {
      entry = entries.erase(entry);
      ++ProblemStatistics::instance->subsumedStates;
    } else {
      ++entry;
    }
  }
}

std::ostream &CounterSplitGlobalsQueue::print(std::ostream &out) const {
  for (const auto &entry : entries) {
    out << "[KEY=" << bitpattern_tree::keyText(entry.first) << "]\n";
    entry.second->print(out, true) << endLine;
  }
  return out;
}

void CounterSplitGlobalsQueue::forEach(const std::function<void(const CounterStatePtr &)> &visit) const {
  for (const auto &entry : entries)
    visit(entry.second);
}

} // namespace Concurrent
} // namespace Bdd
