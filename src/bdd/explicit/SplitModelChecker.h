#ifndef VORN_BDD_EXPLICIT_SPLITMODELCHECKER_H
#define VORN_BDD_EXPLICIT_SPLITMODELCHECKER_H

#include <list>
#include <map>

#include "bdd/explicit/SplitState.h"

namespace Bdd {
namespace Concurrent {

struct PcVectorLess {
  bool operator()(const PcVector &a, const PcVector &b) const { return pcVectorLess(a, b); }
};
// Split states by program counters, in insertion order per entry.
typedef std::map<PcVector, std::list<SplitStatePtr>, PcVectorLess> SplitStateMap;

// Breadth-first search over split states: explicit program counters, one
// valuation BDD per thread, no replicated transition relations.
class SplitModelChecker {
public:
  explicit SplitModelChecker(BddSymbolTable *symbolTable);
  SplitModelChecker(const SplitModelChecker &) = delete;
  SplitModelChecker &operator=(const SplitModelChecker &) = delete;
  virtual ~SplitModelChecker();

  void check();
  bool step();
  std::list<SplitStatePtr> image(const SplitStatePtr &s, int thread);
  // Stores u unless a stored state with the same control part covers it;
  // merges it into one that differs in at most one thread valuation.
  // True when the map changed.
  static bool mergeInto(SplitStateMap &map, const SplitStatePtr &u);
  bool insert(const SplitStatePtr &u);
  bool insertAll(const std::list<SplitStatePtr> &states);

  BddSymbolTable *symbolTable;
  SplitStateMap reached;
  SplitStateMap frontier;
  bool error = false;
};

} // namespace Concurrent
} // namespace Bdd

#endif
