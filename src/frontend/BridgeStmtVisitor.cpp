// Walk over the parse tree between two source statements of one thread. The
// walk is breadth-first over (statement, call stack) states, so the first
// arrival at the target is a shortest walk, with ties going to the order in
// which each statement kind lists its moves. A state already expanded with
// the same call stack is not expanded again, and stacks deeper than any
// shortest walk can need are not followed, so a search for a target that
// cannot be reached ends (with an error) even through loops and recursion.
#include "frontend/BridgeStmtVisitor.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include <iostream>
#include <stdexcept>

namespace Internal {
namespace CounterExample {

// A call labelled ASYNC_... starts a thread instead of calling.
static bool isAsyncCall(const NodeCall &call) {
  for (const std::string &label : call.labels)
    if (label.compare(0, 6, "ASYNC_") == 0)
      return true;
  return false;
}

BridgeStmtVisitor::BridgeStmtVisitor() = default;

BridgeStmtVisitor::~BridgeStmtVisitor() = default;

BridgeStmtVisitor::Path BridgeStmtVisitor::findPath(NodeStatement *from, NodeStatement *to, CallStack &stack) {
  // A shortest walk never nests one function inside itself twice, neither in
  // calls it returns from nor in calls it stays in, so its stack grows by at
  // most two frames per function over the given one.
  size_t functionCount = 1;
  if (from && from->function && from->function->program)
    functionCount += from->function->program->functions.size();
  maxStackDepth = stack.size() + 2 * functionCount;

  queue.clear();
  expanded.clear();
  queue.push_back(std::make_shared<State>(State{nullptr, from, 0, stack}));
  while (!queue.empty()) {
    current = queue.front();
    queue.pop_front();
    if (current->statement == to) {
      std::vector<const State *> walk;
      for (const State *state = current.get(); state; state = state->parent.get())
        walk.push_back(state);
      Path path;
      path.reserve(walk.size());
      for (size_t k = walk.size(); k-- > 0;) {
        NodeStatement *statement = walk[k]->statement;
        int32_t mark = k == 0 ? 3 : walk[k - 1]->mark;
        if (dynamic_cast<NodeReturn *>(statement))
          mark = 1;
        path.emplace_back(statement, mark);
      }
      stack = current->callStack;
      current.reset();
      queue.clear();
      return path;
    }
    if (!current->statement)
      continue;
    std::vector<const NodeCall *> key(current->callStack.begin(), current->callStack.end());
    if (!expanded.emplace(current->statement, std::move(key)).second)
      continue;
    current->statement->accept(*this);
  }
  current.reset();

  std::cout << "first ";
  if (from)
    from->dump(std::cout, "");
  std::cout << "\n";
  if (to) {
    std::cout << "last ";
    to->dump(std::cout, "");
    std::cout << "\n";
  }
  throw std::runtime_error("Internal error: stmt not found!");
}

void BridgeStmtVisitor::addSuccessor(NodeStatement *statement, int32_t mark, CallStack callStack) {
  while (!statement && !callStack.empty()) {
    statement = callStack.back()->next;
    callStack.pop_back();
  }
  if (callStack.size() > maxStackDepth)
    return;
  queue.push_back(std::make_shared<State>(State{current, statement, mark, std::move(callStack)}));
}

void BridgeStmtVisitor::addFallThrough(NodeStatement &node) { addSuccessor(node.next, 0, current->callStack); }

void BridgeStmtVisitor::enterCall(NodeCall &call, NodeStatement &node) {
  if (!call.callee || call.callee->statements.empty()) {
    addFallThrough(node);
    return;
  }
  CallStack callStack = current->callStack;
  callStack.push_back(&call);
  addSuccessor(call.callee->statements.front().get(), 0, std::move(callStack));
}

void BridgeStmtVisitor::enterThread(NodeCall &call) {
  NodeStatement *entry = nullptr;
  if (call.callee && !call.callee->statements.empty())
    entry = call.callee->statements.front().get();
  addSuccessor(entry, 0, CallStack());
}

void BridgeStmtVisitor::visit(NodeAbort &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeAssert &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeAssign &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeAssume &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeCall &node) {
  if (isAsyncCall(node))
    enterThread(node);
  else
    enterCall(node, node);
}

void BridgeStmtVisitor::visit(NodeDead &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeFunction &) {}

void BridgeStmtVisitor::visit(NodeGoto &node) {
  for (const GotoTarget &target : node.targets)
    if (target.statement)
      addSuccessor(target.statement, 1, current->callStack);
}

void BridgeStmtVisitor::visit(NodeIf &node) {
  if (!node.thenStatements.empty())
    addSuccessor(node.thenStatements.front().get(), 1, current->callStack);
  if (!node.elseStatements.empty())
    addSuccessor(node.elseStatements.front().get(), 2, current->callStack);
  addSuccessor(node.next, 2, current->callStack);
}

void BridgeStmtVisitor::visit(NodePrint &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeReturn &) { addSuccessor(nullptr, 1, current->callStack); }

void BridgeStmtVisitor::visit(NodeSkip &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeWhile &node) {
  if (!node.body.empty())
    addSuccessor(node.body.front().get(), 1, current->callStack);
  addSuccessor(node.next, 2, current->callStack);
}

void BridgeStmtVisitor::visit(NodeStartThread &node) {
  if (node.gotoNode) {
    if (!node.gotoNode->targets.empty() && node.gotoNode->targets.front().statement)
      addSuccessor(node.gotoNode->targets.front().statement, 0, current->callStack);
  } else if (node.callNode) {
    enterThread(*node.callNode);
  }
}

void BridgeStmtVisitor::visit(NodeEndThread &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeAtomicBegin &node) { addFallThrough(node); }

void BridgeStmtVisitor::visit(NodeAtomicEnd &node) { addFallThrough(node); }

} // namespace CounterExample
} // namespace Internal
