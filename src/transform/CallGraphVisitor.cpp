// Call graph and its Graphviz output. Recursion is found as the strongly
// connected components of the graph (Tarjan's search): a component of two or
// more functions, or one function that calls itself. The components are
// reported in completion order, so a component comes before those of its
// callers.

#include "transform/CallGraphVisitor.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/DottyVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Index is the function's position in program.functions, so callee sets and sorted components
// follow that order, not addresses, and the output repeats between runs.
bool CallGraphVisitor::NodeIndexLess::operator()(const FunctionNode *a, const FunctionNode *b) const {
  return a->index < b->index;
}

CallGraphVisitor::CallGraphVisitor(IST &program) : program(program) {}

CallGraphVisitor::~CallGraphVisitor() {
  nodes.clear();
  if (stream.is_open())
    stream.close();
}

void CallGraphVisitor::visit(IST::ASTCall &statement) {
  FunctionNode *caller = nodes.at(currentFunction);
  const auto callee = nodes.find(statement.callee);
  if (callee != nodes.end())
    caller->callees.insert(callee->second);
}

void CallGraphVisitor::visitFunction(IST::ASTFunction &function) {
  currentFunction = &function;
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
}

std::ostream &CallGraphVisitor::printNode(std::ostream &os, const FunctionNode &node) {
  os << "Node:\n<" << node.function->getName() << ">\ncalls = {";
  const char *separator = "";
  for (const FunctionNode *callee : node.callees) {
    os << separator << callee->function->getName();
    separator = ", ";
  }
  return os << "}\nrecursion: " << (node.recursive ? 1 : 0) << "\n";
}

// Tarjan's search, with an explicit stack of (node, next callee) frames so
// that deep call chains cannot exhaust the process stack.
static std::vector<std::vector<CallGraphVisitor::FunctionNode *>>
stronglyConnectedComponents(const std::vector<std::unique_ptr<CallGraphVisitor::FunctionNode>> &nodeList) {
  typedef CallGraphVisitor::FunctionNode Node;
  typedef std::set<Node *, CallGraphVisitor::NodeIndexLess>::const_iterator CalleeIterator;
  // index 0 marks an unvisited node, so counter is raised before use and indexes start at 1.
  const std::size_t n = nodeList.size();
  std::vector<int> index(n, 0);
  std::vector<int> lowLink(n, 0);
  std::vector<char> onStack(n, 0);
  std::vector<Node *> stack;
  std::vector<std::vector<Node *>> components;
  int counter = 0;

  for (const auto &root : nodeList) {
    if (index[root->index] != 0)
      continue;
    std::vector<std::pair<Node *, CalleeIterator>> frames;
    auto enter = [&](Node *v) {
      ++counter;
      index[v->index] = lowLink[v->index] = counter;
      stack.push_back(v);
      onStack[v->index] = 1;
      frames.emplace_back(v, v->callees.begin());
    };
    enter(root.get());
    while (!frames.empty()) {
      Node *v = frames.back().first;
      CalleeIterator &next = frames.back().second;
      if (next != v->callees.end()) {
        Node *w = *next;
        // Advanced before enter, whose emplace_back may reallocate frames and leave next dangling.
        ++next;
        // A callee still on the stack may share v's component and lowers its lowLink; one already
        // popped belongs to a finished component.
        if (index[w->index] == 0)
          enter(w);
        else if (index[w->index] < index[v->index] && onStack[w->index])
          lowLink[v->index] = std::min(lowLink[v->index], index[w->index]);
        continue;
      }
      // Example: main (0) calls f (1), f calls g (2), g calls f. Indexes become 1, 2, 3; g's edge
      // sets lowLink[g] = 2, passed up to f, which pops {g, f}; main then pops {main}.
      if (lowLink[v->index] == index[v->index]) {
        std::vector<Node *> component;
        Node *w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w->index] = 0;
          component.push_back(w);
        } while (w != v);
        components.push_back(std::move(component));
      }
      frames.pop_back();
      // Stands in for a recursive call's return: the finished child's lowLink flows into its
      // parent.
      if (!frames.empty()) {
        Node *parent = frames.back().first;
        lowLink[parent->index] = std::min(lowLink[parent->index], lowLink[v->index]);
      }
    }
  }
  return components;
}

// Answers whether any recursion was found, after reporting each recursive component on standard
// output and writing the Graphviz graph.
bool CallGraphVisitor::writeDotty(const std::string &fileName) {
  Dot::openOutput(stream, fileName);
  stream << "digraph G {\n" << Dot::pageLine;

  // Every node exists before any function is visited, so a call to a function later in the list
  // still finds its callee.
  std::vector<std::unique_ptr<FunctionNode>> nodeList;
  for (IST::ASTFunction *function : program.functions) {
    auto node = std::make_unique<FunctionNode>();
    node->function = function;
    node->index = static_cast<int>(nodeList.size());
    nodes[function] = node.get();
    nodeList.push_back(std::move(node));
  }
  for (IST::ASTFunction *function : program.functions)
    visitFunction(*function);

  bool result = false;
  for (std::vector<FunctionNode *> &component : stronglyConnectedComponents(nodeList)) {
    // A lone function is recursive only when it calls itself.
    if (component.size() == 1 && component.front()->callees.count(component.front()) == 0)
      continue;
    std::cout << "found recursion of " << component.size() << " functions\n";
    // Sorting replaces stack pop order with function-list order for the report.
    std::sort(component.begin(), component.end(), NodeIndexLess());
    for (FunctionNode *member : component) {
      member->recursive = true;
      std::cout << "\t" << member->function->getName() << ": #locals: " << member->function->symbols.size() << endLine;
    }
    result = true;
  }

  for (const auto &node : nodeList) {
    const std::string name = node->function->getName();
    const std::string id = Dot::id(name);
    stream << id << " [shape=Mrecord,fontsize=22,";
    if (node->recursive)
      stream << "color=orangered,";
    stream << "label=\"" << Dot::recordText(name) << "\"];\n";
    for (const FunctionNode *callee : node->callees) {
      stream << id << " -> " << Dot::id(callee->function->getName());
      // Both ends recursive, even in different components, colours the edge.
      if (node->recursive && callee->recursive)
        stream << " [color=orangered]";
      stream << ";\n";
    }
  }
  stream << "}\n";
  // nodes points into nodeList, destroyed on return; clearing it leaves no dangling entries.
  nodes.clear();
  Dot::closeOutput(stream, fileName);
  return result;
}

} // namespace Internal
