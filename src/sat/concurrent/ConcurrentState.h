#ifndef VORN_SAT_CONCURRENT_CONCURRENTSTATE_H
#define VORN_SAT_CONCURRENT_CONCURRENTSTATE_H

#include "ir/InternalSymbolTable.h"
#include "sat/Formula.h"
#include "sat/SatSymbolTable.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <vector>

namespace Sat {

class FormulaFactory;
class SatSolver;

namespace Concurrent {

// The threads' next statements in thread order, null for a terminated thread.
typedef std::vector<SatSymbolTable::ASTBase *> LocationVector;

// Orders location vectors element by element; statements by (function
// number, statement number), null first, so that every walk over a map keyed
// by locations is the same in every run.
struct LocationLess {
  bool operator()(const LocationVector &a, const LocationVector &b) const;
};
// Statement order of LocationLess.
struct StatementLess {
  bool operator()(const SatSymbolTable::ASTBase *a, const SatSymbolTable::ASTBase *b) const;
};

// One symbolic state of a program with threads: one location per thread, one
// formula per global (shared by all threads) and per local of each thread's
// current frame, and a guard. Value vectors are shared copy-on-write between
// a state and its copies. A queued state changes only by merging.
class ConcurrentState {
public:
  typedef std::vector<Formula_nodet *> Values;

  struct ThreadState {
    std::shared_ptr<Values> locals;
    SatSymbolTable::ASTBase *pc = nullptr; // null: the thread has terminated
    // The state at the call that entered the current frame; null in the
    // thread's first frame.
    ConcurrentState *caller = nullptr;
    // The thread's number in `caller` (a thread start renumbers the starter).
    int callerThread = -1;
    // Where the thread was started (the key of its environment steps).
    SatSymbolTable::ASTBase *entry = nullptr;
    // Where a thread stood that the partial-order reduction left out of a
    // step's successors (its pc is null there); traces show it waiting there.
    SatSymbolTable::ASTBase *parked = nullptr;

    void assignLocals(const ThreadState &other) { locals = other.locals; }
    void setLocal(size_t index, Formula_nodet *value);
    std::ostream &print(std::ostream &os) const;
  };

  struct MergeRecord {
    Formula_nodet *selector;
    std::shared_ptr<ConcurrentState> state;
  };

  // The blank initial state (no threads, no values); counts one constructed state.
  ConcurrentState();
  // Successor copy: shares all values; `thread`'s pc becomes `pc`.
  ConcurrentState(ConcurrentState *predecessor, int thread, SatSymbolTable::ASTBase *pc);
  // Terminating copy: `thread`'s pc becomes null; thread -2 (an environment
  // step) changes no pc.
  ConcurrentState(ConcurrentState *predecessor, int thread);
  // The same state with its threads renumbered: thread i of the copy is
  // thread order[i] of `state`. A view for coverage tests, not counted.
  ConcurrentState(const ConcurrentState &state, const std::vector<int> &order);
  ConcurrentState(const ConcurrentState &) = delete;
  ConcurrentState &operator=(const ConcurrentState &) = delete;
  virtual ~ConcurrentState();

  size_t globalCount() const { return globals ? globals->size() : 0; }
  Formula_nodet *value(size_t index, int thread) const;
  // Stores a value under the same numbering, unsharing the vector it writes.
  void setValue(size_t index, int thread, Formula_nodet *formula);
  void setGlobal(size_t index, Formula_nodet *formula);
  bool isAlive(size_t index, int thread) const;
  SatSymbolTable::Function *threadFunction(int thread) const;
  SatSymbolTable *program() const;
  std::vector<Internal::InternalSymbolTable::ASTBase *> internalPcs() const;
  LocationVector locations() const;
  unsigned depth() const;
  // Every thread's callers wait at the same call statements, frame by frame:
  // the returns continue alike (the callers' values may differ).
  bool hasSameCallChains(const ConcurrentState &other) const;
  // Same call chains, and every thread left out of a step waits where the
  // other's does: the states can be merged.
  bool canMergeWith(const ConcurrentState &other) const;

  // Absorbs `other` (same locations, `canMergeWith`) behind a fresh selector;
  // caller frames that differ are merged into frames of their own.
  void merge(FormulaFactory &factory, const std::shared_ptr<ConcurrentState> &other);
  // The merged-in state the solver's model selects, or this state.
  ConcurrentState *resolveMerge(const SatSolver &solver);

  static std::ostream &printLocations(std::ostream &os, const LocationVector &locations);
  std::ostream &print(std::ostream &os) const;

  ConcurrentState *prev = nullptr;
  int prevThread = -1; // -1 initial state, -2 environment step
  std::shared_ptr<Values> globals;
  std::vector<ThreadState> threads;
  Formula_nodet *guard = nullptr;
  bool atomic = false;
  std::list<MergeRecord> merged;

private:
  // A caller frame made by merging: only thread `thread`'s entry is set.
  ConcurrentState(const ThreadState &frame, int thread);
  // Points `mine` at a merged copy of its caller frame chain, joined with
  // `theirs`' chain where the two differ.
  void mergeCallers(FormulaFactory &factory, Formula_nodet *selector, ThreadState &mine, const ThreadState &theirs);

  // Caller frames made by merges; states returning into them hold raw
  // pointers, and this state outlives its successors (the history keeps it).
  std::vector<std::shared_ptr<ConcurrentState>> mergedFrames;
};

typedef std::shared_ptr<ConcurrentState> ConcurrentStatePtr;

// Orders records holding states by depth, shallower first.
struct ShallowerFirst {
  template <typename T> bool operator()(const T &a, const T &b) const { return a.state->depth() < b.state->depth(); }
};

} // namespace Concurrent
} // namespace Sat

#endif
