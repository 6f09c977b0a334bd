#ifndef VORN_BDD_EXPLICIT_HYBRIDMODELCHECKER_H
#define VORN_BDD_EXPLICIT_HYBRIDMODELCHECKER_H

#include <functional>
#include <list>
#include <unordered_map>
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
  // Compact: the plain search never reads a reached state's object again.
  CompactStateStore reached;
  StateStore frontier;
  BDD oracle;
  bool error = false;

protected:
  unsigned threadCount() const;
  // Inserts or merges s into reached; true when it was new or grew there.
  bool insertReached(const StatePtr &s);

private:
  // Brings the per-layer counts up to date with the states stored or grown
  // since the last call.
  void countChanged(bool countThreads);

  // Indices of the reached states stored or grown since the last count (an
  // index may appear more than once); kept only while counting.
  std::vector<std::size_t> changedStates;
  bool trackChanges = false;
  // Per reached state the data it was last counted with and that count.
  // The handle, not just its id: a freed node's id can come back for other
  // data. Counts past 64 bits are rare and kept aside, so that a record
  // costs no heap block.
  struct CountedData {
    BDD data;
    int64_t count = 0; // -1: in largeCounts
  };
  std::vector<CountedData> counted;
  std::unordered_map<std::size_t, BigInt> largeCounts;
  // State counts and thread views by data (the handle keeps its id
  // unique): many reached states share their data. Bounded, so that long
  // runs do not hold every data ever reached.
  struct DataMemo {
    BDD data;
    BigInt count;
    std::vector<BDD> views; // State::threadViews, empty until asked
  };
  std::unordered_map<int, DataMemo> dataMemo;
  BigInt countedStates;
  ThreadStateSet threadStates;
};

} // namespace Concurrent
} // namespace Bdd

#endif
