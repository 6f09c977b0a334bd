// Thread choice of the concurrent engine: all enabled threads, one ample
// thread, or the persistent-set groups of the analyses, as --por asks.
#include "sat/concurrent/ThreadChoice.h"

#include "analysis/AmpleSets.h"
#include "analysis/EnabledThreads.h"
#include "analysis/PersistentSets.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

namespace Sat {
namespace Concurrent {

std::vector<int> enabledThreads(const ConcurrentState &state) {
  const size_t current = state.prevThread >= 0 ? static_cast<size_t>(state.prevThread) : state.threads.size();
  return Internal::Concurrent::enabledThreads(state.locations(), state.atomic, current);
}

std::vector<ThreadGroup> threadGroups(const ConcurrentState &state) {
  std::vector<int> enabled = enabledThreads(state);
  const ModelCheckingOptions::PorMode_t mode = ModelCheckingOptions::instance().porMode;
  // The analyses' future access sets of a statement end at its function's
  // return: a thread inside a called function still does what its callers
  // do after the calls, which the sets do not show. No reduction then.
  bool insideCall = false;
  for (const ConcurrentState::ThreadState &thread : state.threads)
    insideCall = insideCall || (thread.pc && thread.caller);
  if (enabled.size() >= 2 && mode != ModelCheckingOptions::POR_NONE && !insideCall) {
    const auto pcs = state.internalPcs();
    if (mode == ModelCheckingOptions::POR_AMPLE || mode == ModelCheckingOptions::POR_AMPLE_PER ||
        mode == ModelCheckingOptions::POR_CAR_AMPLE) {
      // A thread about to enter an atomic section disables all others: it
      // can never be the only one explored.
      std::vector<bool> movable(state.threads.size(), true);
      for (size_t t = 0; t < state.threads.size(); ++t)
        movable[t] = !state.threads[t].pc || state.threads[t].pc->kind != SatSymbolTable::ATOMIC_BEGIN;
      Internal::Concurrent::AmpleSets ample;
      if (ample.compute(pcs, enabled, &movable)) {
        ++ProblemStatistics::instance->invisibleTransitions;
        return {ThreadGroup(enabled, {})};
      }
    }
    if (mode == ModelCheckingOptions::POR_PER || mode == ModelCheckingOptions::POR_AMPLE_PER) {
      Internal::Concurrent::PersistentSets persistent;
      std::vector<ThreadGroup> groups = persistent.compute(pcs, enabled);
      if (groups.size() == 1)
        ++ProblemStatistics::instance->visibleTransitions;
      else
        ++ProblemStatistics::instance->persistentSets;
      return groups;
    }
  }
  return {ThreadGroup(enabled, {})};
}

} // namespace Concurrent
} // namespace Sat
