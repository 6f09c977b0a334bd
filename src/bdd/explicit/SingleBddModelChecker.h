#ifndef VORN_BDD_EXPLICIT_SINGLEBDDMODELCHECKER_H
#define VORN_BDD_EXPLICIT_SINGLEBDDMODELCHECKER_H

#include <iosfwd>
#include <map>
#include <vector>

#include "bdd/Bdd.h"
#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"

namespace Bdd {

class VariableManager;

namespace Concurrent {

// The whole state space of N threads (program counters, atomic flags,
// locals and globals) in one BDD, grown breadth-first with one monolithic
// transition relation until it no longer grows. Assertions are tested
// against the builder's error states.
class SingleBddModelChecker {
public:
  // threadSteps: the builder's per-thread parts of the relation, one per
  // thread; without them every image uses the whole relation.
  SingleBddModelChecker(Internal::InternalSymbolTable *symbolTable, VariableManager *manager, const BDD &relation,
                        const BDD &errorStates, unsigned threads, std::vector<BDD> threadSteps = {});
  SingleBddModelChecker(const SingleBddModelChecker &) = delete;
  SingleBddModelChecker &operator=(const SingleBddModelChecker &) = delete;
  virtual ~SingleBddModelChecker();

  void check();
  // States of `set` counted per program-counter vector over the variable
  // list of `kind` (3: globals and every thread's locals; 5: globals and
  // thread 0's locals, thread 0's program counter only).
  BigInt countStatesByPcs(const BDD &set, int kind);
  std::ostream &printStates(std::ostream &os, const BDD &set);

  // The counts of countStatesByPcs for one series of sets. Reached sets
  // grow a little each step, so a step counts only what was added: the
  // added data when the set's data depends only on counted variables
  // (always, for the engine's sets), else the vectors where it changed.
  struct PcCounts {
    BDD data;                                       // set when counted in one go
    BDD previous;                                   // set when counted per vector
    std::map<std::vector<unsigned>, BigInt> counts; // vectors with a nonzero count
    BigInt total = 0;
  };
  // grownBy, when set, holds every state of `set` outside the series' last
  // set, and `set` holds that last set: set = last OR grownBy.
  BigInt countStatesByPcs(const BDD &set, int kind, PcCounts &series, const BDD &grownBy = BDD());

  Internal::InternalSymbolTable *symbolTable;
  VariableManager *manager;
  BDD relation;
  BDD errorStates;
  unsigned threads;
  bool error = false;
  std::vector<BDD> threadSteps; // the relation in parts, or the relation alone

private:
  unsigned statementCount() const;
  // What a count of one kind restricts the set to, abstracts from it and
  // counts over (list, and as flags per variable index).
  struct CountedView {
    BDD restriction;
    BDD hidden;
    std::vector<unsigned> list;
    std::vector<bool> listed;
  };
  const CountedView &countedView(int kind);
  BDD countedData(const BDD &set, const CountedView &view);
  // The program-counter vectors, as countStatesByPcs runs over them, at
  // which `set` is not constant false.
  std::vector<std::vector<unsigned>> occupiedPcVectors(const BDD &set, int kind);
  bool executableErrorReached(const BDD &states);
  std::map<int, CountedView> countedViews;
};

// The initial set of the symbolic-PC engines: every thread at the first
// statement, no atomic flag set, the data as --init-zero asks.
BDD symbolicInitialStates(VariableManager &manager, unsigned firstStatement);

// One image of the symbolic-PC engines: reached OR its successors under the
// relation, given as `steps`: the relation alone, or one part per thread
// without the other threads' frame. Every global change the relation makes
// from a reached state, with thread 0's own variables kept, is added to
// interference (pairs that change no global are left out: applied to a
// state they give that state); with withInterference those changes are
// also applied to every reached state. frontier holds at least the states
// reached since the image before (whose successors and changes that image
// already added); only its states are stepped with the relation.
BDD symbolicImage(VariableManager &manager, const BDD &reached, const BDD &frontier, const std::vector<BDD> &steps,
                  BDD &interference, bool withInterference);

// The successors of frontier under `steps` alone (not united with anything),
// adding the global changes to interference as symbolicImage does. A
// frontier far smaller than the reached set keeps the image small.
BDD symbolicSuccessors(VariableManager &manager, const BDD &frontier, const std::vector<BDD> &steps, BDD &interference);

} // namespace Concurrent
} // namespace Bdd

#endif
