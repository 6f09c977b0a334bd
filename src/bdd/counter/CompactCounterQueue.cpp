// The compact engine's queue. Buckets are keyed by the whole slot vector, so
// every comparison is between states whose copies stand for the same slots.

#include "bdd/counter/CompactCounterQueue.h"

#include "bdd/counter/BucketSubsumption.h"
#include "bdd/explicit/State.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <ostream>

namespace Bdd {
namespace Concurrent {

// A state is compared only with the bucket of its own slot vector. It is first rejected if a
// stored state covers it. A merge partner must have every slot holding one thread and the same
// atomic status. A merge result is folded, because the union may make slots foldable.
bool CompactCounterQueue::addState(const CompactStatePtr &state) {
  if (checkSubsumption(state))
    return false;
  return mergeIntoBucket(
      state, [&](const CompactStatePtr &current) -> CompactStateList & { return buckets[current->slots]; },
      [](const CompactCounterState &partner, const CompactCounterState &current) {
        return partner.isMergeCandidate(current) && partner.sameAtomicStatus(current);
      },
      [](const CompactStatePtr &partner, const CompactStatePtr &current) {
        // merge answers null when the incoming data adds nothing to the partner's.
        return CompactCounterState::merge(partner, current, /*fold=*/true);
      },
      [](const CompactStatePtr &) {}, [](const CompactCounterState &s) { return s.slots.size(); },
      [&](const CompactStatePtr &current) { appendState(current); }, replaceOnMerge, stateCount);
}

bool CompactCounterQueue::checkSubsumption(const CompactStatePtr &state) {
  auto found = buckets.find(state->slots);
  if (found == buckets.end())
    return false;
  return scanBucketForCover(
      found->second, state,
      [](const CompactCounterState &a, const CompactCounterState &b) {
        // The atomic gate comes first: b may cover a only when b is outside an atomic section, or
        // both hold it at the same slot. Only then is the BDD implication tested.
        return a.mayBeCoveredBy(b) && CompactCounterState::isCoveredBy(a, b);
      },
      stateCount);
}

void CompactCounterQueue::appendState(const CompactStatePtr &state) {
  // operator[] creates the bucket on the first state with this key.
  buckets[state->slots].push_back(state);
  ++stateCount;
  ++ProblemStatistics::instance->distinctStates;
}

std::ostream &CompactCounterQueue::print(std::ostream &out) const {
  StateSet expanded;
  // With a null predecessor, states that unfold to one control part are merged in the explicit
  // set.
  forEach([&](const CompactStatePtr &state) { state->toStates(expanded, nullptr); });
  for (const StatePtr &state : expanded)
    state->print(out) << endLine;
  return out;
}

void CompactCounterQueue::forEach(const std::function<void(const CompactStatePtr &)> &visit) const {
  // Visits buckets in key order: fewer slots first, then slot by slot.
  for (const auto &bucket : buckets)
    for (const CompactStatePtr &state : bucket.second)
      visit(state);
}

} // namespace Concurrent
} // namespace Bdd
