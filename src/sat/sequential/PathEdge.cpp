// Location-keyed state queues of the summarisation engine. States meeting at
// one statement of one path edge are merged, so that the arms of a branch go
// on as one symbolic state after they join.
#include "sat/sequential/PathEdge.h"

#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"

#include <iostream>

namespace Sat {
namespace Sequential {

StateQueueCT::StateQueueCT(FormulaFactory *factory, bool merging) : factory(factory), merging(merging) {}

StateQueueCT::~StateQueueCT() = default;

// The key orders the map by priority class first, so every ordinary statement comes before any
// call, and every call before any return; inside one class, lower statement numbers come first.
// For example, an assign at statement 10 keys (1,10) and is taken before a return at statement 3,
// which keys (6,3).
StateQueueCT::LocationKey StateQueueCT::keyOf(const SatSymbolTable::ASTBase *statement) {
  uint32_t priority = 1;
  if (statement->kind == SatSymbolTable::RETURN)
    priority = 6;
  else if (statement->kind == SatSymbolTable::CALL)
    priority = 5;
  return {priority, static_cast<uint32_t>(statement->number)};
}

// States whose path edge holds a nondeterministic summary go to their own queue, which take drains
// first.
SatStatePtr StateQueueCT::push(const SatStatePtr &state) {
  return add(state, state->pathEdgeContainsNondetSummary ? nondetStates : states);
}

// With merging on, a location's deque only ever holds one state, because every later arrival is
// merged into its front; with merging off, each arrival is appended and explored on its own.
SatStatePtr StateQueueCT::add(const SatStatePtr &state, Queue &queue) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    std::cout << "Adding @ " << state->pc->function->getName() << ":" << state->pc->number << "\n";
  std::deque<SatStatePtr> &slot = queue[keyOf(state->pc)];
  if (slot.empty() || !merging) {
    slot.push_back(state);
    return state;
  }
  // Merging the same object into itself is avoided; the state is already the representative.
  const SatStatePtr &queued = slot.front();
  if (queued == state)
    return state;
  if (!quiet)
    std::cout << "MERGING @" << state->pc->number << " !!!!!!!!!!!\n";
  queued->merge(*factory, state);
  return queued;
}

// The map's begin is the smallest key in the chosen queue. An emptied deque is erased right away,
// so begin always names a location that still has a state.
SatStatePtr StateQueueCT::take() {
  Queue &queue = nondetStates.empty() ? states : nondetStates;
  if (queue.empty())
    return nullptr;
  auto first = queue.begin();
  SatStatePtr state = first->second.front();
  first->second.pop_front();
  if (first->second.empty())
    queue.erase(first);
  return state;
}

// Counts states rather than locations; with merging off, one location may contribute several.
size_t StateQueueCT::size() const {
  size_t count = 0;
  for (const auto &entry : nondetStates)
    count += entry.second.size();
  for (const auto &entry : states)
    count += entry.second.size();
  return count;
}

// The kind is used as an index into the word table; kinds outside 0 to 8 print as an empty word.
// Each line shows the key's priority class and statement number.
std::ostream &StateQueueCT::print(std::ostream &os) const {
  static const char *const words[] = {"abort", "assert", "assign", "assume", "call", "", "goto", "return", "skip"};
  os << "[StateQueueCT]\n";
  for (const Queue *queue : {&nondetStates, &states})
    for (const auto &entry : *queue)
      for (const SatStatePtr &state : entry.second) {
        const int32_t kind = state->pc->kind;
        os << entry.first.first << ": " << (kind >= 0 && kind <= 8 ? words[kind] : "") << " @ " << entry.first.second
           << "\n";
      }
  return os;
}

// The function is not owned; summaries and callers start empty and are filled by the summarisation
// engine.
PathEdge::PathEdge(FormulaFactory *factory, bool merging, SatSymbolTable::Function *function,
                   bool containsNondetSummary)
    : StateQueueCT(factory, merging), function(function), containsNondetSummary(containsNondetSummary) {}

PathEdge::~PathEdge() = default;

} // namespace Sequential
} // namespace Sat
