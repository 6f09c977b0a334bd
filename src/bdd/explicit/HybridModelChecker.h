#ifndef VORN_BDD_EXPLICIT_HYBRIDMODELCHECKER_H
#define VORN_BDD_EXPLICIT_HYBRIDMODELCHECKER_H

#include <functional>
#include <list>
#include <vector>

#include "bdd/explicit/State.h"
#include "support/BigInt.h"

namespace Bdd {
namespace Concurrent {

// Threads to step from one state, and threads whose program counters are
// cleared in the successors (their group is explored on its own).
struct PorGroup {
  std::vector<unsigned> run;
  std::vector<unsigned> suspended;
};

// Breadth-first search over explicit-PC states of N identical threads that
// run the program's first function: program counters explicit, data
// symbolic. Reports reached global and thread states per layer, the
// thread-local fixpoint and the verdict.
class HybridModelChecker {
public:
  explicit HybridModelChecker(BddSymbolTable *symbolTable);
  HybridModelChecker(const HybridModelChecker &) = delete;
  HybridModelChecker &operator=(const HybridModelChecker &) = delete;
  virtual ~HybridModelChecker();

  void check();
  // One layer; true when a successor was new or grew a stored state.
  virtual bool step();

  bool insert(const StatePtr &s);
  bool insertAll(const std::list<StatePtr> &states);
  std::list<StatePtr> image(const StatePtr &s, int thread);

  // The groups of threads to step from s under the --por mode. Ample
  // candidates must have a successor for every valuation of s's data.
  static std::vector<PorGroup> porGroups(const StatePtr &s);
  // The same with the caller's test whether a thread moves from every
  // valuation of s.
  static std::vector<PorGroup> porGroups(const StatePtr &s, const std::function<bool(int)> &movesEverywhere);

  BddSymbolTable *symbolTable;
  StateSet reached;
  StateSet frontier;
  BDD oracle;
  bool error = false;

protected:
  unsigned threadCount() const;
};

} // namespace Concurrent
} // namespace Bdd

#endif
