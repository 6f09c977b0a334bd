// State queues of the concurrent engine. The merging queue joins states of
// one step at the same locations and call statements under a fresh selector.
#include "sat/concurrent/StateQueue.h"

#include "sat/concurrent/History.h"
#include "support/ModelCheckingOptions.h"

#include <algorithm>
#include <iostream>

namespace Sat {
namespace Concurrent {

SimpleQueue::~SimpleQueue() = default;

// The simple queue never merges, so it always answers null. It registers the state in the history
// at once, so later states of the same step can already be tested against it.
ConcurrentStatePtr SimpleQueue::push(const ConcurrentStatePtr &u) {
  states.push_back(u);
  history.addState(u);
  return nullptr;
}

// Nothing is ever merged here, so there is nothing to replace.
void SimpleQueue::replace(const ConcurrentStatePtr &, const ConcurrentStatePtr &) {}

ConcurrentStatePtr SimpleQueue::findMergeCandidate(const ConcurrentStatePtr &) { return nullptr; }

bool SimpleQueue::empty() const { return states.empty(); }

size_t SimpleQueue::size() const { return states.size(); }

// The queue must not be empty: calling front on an empty deque is undefined behaviour.
ConcurrentStatePtr SimpleQueue::pop() {
  ConcurrentStatePtr state = states.front();
  states.pop_front();
  return state;
}

void SimpleQueue::endStep() {}

// Every pushed state is already in the history, so no state is queued without being there.
bool SimpleQueue::coversRenumbered(const ConcurrentStatePtr &) { return false; }

MergingQueue::~MergingQueue() = default;

// On a merge, u is folded into the queued state r, and r is returned. u itself is not queued and
// is not added to either index.
ConcurrentStatePtr MergingQueue::push(const ConcurrentStatePtr &u) {
  if (ConcurrentStatePtr r = findMergeCandidate(u)) {
    if (!ModelCheckingOptions::instance().quiet) {
      std::cout << "MERGING @";
      ConcurrentState::printLocations(std::cout, u->locations()) << " !!!!!!!!!!!\n";
    }
    r->merge(factory, u);
    return r;
  }
  // A new state is indexed twice: by location vector for merging and popping, and by symmetry
  // class for coversRenumbered.
  queued[u->locations()].push_back(u);
  classes[History::symmetryKey(*u)].push_back(u);
  return nullptr;
}

// std::replace swaps every occurrence of r in the list. list::remove drops r from the class
// computed from r's current contents.
void MergingQueue::replace(const ConcurrentStatePtr &r, const ConcurrentStatePtr &u) {
  auto &list = queued[u->locations()];
  std::replace(list.begin(), list.end(), r, u);
  classes[History::symmetryKey(*r)].remove(r);
  classes[History::symmetryKey(*u)].push_back(u);
}

// The first queued state at the same location vector wins when it can merge and has the same
// atomic flag. When both are atomic, the previous thread must match as well. For example, two
// atomic states with prevThread 1 and 2 are never merged.
ConcurrentStatePtr MergingQueue::findMergeCandidate(const ConcurrentStatePtr &u) {
  auto found = queued.find(u->locations());
  if (found == queued.end())
    return nullptr;
  for (const ConcurrentStatePtr &d : found->second) {
    if (!d->canMergeWith(*u))
      continue;
    // The merged state keeps d's atomic flag, so both must agree on it.
    if (u->atomic == d->atomic && (!u->atomic || u->prevThread == d->prevThread))
      return d;
  }
  return nullptr;
}

bool MergingQueue::hasMergeCandidate(const ConcurrentStatePtr &u) { return findMergeCandidate(u) != nullptr; }

bool MergingQueue::empty() const { return queued.empty(); }

// This counts location vectors, not states: three states at one vector count as 1.
size_t MergingQueue::size() const { return queued.size(); }

// Pop goes through location vectors in LocationLess order and through each vector's states first
// in, first out. An emptied vector is erased, so empty() stays exact.
ConcurrentStatePtr MergingQueue::pop() {
  auto first = queued.begin();
  ConcurrentStatePtr state = first->second.front();
  first->second.pop_front();
  if (first->second.empty())
    queued.erase(first);
  return state;
}

// Only states still queued are registered in the history, so this must run before the step's
// states are popped. Clearing the classes limits coversRenumbered to the current step.
void MergingQueue::endStep() {
  for (const auto &entry : queued)
    for (const ConcurrentStatePtr &state : entry.second)
      history.addState(state);
  classes.clear();
}

// Only u's own symmetry class is searched. With no class entry the answer is false, and no solver
// is called.
bool MergingQueue::coversRenumbered(const ConcurrentStatePtr &u) {
  auto found = classes.find(History::symmetryKey(*u));
  return found != classes.end() && history.findRenumberedCovering(found->second, *u);
}

} // namespace Concurrent
} // namespace Sat
