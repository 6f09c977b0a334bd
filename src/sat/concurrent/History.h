#ifndef VORN_SAT_CONCURRENT_HISTORY_H
#define VORN_SAT_CONCURRENT_HISTORY_H

#include "sat/concurrent/ConcurrentState.h"

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace Sat {

class FormulaFactory;
class QCnf;

namespace Concurrent {

// Raised by `History::checkVerbose` when a state is new only globally.
class CandidateFoundException : public std::runtime_error {
public:
  CandidateFoundException() : std::runtime_error("Found candidate") {}
};

// For each new state of one step, the stored states it was compared with
// without being covered.
typedef std::map<const ConcurrentState *, std::vector<ConcurrentStatePtr>> ComparedStates;

// Every state the concurrent engine queued, by location vector, with the
// global and thread-local coverage tests (QBF inclusion over the variables
// live at the locations, cheap syntactic tests first).
class History {
public:
  typedef std::list<ConcurrentStatePtr> StateList;
  typedef std::map<LocationVector, StateList, LocationLess> GlobalStates;
  typedef std::map<SatSymbolTable::ASTBase *, StateList, StatementLess> StatementStates;
  // What makes threads interchangeable, per thread in canonical order: where
  // it was started, where it stands, where a reduction parked it and the
  // calls its frames return to.
  typedef std::vector<std::vector<SatSymbolTable::ASTBase *>> SymmetryKey;
  struct SymmetryLess {
    bool operator()(const SymmetryKey &a, const SymmetryKey &b) const;
  };

  explicit History(FormulaFactory &factory);
  History(const History &) = delete;
  History &operator=(const History &) = delete;
  virtual ~History();

  void addState(const ConcurrentStatePtr &state);
  // Whether a stored state at u's locations covers u, or one whose
  // interchangeable threads stand there in another order (u is not stored).
  bool isReached(const ConcurrentStatePtr &u, ComparedStates &compared);
  bool findCovering(const StateList &list, const ConcurrentStatePtr &u, ComparedStates &compared);
  // Every valuation of x is one of y's (x is covered by y).
  bool subsumes(const ConcurrentState &y, const ConcurrentState &x);

  // A state's class under renumbering its interchangeable threads, and its
  // threads in the class's canonical order (equal signatures by their
  // locals' nodes, then by number).
  static SymmetryKey symmetryKey(const ConcurrentState &state, std::vector<int> *order = nullptr);
  // Whether some state of `states` (all of u's class) at other locations
  // than u covers u with the threads paired in canonical order.
  bool findRenumberedCovering(const StateList &states, const ConcurrentState &u);
  // Stores each new thread state of u; true when none was new.
  bool isLocalFixpoint(const ConcurrentStatePtr &u);
  bool isThreadStateReached(StatementStates &states, int thread, const ConcurrentStatePtr &u);
  bool threadSubsumes(const ConcurrentState &y, int thread, const ConcurrentState &x);

  // The value pairs (stored, new) a coverage test compares: live globals and
  // locals, and the live locals of the callers' frames.
  typedef std::vector<std::pair<Formula_nodet *, Formula_nodet *>> Variables;
  bool checkInclusion(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables);
  // The same answer as the QBF, from the vectors of compared values each
  // state can take (SAT tests only); the QBF's stand-in when it is large and
  // the values few.
  bool coversByProjection(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables);
  // A sufficient test without a QBF: the shared inputs taken alike.
  bool coversWithSharedInputs(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables);
  // Compares the pairs of all threads (onlyThread -1) or of one thread: no
  // pair and a true guard cover without a solver.
  bool coversOnSelected(const ConcurrentState &y, const ConcurrentState &x, int onlyThread);
  void buildInclusionQbf(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables, QCnf &query);
  // checkInclusion, but never across differing atomic flags.
  bool checkInclusionWithInputs(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables);

  // After the merging queue merged u into m: records in the QBF cache that
  // the stored states u and m were compared with do not cover them. Both
  // answers are proven: the comparisons found them, and the merged m holds
  // every valuation of the m it was compared as.
  void recordMerge(const ConcurrentStatePtr &u, const ConcurrentStatePtr &m, const ComparedStates &compared);
  void cacheInclusions(const ConcurrentStatePtr &s, const ComparedStates &compared);
  // The QBF of the global test "x is covered by y", built only when no
  // shortcut decides and the states are compatible; else `query` stays as
  // it was.
  void buildComparedInclusionQbf(const ConcurrentState &y, const ConcurrentState &x, QCnf &query);
  void sizeComparedInclusionQbfs(const ConcurrentStatePtr &s, const ComparedStates &compared);

  // Forgets every stored state and zeroes the counters.
  void clear();
  // Both fixpoint tests with a report line. A state new globally but not
  // thread-locally, at statements with live variables, raises
  // CandidateFoundException.
  bool checkVerbose(const ConcurrentStatePtr &u, ComparedStates &compared);
  unsigned getNewGlobalStateCount() const { return newGlobalStateCount; }
  unsigned getNewThreadStateCount() const { return newThreadStateCount; }

  const GlobalStates &getGlobalStates() const { return globalStates; }

  // Graphviz digraph of every stored state (each once) with an edge from its
  // predecessor. Nodes are numbered in the order they are met, so the text
  // does not depend on where states lie in memory.
  void writeDotty(std::ostream &out) const;

  // Whether a stored state `stored` may stand for `candidate` at all.
  static bool isCompatible(const ConcurrentState &stored, const ConcurrentState &candidate);

private:
  // The shortcuts of the global test that answer "covered" before any
  // value is compared.
  static bool isTriviallyCovered(const ConcurrentState &y, const ConcurrentState &x);

  FormulaFactory &factory;
  GlobalStates globalStates;
  // The stored states again, by class under renumbering.
  std::map<SymmetryKey, StateList, SymmetryLess> symmetricStates;
  std::map<int, StatementStates> threadStates;
  unsigned newGlobalStateCount = 0;
  unsigned newThreadStateCount = 0;
};

} // namespace Concurrent
} // namespace Sat

#endif
