// Location-keyed queue of the inductive and bounded engines: at most one state
// per statement and call context; later arrivals are merged into it.
#include "sat/sequential/LocationMergingQueue.h"

#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>
#include <utility>

namespace Sat {
namespace Sequential {

// The factory is kept only for push, which hands it to SatState::merge when an arrival is folded
// into a queued state of the same location and context.
LocationMergingQueue::LocationMergingQueue(FormulaFactory *factory) : factory(factory) {}

LocationMergingQueue::~LocationMergingQueue() = default;

// Finds the slot by (function number, statement number), growing the tables on demand, then walks
// the slot's contexts, first and then more, by caller pointer. For example, with A (caller c1)
// first and B (caller c2) in more, a state C with caller c2 is merged into B and B is returned,
// while a state D with caller c3 reaches the end of more and is appended as a new context.
SatStatePtr LocationMergingQueue::push(const SatStatePtr &state) {
  assert(state->pc->function->number >= 0 && state->pc->number >= 0 && "a statement without a location");
  const size_t function = static_cast<size_t>(state->pc->function->number);
  const size_t statement = static_cast<size_t>(state->pc->number);
  if (slots.size() <= function)
    slots.resize(function + 1);
  std::vector<Slot> &row = slots[function];
  if (row.size() <= statement)
    row.resize(std::max(statement + 1, state->pc->function->statements.size()));
  Slot &slot = row[statement];
  if (slot.first) {
    const SatStatePtr *queued = &slot.first;
    for (size_t next = 0; (*queued)->caller != state->caller; ++next) {
      if (next == slot.more.size()) {
        slot.more.push_back(state);
        ++count;
        return state;
      }
      queued = &slot.more[next];
    }
    // Pushing a state that is already queued leaves the queue and count unchanged.
    if (*queued == state)
      return state;
    if (!ModelCheckingOptions::instance().quiet)
      std::cout << "MERGING @" << state->pc->number << " !!!!!!!!!!!\n";
    (*queued)->merge(*factory, state);
    return *queued;
  }
  slot.first = state;
  ++count;
  // The cursor only needs to move when a slot goes from empty to filled; a context appended to
  // more sits at a location whose first is already set and is therefore not before the cursor.
  if (function < firstFunction || (function == firstFunction && statement < firstStatement)) {
    firstFunction = function;
    firstStatement = statement;
  }
  return state;
}

SatStatePtr LocationMergingQueue::take() {
  if (count == 0)
    return nullptr;
  // The loop has no bound of its own: count > 0 guarantees a filled slot at or after the cursor,
  // so the scan stops before running past the last function.
  for (;; ++firstFunction, firstStatement = 0) {
    assert(firstFunction < slots.size() && "a queued state past the last function");
    std::vector<Slot> &row = slots[firstFunction];
    for (; firstStatement < row.size(); ++firstStatement) {
      Slot &slot = row[firstStatement];
      if (!slot.first)
        continue;
      SatStatePtr state = std::move(slot.first);
      // The earliest remaining context moves up to first, which keeps the arrival order of
      // contexts at one statement; the cursor stays on this slot, so the next take looks here
      // again.
      if (!slot.more.empty()) {
        slot.first = std::move(slot.more.front());
        slot.more.erase(slot.more.begin());
      }
      // Resetting the cursor to SIZE_MAX on the last take lets the next push set it from scratch
      // through the comparison in push.
      if (--count == 0)
        firstFunction = firstStatement = SIZE_MAX;
      return state;
    }
  }
}

// The slot tables are exchanged wholesale, so both queues keep the capacity they have already
// allocated.
void LocationMergingQueue::swap(LocationMergingQueue &other) {
  slots.swap(other.slots);
  std::swap(count, other.count);
  std::swap(firstFunction, other.firstFunction);
  std::swap(firstStatement, other.firstStatement);
}

} // namespace Sequential
} // namespace Sat
