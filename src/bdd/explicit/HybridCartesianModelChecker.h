#ifndef VORN_BDD_EXPLICIT_HYBRIDCARTESIANMODELCHECKER_H
#define VORN_BDD_EXPLICIT_HYBRIDCARTESIANMODELCHECKER_H

#include <iosfwd>
#include <list>
#include <map>
#include <utility>

#include "bdd/explicit/HybridModelChecker.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {
namespace Concurrent {

// The hybrid engine with Cartesian partial-order reduction: from each
// frontier state every thread runs ahead along its own path while its steps
// are independent of what the other threads have done or are about to do;
// only the states where threads had to stop enter the next frontier.
class HybridCartesianModelChecker : public HybridModelChecker {
public:
  struct FrontState {
    int thread = 0;
    bool executed = false;
    bool extendable = false;
    bool infinite = false;
    StatePtr last;
    std::ostream &print(std::ostream &os) const;
  };
  struct ThreadFront {
    std::list<FrontState> fronts;
    // Accesses of the producing statements of the executed fronts;
    // length zero until the thread executes its first front.
    Internal::InternalSymbolTable::VariableSet reads;
    Internal::InternalSymbolTable::VariableSet writes;
  };
  typedef std::map<int, ThreadFront> Frontier;

  explicit HybridCartesianModelChecker(BddSymbolTable *symbolTable);
  ~HybridCartesianModelChecker() override;

  void check();
  bool step() override;

  std::pair<bool, Frontier> expand(const StatePtr &s);
  bool successors(Frontier &frontier, const StatePtr &s, int thread);
  void markConflicts(Frontier &frontier, const StatePtr &s, int thread);
  bool expandThread(Frontier &frontier, const StatePtr &s, int thread);
  // Whether `thread` alone may be expanded from s: only in the modes with
  // ample sets (ample, ample-per, car-ample), for an enabled thread that
  // is not at an atomic_begin, moves from every valuation of s and is
  // ample for the other enabled threads.
  static bool isAmpleThread(const StatePtr &s, int thread, bool cycleCheck);

  // Whether the dependent statements a and b commute from the initial
  // valuation: counts "Independent stmts with same PC" or "... other PC"
  // when both orders give equal data. Gotos, a manager with fewer than two
  // thread copies and an order without a successor give no count.
  void commutationProbe(Node *a, Node *b);

  static std::ostream &printFronts(const std::list<FrontState> &fronts, std::ostream &os);
  static std::ostream &printFrontier(Frontier &frontier, std::ostream &os);
};

} // namespace Concurrent
} // namespace Bdd

#endif
