#ifndef VORN_SAT_SEQUENTIAL_PATHEDGE_H
#define VORN_SAT_SEQUENTIAL_PATHEDGE_H

#include "sat/SatSymbolTable.h"
#include "sat/sequential/SatState.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Sat {

class FormulaFactory;

namespace Sequential {

// The pending states of one path edge, keyed by location. With merging a
// location holds one state, into which later arrivals are merged; without
// merging every state stays queued and is explored.
class StateQueueCT {
public:
  // (priority class, statement number): ordinary statements first, then
  // calls, then returns.
  typedef std::pair<uint32_t, uint32_t> LocationKey;
  typedef std::map<LocationKey, std::deque<SatStatePtr>> Queue;

  StateQueueCT(FormulaFactory *factory, bool merging);
  virtual ~StateQueueCT();

  // Queues `state`; returns the state that now stands for its location.
  SatStatePtr push(const SatStatePtr &state);
  SatStatePtr add(const SatStatePtr &state, Queue &queue);
  // Takes the first state (nondeterministic-summary states first); null when
  // both queues are empty.
  SatStatePtr take();
  size_t size() const;
  bool empty() const { return nondetStates.empty() && states.empty(); }
  std::ostream &print(std::ostream &os) const;

  static LocationKey keyOf(const SatSymbolTable::ASTBase *statement);

protected:
  FormulaFactory *factory;
  bool merging;
  Queue nondetStates;
  Queue states;
};

// One exploration of a function from one entry state, with what the
// summarisation engine records for it.
class PathEdge : public StateQueueCT {
public:
  struct Caller {
    PathEdge *edge;    // the calling path edge; not owned
    SatStatePtr entry; // the entry state by which this edge was entered
  };

  PathEdge(FormulaFactory *factory, bool merging, SatSymbolTable::Function *function, bool containsNondetSummary);
  ~PathEdge() override;

  SatSymbolTable::Function *function;
  std::vector<SatStatePtr> summaries;
  std::vector<std::unique_ptr<Caller>> callers;
  bool containsNondetSummary;
  // Creation number, for deterministic ordering.
  uint32_t serial = 0;
};

} // namespace Sequential
} // namespace Sat

#endif
