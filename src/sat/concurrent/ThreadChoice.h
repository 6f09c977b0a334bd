#ifndef VORN_SAT_CONCURRENT_THREADCHOICE_H
#define VORN_SAT_CONCURRENT_THREADCHOICE_H

#include "sat/concurrent/ConcurrentState.h"

#include <utility>
#include <vector>

namespace Sat {
namespace Concurrent {

// Threads to execute, and enabled threads to terminate in the successors.
typedef std::pair<std::vector<int>, std::vector<int>> ThreadGroup;

// The enabled threads of a state: inside an atomic section the thread that
// entered it (if it still runs), else every running thread.
std::vector<int> enabledThreads(const ConcurrentState &state);

// Which threads to expand in `state` under the configured partial-order
// reduction, in exploration order.
std::vector<ThreadGroup> threadGroups(const ConcurrentState &state);

} // namespace Concurrent
} // namespace Sat

#endif
