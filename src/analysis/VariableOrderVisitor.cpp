// BDD variable order from the dependency graph of the variables. Depth walks
// drop the edge that closes a cycle; both walks keep their own stacks, and
// the sorts are stable, so equal depths keep unique-number order (for the
// node list) or discovery order (for a dependency list).

#include "analysis/VariableOrderVisitor.h"

#include "support/Messenger.h"

#include <algorithm>
#include <limits>

namespace Internal {

typedef InternalSymbolTable IST;

VariableOrderVisitor::VariableOrderVisitor(IST &program) : program(program) {}

// Nodes are owned by this object and deleted with it; computeOrder also deletes the previous set
// of nodes each time it runs.
VariableOrderVisitor::~VariableOrderVisitor() {
  for (Node *node : nodes)
    delete node;
}

// This does nothing here. computeOrder calls it last, once order is complete, so a derived class
// can act on the finished order.
void VariableOrderVisitor::orderComputed() {}

// The lookup is by unique number. It is only valid while statements are being visited, before
// computeOrder drops the null entries and the positions stop matching the numbers.
VariableOrderVisitor::Node *VariableOrderVisitor::nodeOf(const IST::Symbol *symbol) const {
  if (!symbol)
    return nullptr;
  const int number = symbol->getUniqueNumber();
  if (number < 0 || static_cast<std::size_t>(number) >= nodes.size())
    return nullptr;
  return nodes[static_cast<std::size_t>(number)];
}

// The vector grows when needed so any non-negative unique number fits. A symbol listed twice keeps
// the node made at its first listing.
void VariableOrderVisitor::addFunctionNodes(IST::ASTFunction &function) {
  for (IST::Symbol *symbol : function.symbols) {
    const int number = symbol->getUniqueNumber();
    if (number < 0)
      continue;
    if (static_cast<std::size_t>(number) >= nodes.size())
      nodes.resize(static_cast<std::size_t>(number) + 1, nullptr);
    if (!nodes[number]) {
      nodes[number] = new Node;
      nodes[number]->symbol = symbol;
    }
  }
}

// Each variable read while a target is set becomes a dependency of that target. Reads of the
// target itself and repeated reads are dropped, and with no current target nothing is recorded.
void VariableOrderVisitor::visit(IST::ExprVar &expr) {
  Node *target = nodeOf(currentTarget);
  IST::Symbol *source = expr.symbol->getSymbol();
  Node *dependency = nodeOf(source);
  if (!target || !dependency || dependency == target)
    return;
  if (std::find(target->dependencies.begin(), target->dependencies.end(), dependency) == target->dependencies.end())
    target->dependencies.push_back(dependency);
}

// For each assigned variable, the value, the statement's constrain and the function's enforce
// expression all add dependencies. So x := y with a constrain reading z makes x depend on both y
// and z.
void VariableOrderVisitor::visit(IST::ASTAssign &statement) {
  for (IST::ASTAssign::Assignment &pair : statement.assignments) {
    currentTarget = pair.first->getSymbol();
    pair.second->accept(*this);
    if (statement.constrain)
      statement.constrain->accept(*this);
    if (currentFunction && currentFunction->enforce)
      currentFunction->enforce->accept(*this);
  }
  currentTarget = nullptr;
}

// The first formalCount symbols of the callee are taken as its formals. Formal i depends on
// argument i, and the walk stops at the shortest of the three lengths.
void VariableOrderVisitor::visit(IST::ASTCall &statement) {
  IST::ASTFunction *callee = statement.callee;
  if (!callee)
    return;
  for (int i = 0; i < callee->formalCount; ++i) {
    if (static_cast<std::size_t>(i) >= callee->symbols.size() ||
        static_cast<std::size_t>(i) >= statement.arguments.size())
      break;
    currentTarget = callee->symbols[i];
    statement.arguments[i]->accept(*this);
  }
  currentTarget = nullptr;
}

// Returned value i becomes a dependency of return target i at every call site of the current
// function. Missing or null targets are skipped.
void VariableOrderVisitor::visit(IST::ASTReturn &statement) {
  if (!currentFunction)
    return;
  for (const IST::ASTCall *site : currentFunction->callSites)
    for (std::size_t i = 0; i < statement.values.size(); ++i) {
      if (i >= site->returnTargets.size() || !site->returnTargets[i])
        continue;
      currentTarget = site->returnTargets[i]->getSymbol();
      statement.values[i]->accept(*this);
    }
  currentTarget = nullptr;
}

// The sum is clamped at the largest value instead of wrapping. For example, max-1 plus 5 gives
// max.
static std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return a > max - b ? max : a + b;
}

// depth is 1 plus the sum of the dependencies' depths. Example: if a depends on b and c, b depends
// on c, and c on nothing, then c=1, b=2, a=4.
void VariableOrderVisitor::computeDepth(Node *root) {
  struct Frame {
    Node *node;
    std::size_t next;
    std::uint64_t total;
  };
  std::vector<Frame> frames;
  root->visited = true;
  frames.push_back({root, 0, 1});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    std::vector<Node *> &dependencies = frame.node->dependencies;
    if (frame.next < dependencies.size()) {
      Node *d = dependencies[frame.next];
      if (!d->visited) {
        d->visited = true;
        frames.push_back({d, 0, 1});
      } else if (d->depth != 0) {
        frame.total = saturatingAdd(frame.total, d->depth);
        ++frame.next;
      } else {
        // d lies on the current walk: this edge closes a cycle.
        dependencies.erase(dependencies.begin() + static_cast<std::ptrdiff_t>(frame.next));
      }
      continue;
    }
    Node *done = frame.node;
    done->depth = frame.total;
    frames.pop_back();
    if (!frames.empty()) {
      // The parent adds the finished child's depth and moves past it.
      frames.back().total = saturatingAdd(frames.back().total, done->depth);
      ++frames.back().next;
    }
  }
}

// This is a strict greater-than, so stable_sort orders from deepest to shallowest and keeps ties
// in their existing order.
static bool deeper(const VariableOrderVisitor::Node *a, const VariableOrderVisitor::Node *b) {
  return a->depth > b->depth;
}

void VariableOrderVisitor::appendWithDependencies(Node *root) {
  struct Frame {
    Node *node;
    std::size_t next;
  };
  std::vector<Frame> frames;
  auto enter = [&](Node *node) {
    node->visited = true;
    // Sorting on entry means the deeper dependencies are walked, and so listed, first. The sort
    // permanently reorders the node's dependencies.
    std::stable_sort(node->dependencies.begin(), node->dependencies.end(), deeper);
    frames.push_back({node, 0});
  };
  enter(root);
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.next < frame.node->dependencies.size()) {
      Node *d = frame.node->dependencies[frame.next++];
      if (!d->visited)
        enter(d);
      continue;
    }
    // Post-order: a node is listed only after all its unvisited dependencies have been listed.
    order.push_back(frame.node->symbol);
    frames.pop_back();
  }
}

// Earlier nodes and the previous order are thrown away, so the order can be recomputed after the
// program changes.
void VariableOrderVisitor::computeOrder() {
  for (Node *node : nodes)
    delete node;
  nodes.assign(program.symbols.size(), nullptr);
  order.clear();
  addFunctionNodes(program.globals);
  for (IST::ASTFunction *function : program.functions)
    addFunctionNodes(*function);
  for (IST::ASTFunction *function : program.functions) {
    currentFunction = function;
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
  }
  currentFunction = nullptr;
  // Symbols of no scope in the lists (none in a well-formed program) get no node.
  nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
  for (Node *node : nodes)
    if (!node->visited)
      computeDepth(node);
  // The flags are reset because the listing walk reuses visited to mark nodes already placed in
  // order.
  for (Node *node : nodes)
    node->visited = false;
  // The listing walks start from the deepest nodes, and nodes of equal depth keep their
  // unique-number order.
  std::stable_sort(nodes.begin(), nodes.end(), deeper);
  for (Node *node : nodes)
    if (!node->visited)
      appendWithDependencies(node);
  orderComputed();
}

std::ostream &VariableOrderVisitor::print(std::ostream &os) const {
  os << "Dependencies:\n";
  for (const Node *node : nodes) {
    os << node->symbol->getName() << " depends on {";
    const char *separator = "";
    for (const Node *d : node->dependencies) {
      os << separator << d->symbol->getName();
      separator = ",";
    }
    os << "}, depth=" << node->depth << "\n";
  }
  os << "Variable order:\n";
  const char *separator = "";
  for (const IST::Symbol *symbol : order) {
    os << separator << symbol->getName();
    separator = ",";
  }
  // The trailing newline is written only when at least one variable was listed.
  if (!order.empty())
    os << "\n";
  return os;
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("VariableOrderVisitor");
