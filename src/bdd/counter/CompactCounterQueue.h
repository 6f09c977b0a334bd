#ifndef VORN_BDD_COUNTER_COMPACTCOUNTERQUEUE_H
#define VORN_BDD_COUNTER_COMPACTCOUNTERQUEUE_H

#include "bdd/counter/CompactCounterState.h"

#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <utility>

namespace Bdd {
namespace Concurrent {

typedef CompactCounterState::Ptr CompactStatePtr;
typedef std::list<CompactStatePtr> CompactStateList;

// The slot-merging queue of the compact counter engine: states bucketed by
// their slot vector (statements and counts). A new state is compared only
// with its bucket: it is dropped when a stored state covers it, stored states
// it covers are dropped, and it is merged into a stored state whose slots all
// hold one thread. Covering and merging respect atomic sections: a state may
// cover or absorb another only when it is outside any atomic section, or both
// are inside one held by the same slot.
class CompactCounterQueue {
public:
  explicit CompactCounterQueue(bool replaceOnMerge) : replaceOnMerge(replaceOnMerge) {}

  // True when the state, or a state merged from it, was stored.
  bool addState(const CompactStatePtr &state);
  // Stored states, kept as a count: the engine asks every step.
  unsigned size() const { return stateCount; }
  // Every stored state unfolded into explicit states, merged per control part.
  std::ostream &print(std::ostream &out) const;
  void forEach(const std::function<void(const CompactStatePtr &)> &visit) const;
  void swap(CompactCounterQueue &other) {
    buckets.swap(other.buckets);
    std::swap(stateCount, other.stateCount);
  }

private:
  bool checkSubsumption(const CompactStatePtr &state);
  void appendState(const CompactStatePtr &state);

  std::map<CompactCounterState::Slots, CompactStateList, CompactCounterState::compare> buckets;
  unsigned stateCount = 0;
  bool replaceOnMerge;
};

} // namespace Concurrent
} // namespace Bdd

#endif
