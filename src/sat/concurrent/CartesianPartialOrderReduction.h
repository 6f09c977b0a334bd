#ifndef VORN_SAT_CONCURRENT_CARTESIANPARTIALORDERREDUCTION_H
#define VORN_SAT_CONCURRENT_CARTESIANPARTIALORDERREDUCTION_H

#include "sat/concurrent/ConcurrentSatModelChecker.h"

#include <boost/dynamic_bitset.hpp>

#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace Sat {
namespace Concurrent {

// The concurrent engine with Cartesian partial-order reduction: from each
// state of the work list every thread runs ahead along its own statements
// while they are independent of what the other threads have executed; only
// the leaves of this frontier are explored further.
class CartesianPartialOrderReduction : public ConcurrentSatModelChecker {
public:
  explicit CartesianPartialOrderReduction(SatSymbolTable *program);
  ~CartesianPartialOrderReduction() override;

  void check();

  struct FrontState {
    int thread = 0;
    bool executed = false;
    bool extendable = false;
    bool infinite = false;
    ConcurrentStatePtr state;
  };
  struct FrontierEntry {
    std::list<FrontState> states;
    // Union of the statements' sets of the executed front states; empty
    // (size zero) until the first is executed.
    BitSet reads;
    BitSet writes;
  };
  typedef std::map<int, FrontierEntry> Frontier;

  // The internal statement whose step made the front state's state; null
  // when unknown (no thread step made it, or a start inside an atomic
  // section handed the section to a number the predecessor does not have).
  static const Internal::InternalSymbolTable::ASTBase *producedBy(const FrontState &front);

  struct ErrorStateFoundException {};

  Frontier computeFrontier(const ConcurrentStatePtr &state);
  void extendFrontier(Frontier &frontier, const ConcurrentStatePtr &state, int thread);
  bool executeThread(Frontier &frontier, const ConcurrentStatePtr &state, int thread);

  // Debugging dumps: "[FrontState] thread=..., last=<locations>" per front
  // state, and "[Frontier]" before each entry's front states.
  static std::ostream &printFrontState(std::ostream &os, const FrontState &front);
  static std::ostream &printFrontier(std::ostream &os, const Frontier &frontier);
  // Clears the extendable flags of every two front states of different
  // threads whose statements are dependent.
  static void markDependencies(Frontier &frontier);
  // The statements `thread` may stand at after its next step in `state`
  // (empty for a terminated thread).
  std::vector<SatSymbolTable::ASTBase *> transitions(const ConcurrentState &state, int thread) const;

private:
  // States created inside the current frontier: a thread that loops on its
  // own stops when it comes back to one of them.
  std::unique_ptr<History> frontierStates;
  // Every front state made: the prev and caller links of later states
  // point into them.
  std::vector<ConcurrentStatePtr> madeStates;
};

} // namespace Concurrent
} // namespace Sat

#endif
