#ifndef VORN_SAT_SEQUENTIAL_SATHISTORY_H
#define VORN_SAT_SEQUENTIAL_SATHISTORY_H

#include "sat/sequential/SatState.h"

#include <deque>
#include <vector>

namespace Sat {

class FormulaFactory;
struct Formula_nodet;

namespace Sequential {

// A history of symbolic states with SAT-based (not QBF) fixpoint tests along
// one execution path: a path at one statement is at a fixpoint when, for
// every input valuation under which all its states there hold, two of them
// have equal values, so the path cannot go on without repeating a state.
class SatHistory {
public:
  typedef std::vector<SatStatePtr> StateList;

  // The context is the owner's and not read.
  explicit SatHistory(void *context);
  SatHistory(const SatHistory &) = delete;
  SatHistory &operator=(const SatHistory &) = delete;
  virtual ~SatHistory();

  virtual void addState(const SatStatePtr &state);
  const std::deque<SatStatePtr> &getStates() const { return states; }

  // The earlier states of `state`'s path (nearest first) at its statement,
  // with its stack depth and the same call-site statements up the stack.
  static StateList statesOnSameStack(const SatStatePtr &state);
  // Satisfiable exactly when some variable differs between `a` and `b`; FALSE
  // when they share one value vector.
  static Formula_nodet *differenceFormula(FormulaFactory &factory, const SatState &a, const SatState &b);
  // Appends `state` to `path` (unless `path` is empty, which answers false)
  // and answers whether the path cannot go on without repeating a state.
  static bool checkPathFixpoint(StateList &path, const SatStatePtr &state);
  // The same on (call-site state, state) pairs; the call site of a state is
  // the caller of its predecessor.
  static bool checkSummaryPathFixpoint(StateList &path, const SatStatePtr &state);

private:
  std::deque<SatStatePtr> states;
};

} // namespace Sequential
} // namespace Sat

#endif
