// Tarjan's algorithm with an explicit stack of frames in place of recursion.
// Discovery numbers start at 1 (0 means unvisited); a root pops every vertex
// above it whose discovery number is at least its own.

#include "analysis/StronglyConnectedComponents.h"

#include <cstddef>
#include <utility>

namespace Internal {

std::vector<std::vector<int>> stronglyConnectedComponents(const std::vector<std::vector<int>> &successors) {
  const std::size_t n = successors.size();
  std::vector<unsigned> discovery(n, 0);
  std::vector<unsigned> lowLink(n, 0);
  // This is nonzero while a vertex sits on componentStack, that is, while it belongs to a
  // component not yet emitted.
  std::vector<char> onStack(n, 0);
  std::vector<int> componentStack;
  std::vector<std::vector<int>> components;
  unsigned counter = 0;

  // Each frame stands in for one recursive call. nextSuccessor is the position in the vertex's
  // successor list where its scan resumes once a child finishes.
  struct Frame {
    int vertex;
    std::size_t nextSuccessor;
  };
  std::vector<Frame> frames;

  auto enter = [&](int v) {
    ++counter;
    discovery[v] = lowLink[v] = counter;
    componentStack.push_back(v);
    onStack[v] = 1;
    frames.push_back({v, 0});
  };

  for (std::size_t start = 0; start < n; ++start) {
    if (discovery[start] != 0)
      continue;
    enter(static_cast<int>(start));
    while (!frames.empty()) {
      // The reference is not used after enter, because push_back may move the frames vector; enter
      // is always followed directly by continue.
      Frame &frame = frames.back();
      const int v = frame.vertex;
      const std::vector<int> &succ = successors[v];
      if (frame.nextSuccessor < succ.size()) {
        const int w = succ[frame.nextSuccessor++];
        // Successor indices outside 0..n-1 are skipped without error.
        if (w < 0 || static_cast<std::size_t>(w) >= n)
          continue;
        if (discovery[w] == 0) {
          enter(w);
        } else if (discovery[w] < discovery[v] && onStack[w] && discovery[w] < lowLink[v]) {
          lowLink[v] = discovery[w];
        }
        continue;
      }
      // Example: for the edges 0→1→2→0, the discovery numbers are 1, 2, 3. Vertex 2 sees 0 still
      // on the stack and lowers its lowLink to 1, which spreads back to 1 and then 0. Vertex 0
      // then pops 2, 1, 0 as one component.
      if (lowLink[v] == discovery[v]) {
        std::vector<int> component;
        while (!componentStack.empty() && discovery[componentStack.back()] >= discovery[v]) {
          const int u = componentStack.back();
          componentStack.pop_back();
          onStack[u] = 0;
          component.push_back(u);
        }
        components.push_back(std::move(component));
      }
      frames.pop_back();
      if (!frames.empty()) {
        const int parent = frames.back().vertex;
        // On return to the parent, the child's lowLink is carried up, as the recursive version
        // does after its call.
        if (lowLink[v] < lowLink[parent])
          lowLink[parent] = lowLink[v];
      }
    }
  }
  return components;
}

} // namespace Internal
