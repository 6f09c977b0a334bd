// Call-graph analysis. Recursion comes from the strongly connected components
// of the call graph; the order from a depth-first count of call-tree sizes in
// which each edge that closes a cycle is dropped from `calls` (callers are
// kept, so the assertion walk still sees every caller). All searches use
// explicit stacks.

#include "analysis/RecursiveFunctionsVisitor.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <limits>

#include "analysis/StronglyConnectedComponents.h"
#include "support/Messenger.h"
#include "support/ProblemStatistics.h"

namespace Internal {

typedef InternalSymbolTable IST;

RecursiveFunctionsVisitor::RecursiveFunctionsVisitor(IST &program) : program(program) {}

RecursiveFunctionsVisitor::~RecursiveFunctionsVisitor() = default;

// Records one call edge in both directions. A call with no callee, or one seen outside the
// statement walk of run, is ignored. Both lists are searched before each push, so repeated calls
// between the same pair add the edge only once.
void RecursiveFunctionsVisitor::visit(IST::ASTCall &statement) {
  IST::ASTFunction *callee = statement.callee;
  if (!callee || !currentFunction)
    return;
  currentFunction->calledFunctions.insert(callee);
  callee->callingFunctions.insert(currentFunction);
  // Only functions in program.functions have nodes, so a callee outside that list still enters the
  // sets but gets no graph edge.
  auto callerNode = nodeOf.find(currentFunction);
  auto calleeNode = nodeOf.find(callee);
  if (callerNode == nodeOf.end() || calleeNode == nodeOf.end())
    return;
  Node *from = callerNode->second;
  Node *to = calleeNode->second;
  if (std::find(from->calls.begin(), from->calls.end(), to) == from->calls.end())
    from->calls.push_back(to);
  if (std::find(to->callers.begin(), to->callers.end(), from) == to->callers.end())
    to->callers.push_back(from);
}

void RecursiveFunctionsVisitor::clearVisited() {
  for (auto &node : nodes)
    node->visited = false;
}

// The graph is rebuilt from scratch on each call. The steps must stay in this order: markRecursion
// reads the complete calls lists, orderFunctions then prunes the edges that close cycles, and
// markAssertionUse needs nodeOf, which is cleared only at the end.
void RecursiveFunctionsVisitor::run() {
  nodes.clear();
  nodeOf.clear();
  for (IST::ASTFunction *function : program.functions) {
    function->assertionUse = false;
    auto node = std::make_unique<Node>();
    node->function = function;
    node->index = static_cast<int>(nodes.size());
    nodeOf[function] = node.get();
    nodes.push_back(std::move(node));
  }
  for (IST::ASTFunction *function : program.functions) {
    currentFunction = function;
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
  }
  currentFunction = nullptr;

  markRecursion();
  // orderFunctions reads visited as "entered by its own search", so the flags must start out
  // false.
  clearVisited();
  orderFunctions();
  markAssertionUse();

  nodeOf.clear();
  nodes.clear();
}

void RecursiveFunctionsVisitor::markRecursion() {
  // Converts the node lists to index lists; the index is a node's position in nodes.
  std::vector<std::vector<int>> successors(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (const Node *callee : nodes[i]->calls)
      successors[i].push_back(callee->index);
  for (const std::vector<int> &component : stronglyConnectedComponents(successors)) {
    // A component of two or more functions is recursive, but a single function is recursive only
    // if it calls itself.
    bool recursive = component.size() >= 2;
    if (!recursive) {
      const Node *node = nodes[component.front()].get();
      recursive = std::find(node->calls.begin(), node->calls.end(), node) != node->calls.end();
    }
    if (!recursive)
      continue;
    // Mark in node-list order, whatever order the component lists them in.
    std::vector<int> members = component;
    std::sort(members.begin(), members.end());
    for (int member : members) {
      nodes[member]->function->inRecursion = true;
      ++ProblemStatistics::instance->recursiveFunctions;
    }
  }
}

// Adds and clamps at the uint32 maximum instead of wrapping, so max-1 plus 5 gives max.
static std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  return a > max - b ? max : a + b;
}

// Iterative depth-first search in which each frame holds the next call to examine and the running
// tree size, which starts at 1 for the function itself. A finished callee adds its count, so a
// function reached along two paths is counted on both. If A calls B and C and B calls C, then C
// gets 1, B gets 2 and A gets 1+2+1=4.
void RecursiveFunctionsVisitor::orderFunctions() {
  struct Frame {
    Node *node;
    std::size_t position;
    std::uint32_t total;
  };
  std::vector<Frame> frames;
  for (auto &root : nodes) {
    if (root->visited)
      continue;
    root->visited = true;
    frames.push_back({root.get(), 0, 1});
    while (!frames.empty()) {
      Frame &frame = frames.back();
      Node *node = frame.node;
      if (frame.position < node->calls.size()) {
        Node *callee = node->calls[frame.position];
        if (!callee->visited) {
          callee->visited = true;
          frames.push_back({callee, 0, 1});
        } else if (callee->count != 0) {
          frame.total = saturatingAdd(frame.total, callee->count);
          ++frame.position;
        } else {
          // The callee is on the current path: this edge closes a cycle.
          node->calls.erase(node->calls.begin() + static_cast<std::ptrdiff_t>(frame.position));
        }
        continue;
      }
      node->count = frame.total;
      frames.pop_back();
      if (!frames.empty()) {
        Frame &parent = frames.back();
        parent.total = saturatingAdd(parent.total, node->count);
        ++parent.position;
      }
    }
  }

  std::vector<IST::ASTFunction *> &functions = program.functions;
  if (functions.empty())
    return;
  // Without a function named main, the entry stays at index 0 and the rotate changes nothing.
  std::size_t entry = 0;
  for (std::size_t i = 0; i < functions.size(); ++i)
    if (functions[i]->getName() == "main") {
      entry = i;
      break;
    }
  // Moves main to the front and keeps the functions before it in their order.
  std::rotate(functions.begin(), functions.begin() + static_cast<std::ptrdiff_t>(entry),
              functions.begin() + static_cast<std::ptrdiff_t>(entry) + 1);
  // stable_sort keeps equal counts in their current order, and nodeOf must still be filled at this
  // point.
  std::stable_sort(functions.begin() + 1, functions.end(),
                   [this](const IST::ASTFunction *a, const IST::ASTFunction *b) {
                     return nodeOf.at(a)->count > nodeOf.at(b)->count;
                   });
}

// Breadth-first walk up the callers lists, starting from each function that contains an assert;
// the holders themselves are marked too. A function with several asserts is queued several times,
// and the visited check absorbs the repeats.
void RecursiveFunctionsVisitor::markAssertionUse() {
  std::vector<Node *> holders;
  for (IST::ASTFunction *function : program.functions)
    for (const IST::ASTBase *statement : function->statements)
      if (statement->kind == IST::ASSERT)
        holders.push_back(nodeOf.at(function));
  // With no assert anywhere, every function keeps the false assertionUse set in run.
  if (holders.empty()) {
    std::cout << "Warning: function with assertions never called!\n";
    return;
  }
  // One walk from all holders marks the union of what separate walks from
  // each holder would mark.
  clearVisited();
  std::deque<Node *> queue(holders.begin(), holders.end());
  while (!queue.empty()) {
    Node *node = queue.front();
    queue.pop_front();
    if (node->visited)
      continue;
    node->visited = true;
    node->function->assertionUse = true;
    for (Node *caller : node->callers)
      if (!caller->visited)
        queue.push_back(caller);
  }
}

std::ostream &RecursiveFunctionsVisitor::dump(std::ostream &os, const Node &node) {
  os << "Node:\n<" << node.function->getName() << ">\ncalls = {";
  const char *separator = "";
  for (const Node *callee : node.calls) {
    os << separator << callee->function->getName();
    separator = ", ";
  }
  return os << "}\nrecursion: " << (node.recursion ? 1 : 0) << "\n";
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("RecursiveFunctionsVisitor");
