#ifndef VORN_BDD_COUNTER_BUCKETSUBSUMPTION_H
#define VORN_BDD_COUNTER_BUCKETSUBSUMPTION_H

#include "support/ProblemStatistics.h"

namespace Bdd {
namespace Concurrent {

// The covering walk over one bucket of a counter queue, in list order: the
// new state is covered by a stored one (answer true, the walk ends), or every
// stored state it covers is removed (`stateCount` follows). Each covered
// state, new or stored, counts as subsumed. `coveredBy(a, b)`: b covers a.
template <class ListT, class PtrT, class CoveredByT>
bool scanBucketForCover(ListT &bucket, const PtrT &state, CoveredByT coveredBy, unsigned &stateCount) {
  for (auto stored = bucket.begin(); stored != bucket.end();) {
    if (coveredBy(*state, **stored)) {
      ++ProblemStatistics::instance->subsumedStates;
      return true;
    }
    if (coveredBy(**stored, *state)) {
      stored = bucket.erase(stored);
      --stateCount;
      ++ProblemStatistics::instance->subsumedStates;
    } else {
      ++stored;
    }
  }
  return false;
}

// The merge walk of a merging counter queue: the new state merges with the
// first partner in its bucket, and the result looks for a partner again,
// until none is left and it is stored. A merge that gives no state drops the
// new one (answer false). A partner is replaced by the merge, or kept beside
// it when the merge holds more slots and `replaceOnMerge` is off.
template <class PtrT, class BucketOfT, class PartnersT, class MergeT, class ReleaseT, class SlotCountT, class AppendT>
bool mergeIntoBucket(PtrT current, BucketOfT bucketOf, PartnersT partners, MergeT merge, ReleaseT release,
                     SlotCountT slotCount, AppendT append, bool replaceOnMerge, unsigned &stateCount) {
  bool merged = false;
  while (true) {
    auto &bucket = bucketOf(current);
    auto partner = bucket.begin();
    for (; partner != bucket.end(); ++partner)
      if (partners(**partner, *current))
        break;
    if (partner == bucket.end()) {
      if (!merged)
        ++ProblemStatistics::instance->failedMerges;
      append(current);
      return true;
    }
    PtrT result = merge(*partner, current);
    if (!result)
      return false;
    release(current);
    if (replaceOnMerge || slotCount(*result) == slotCount(**partner)) {
      bucket.erase(partner);
      --stateCount;
    } else
      append(current);
    current = result;
    merged = true;
  }
}

} // namespace Concurrent
} // namespace Bdd

#endif
