// Location-keyed queue of the inductive and bounded engines: at most one state
// per statement and call context; later arrivals are merged into it.
#include "sat/sequential/LocationMergingQueue.h"

#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"

#include <iostream>

namespace Sat {
namespace Sequential {

LocationMergingQueue::LocationMergingQueue(FormulaFactory *factory) : factory(factory) {}

LocationMergingQueue::~LocationMergingQueue() = default;

SatStatePtr LocationMergingQueue::push(const SatStatePtr &state) {
  std::vector<SatStatePtr> &slot = states[{state->pc->function->number, state->pc->number}];
  for (const SatStatePtr &queued : slot) {
    if (queued->caller != state->caller)
      continue;
    if (queued == state)
      return queued;
    if (!ModelCheckingOptions::instance().quiet)
      std::cout << "MERGING @" << state->pc->number << " !!!!!!!!!!!\n";
    queued->merge(*factory, state);
    return queued;
  }
  slot.push_back(state);
  ++count;
  return state;
}

SatStatePtr LocationMergingQueue::take() {
  if (states.empty())
    return nullptr;
  auto first = states.begin();
  SatStatePtr state = first->second.front();
  first->second.erase(first->second.begin());
  if (first->second.empty())
    states.erase(first);
  --count;
  return state;
}

void LocationMergingQueue::swap(LocationMergingQueue &other) {
  states.swap(other.states);
  std::swap(count, other.count);
}

} // namespace Sequential
} // namespace Sat
