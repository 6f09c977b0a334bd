#ifndef VORN_SAT_SEQUENTIAL_LOCATIONMERGINGQUEUE_H
#define VORN_SAT_SEQUENTIAL_LOCATIONMERGINGQUEUE_H

#include "sat/sequential/SatState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sat {

class FormulaFactory;

namespace Sequential {

// The pending states of the inductive and bounded engines, keyed by location.
// A state pushed where a state of the same call context (the same caller
// state) is queued is merged into it, so each step executes at most one state
// per statement and context. States of one callee entered from different call
// states stay apart: a merged state returns only to its own caller, so
// merging them would drop the other caller's continuation.
class LocationMergingQueue {
public:
  explicit LocationMergingQueue(FormulaFactory *factory);
  LocationMergingQueue(const LocationMergingQueue &) = delete;
  LocationMergingQueue &operator=(const LocationMergingQueue &) = delete;
  virtual ~LocationMergingQueue();

  // Queues `state`; returns the state that now stands for its location and
  // context (the queued state when `state` was merged into it).
  SatStatePtr push(const SatStatePtr &state);
  // Removes and returns the first state: lowest function number, then lowest
  // statement number, then the earliest context queued there. Null when empty.
  SatStatePtr take();
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Exchanges the queued states (not the factory) with `other`.
  void swap(LocationMergingQueue &other);

private:
  // The states queued at one statement, one per call context in the order
  // the contexts arrived; nearly always one, which needs no allocation.
  struct Slot {
    SatStatePtr first;
    std::vector<SatStatePtr> more;
  };

  FormulaFactory *factory;
  // Indexed by function number, then statement number. The slots stay when
  // they empty, so a queue refilled step after step allocates nothing.
  std::vector<std::vector<Slot>> slots;
  size_t count = 0;
  // No state is queued before this location (past every location when the
  // queue is empty).
  size_t firstFunction = SIZE_MAX;
  size_t firstStatement = SIZE_MAX;
};

} // namespace Sequential
} // namespace Sat

#endif
