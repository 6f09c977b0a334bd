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

} // namespace Concurrent
} // namespace Bdd

#endif
