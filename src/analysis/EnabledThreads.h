#ifndef VORN_ANALYSIS_ENABLEDTHREADS_H
#define VORN_ANALYSIS_ENABLEDTHREADS_H

#include <cstddef>
#include <vector>

#include "ir/InternalSymbolTable.h"

namespace Internal {
namespace Concurrent {

// Thread indices in increasing order; the partial-order reductions visit it
// front to back, which decides every tie.
typedef std::vector<int> ThreadList;

// The statement each thread executes next, indexed by thread; null for a
// thread that has none (terminated thread, free slot).
typedef std::vector<const InternalSymbolTable::ASTBase *> StatementVector;

// The enabled threads of a state given its per-thread program counters
// (anything testable for null, indexed by thread), its atomic flag and its
// current thread: inside an atomic section the current thread alone when it
// has a statement (else none); otherwise every thread with a statement.
// Each engine's state type calls this with its own fields.
template <typename ProgramCounters>
ThreadList enabledThreads(const ProgramCounters &pcs, bool atomic, std::size_t current) {
  ThreadList enabled;
  if (atomic) {
    if (current < pcs.size() && pcs[current])
      enabled.push_back(static_cast<int>(current));
    return enabled;
  }
  for (std::size_t thread = 0; thread < pcs.size(); ++thread)
    if (pcs[thread])
      enabled.push_back(static_cast<int>(thread));
  return enabled;
}

} // namespace Concurrent
} // namespace Internal

#endif
