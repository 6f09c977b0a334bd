#ifndef VORN_SAT_SEQUENTIAL_SATSTATE_H
#define VORN_SAT_SEQUENTIAL_SATSTATE_H

#include "sat/Formula.h"
#include "sat/SatSymbolTable.h"
#include "support/PersistentVector.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace Sat {

class FormulaFactory;
class SatSolver;

namespace Sequential {

// One symbolic state of a program without threads: the statement it stands
// before, one formula per variable (globals first, then the locals of the
// statement's function) and a path condition. A state stands for every
// valuation that an assignment of its fresh inputs satisfying the guard
// produces. Formulas belong to the program's factory, which outlives states.
class SatState {
public:
  // Shared between states: a successor that writes one variable copies a
  // few tree nodes, not the whole vector.
  typedef PersistentVector<Formula_nodet *> Variables;

  struct MergeRecord {
    Formula_nodet *selector;
    std::shared_ptr<SatState> state;
  };

  // Blank state: no links, no values, no guard.
  explicit SatState(SatSymbolTable::ASTBase *pc);
  // Successor of `predecessor` at `pc`: shares the values, copies the links,
  // guard and inherited flags; `prev` stays empty unless `linkPredecessor`.
  SatState(SatSymbolTable::ASTBase *pc, const std::shared_ptr<SatState> &predecessor, bool linkPredecessor = true);
  SatState(const SatState &) = delete;
  SatState &operator=(const SatState &) = delete;
  virtual ~SatState();

  // The first state of this state's path edge; null in the entry function's
  // initial path edge. A callee's first state designates itself.
  SatState *getEntry() const { return entryIsSelf ? const_cast<SatState *>(this) : entry.get(); }
  std::shared_ptr<SatState> getEntryPtr(const std::shared_ptr<SatState> &self) const {
    return entryIsSelf ? self : entry;
  }
  void setEntry(const std::shared_ptr<SatState> &state) {
    entryIsSelf = false;
    entry = state;
  }
  void setEntrySelf() {
    entryIsSelf = true;
    entry.reset();
  }
  // Entry states open a path edge (or belong to the initial one).
  bool isEntryState() const { return entryIsSelf || !entry; }

  // Inputs of an arbitrary state made only when first read: a null value
  // stands for the input of that index, shared by every state that descends
  // from the arbitrary state. A wide program's frontier reads few of them.
  typedef std::vector<Formula_nodet *> UnreadInputs;

  // Value `index`, making its input on first read.
  Formula_nodet *valueAt(size_t index, FormulaFactory &factory) const;
  // Value `index`, or null for an input not made yet.
  Formula_nodet *peekValue(size_t index) const;

  // Gives this state a private copy of its values when they are shared.
  void unshareVariables();
  // This state absorbs `other` (same statement, same variable count).
  void merge(FormulaFactory &factory, const std::shared_ptr<SatState> &other);

  SatSymbolTable::ASTBase *pc;
  std::shared_ptr<SatState> prev;
  std::shared_ptr<SatState> caller;
  std::shared_ptr<SatState> copiedFrom;
  uint32_t stackDepth = 0;
  int32_t recursionDepth = 0;
  std::shared_ptr<Variables> variables;
  Formula_nodet *guard = nullptr;
  bool afterNondetSummary = false;
  bool pathEdgeContainsNondetSummary = false;
  bool dontTouchAgain = false;
  bool excludeFromNondet = false;
  std::vector<MergeRecord> merged;
  // Set for states whose values may hold nulls (see UnreadInputs).
  std::shared_ptr<UnreadInputs> unreadInputs;
  // Creation number in the process; printed in place of the address.
  const uint64_t serial = nextSerial();

  // This state itself or a state merged into it.
  bool isMergedFrom(const SatState &other) const;
  // Same entry, same guard node and the same value node for every variable
  // alive at the statement; counts a match as a homomorph discard.
  bool sameAs(const SatState &other) const;
  // Every state reachable through `prev` and merge records, each once, in
  // breadth-first order.
  std::vector<std::shared_ptr<SatState>> ancestors() const;
  // The state's head line and one line per variable; the second form prints
  // fresh inputs by their position in the factory.
  std::ostream &print(std::ostream &os) const;
  std::ostream &print(std::ostream &os, const FormulaFactory &factory) const;

private:
  static uint64_t nextSerial() {
    static uint64_t counter = 0;
    return ++counter;
  }
  std::ostream &printHead(std::ostream &os) const;

  // Non-owning self designation avoids a reference cycle.
  bool entryIsSelf = false;
  std::shared_ptr<SatState> entry;
};

typedef std::shared_ptr<SatState> SatStatePtr;

// `formula` instantiated on `state`: current-state variable i becomes the
// state's value i, next-state variable i `next`'s value i, each fresh input a
// new fresh input. `memo` is shared by formulas that must see the same inputs.
Formula_nodet *substituteState(FormulaFactory &factory, Formula_nodet *formula, FormulaMap &memo, const SatState &state,
                               const SatState *next);

// The state a model of `solver` chose among `state` and the states merged into
// it (newest merge first); `state` itself when no selector holds.
SatStatePtr resolveMerged(const SatStatePtr &state, const SatSolver &solver);

} // namespace Sequential
} // namespace Sat

#endif
