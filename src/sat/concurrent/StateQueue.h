#ifndef VORN_SAT_CONCURRENT_STATEQUEUE_H
#define VORN_SAT_CONCURRENT_STATEQUEUE_H

#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/History.h"

#include <deque>
#include <list>
#include <map>

namespace Sat {

class FormulaFactory;

namespace Concurrent {

// The states of one step that survived the reached-state test, in arrival
// order; each is registered in the history when pushed.
class SimpleQueue {
public:
  SimpleQueue(History &history, FormulaFactory &factory) : history(history), factory(factory) {}
  SimpleQueue(const SimpleQueue &) = delete;
  SimpleQueue &operator=(const SimpleQueue &) = delete;
  virtual ~SimpleQueue();

  // Queues u, or merges it into a queued state and answers that state.
  virtual ConcurrentStatePtr push(const ConcurrentStatePtr &u);
  // Puts u in the place of the queued state r (same locations).
  virtual void replace(const ConcurrentStatePtr &r, const ConcurrentStatePtr &u);
  virtual ConcurrentStatePtr findMergeCandidate(const ConcurrentStatePtr &u);
  virtual bool empty() const;
  virtual size_t size() const;
  virtual ConcurrentStatePtr pop();
  // Called once per step, after the last push.
  virtual void endStep();
  // Whether a state queued in this step and not yet in the history covers
  // u with interchangeable threads renumbered.
  virtual bool coversRenumbered(const ConcurrentStatePtr &u);

protected:
  History &history;
  FormulaFactory &factory;

private:
  std::deque<ConcurrentStatePtr> states;
};

// Groups the queued states by location vector and merges a new state into a
// queued one at the same locations; registers the queued states in the
// history at the end of the step.
class MergingQueue : public SimpleQueue {
public:
  MergingQueue(History &history, FormulaFactory &factory) : SimpleQueue(history, factory) {}
  ~MergingQueue() override;

  ConcurrentStatePtr push(const ConcurrentStatePtr &u) override;
  void replace(const ConcurrentStatePtr &r, const ConcurrentStatePtr &u) override;
  ConcurrentStatePtr findMergeCandidate(const ConcurrentStatePtr &u) override;
  bool empty() const override;
  // Distinct location vectors queued.
  size_t size() const override;
  ConcurrentStatePtr pop() override;
  void endStep() override;
  bool coversRenumbered(const ConcurrentStatePtr &u) override;
  virtual bool hasMergeCandidate(const ConcurrentStatePtr &u);

private:
  std::map<LocationVector, std::list<ConcurrentStatePtr>, LocationLess> queued;
  // The states queued in this step by class under renumbering.
  std::map<History::SymmetryKey, History::StateList, History::SymmetryLess> classes;
};

} // namespace Concurrent
} // namespace Sat

#endif
