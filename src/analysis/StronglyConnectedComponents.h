#ifndef VORN_ANALYSIS_STRONGLYCONNECTEDCOMPONENTS_H
#define VORN_ANALYSIS_STRONGLYCONNECTEDCOMPONENTS_H

#include <vector>

namespace Internal {

// Tarjan's component search over the vertices 0..n-1, where successors[v]
// lists the successors of v in order. Vertices are started in increasing
// index order. Components come back in completion order (a component before
// every component that reaches it); each lists its vertices in pop order.
// The search keeps its own stack, so long chains cannot overflow the call stack.
std::vector<std::vector<int>> stronglyConnectedComponents(const std::vector<std::vector<int>> &successors);

} // namespace Internal

#endif
