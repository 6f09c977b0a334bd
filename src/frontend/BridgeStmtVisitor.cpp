// Walk over the parse tree between two source statements of one thread. The
// walk is breadth-first over (statement, call stack) states, so the first
// arrival at the target is a shortest walk, with ties going to the order in
// which each statement kind lists its moves. A state already expanded with
// the same call stack is not expanded again, and stacks deeper than any
// shortest walk can need are not followed, so every search ends, even
// through loops and recursion. A search is only started after a cheap check
// with call summaries has found the target reachable, so a target that
// cannot be reached is reported at once.
#include "frontend/BridgeStmtVisitor.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include <iostream>
#include <map>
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

namespace {

// One move of a walk: to a statement at the same call depth, into a callee
// (pushing the call), into a started thread's function (empty stack), or out
// of the current function.
struct Move {
  enum Kind_t { NEXT, CALL, THREAD, EXIT } kind;
  NodeStatement *statement; // NEXT, THREAD: the statement reached (THREAD: null for an empty function)
  NodeCall *call;           // CALL
};

// The moves the walk makes from a statement, without call stacks.
class MoveCollector : public StatementVisitor {
public:
  std::vector<Move> moves;

  void visit(NodeAbort &node) override { next(node.next); }
  void visit(NodeAssert &node) override { next(node.next); }
  void visit(NodeAssign &node) override { next(node.next); }
  void visit(NodeAssume &node) override { next(node.next); }
  void visit(NodeCall &node) override {
    if (isAsyncCall(node))
      thread(node);
    else if (node.callee && !node.callee->statements.empty())
      moves.push_back({Move::CALL, nullptr, &node});
    else
      next(node.next);
  }
  void visit(NodeDead &node) override { next(node.next); }
  void visit(NodeFunction &) override {}
  void visit(NodeGoto &node) override {
    for (const GotoTarget &target : node.targets)
      if (target.statement)
        next(target.statement);
  }
  void visit(NodeIf &node) override {
    if (!node.thenStatements.empty())
      next(node.thenStatements.front().get());
    if (!node.elseStatements.empty())
      next(node.elseStatements.front().get());
    next(node.next);
  }
  void visit(NodePrint &node) override { next(node.next); }
  void visit(NodeReturn &) override { next(nullptr); }
  void visit(NodeSkip &node) override { next(node.next); }
  void visit(NodeWhile &node) override {
    if (!node.body.empty())
      next(node.body.front().get());
    next(node.next);
  }
  void visit(NodeStartThread &node) override {
    if (node.gotoNode) {
      if (!node.gotoNode->targets.empty() && node.gotoNode->targets.front().statement)
        next(node.gotoNode->targets.front().statement);
    } else if (node.callNode) {
      thread(*node.callNode);
    }
  }
  void visit(NodeEndThread &node) override { next(node.next); }
  void visit(NodeAtomicBegin &node) override { next(node.next); }
  void visit(NodeAtomicEnd &node) override { next(node.next); }

private:
  void next(NodeStatement *statement) { moves.push_back({statement ? Move::NEXT : Move::EXIT, statement, nullptr}); }
  void thread(NodeCall &call) {
    NodeStatement *entry = nullptr;
    if (call.callee && !call.callee->statements.empty())
      entry = call.callee->statements.front().get();
    moves.push_back({Move::THREAD, entry, nullptr});
  }
};

static std::vector<Move> movesOf(NodeStatement &statement) {
  MoveCollector collector;
  statement.accept(collector);
  return std::move(collector.moves);
}

// Decides in polynomial time whether a walk from (from, stack) can reach
// `to`, so that a hopeless breadth-first search over call stacks is never
// started. Calls are summarised by whether their callee can return; a state
// is a statement and a context: how many frames of the given stack remain,
// or "inside a call made during the walk".
class Reachability {
public:
  Reachability(const ParseProgram *program, NodeStatement *to, const BridgeStmtVisitor::CallStack &stack)
      : program(program), to(to), stack(stack) {}

  bool reaches(NodeStatement *from) {
    queue.clear();
    seen.clear();
    add(from, static_cast<int32_t>(stack.size()));
    while (!queue.empty()) {
      auto [statement, context] = queue.back();
      queue.pop_back();
      if (statement == to)
        return true;
      for (const Move &move : movesOf(*statement)) {
        switch (move.kind) {
        case Move::NEXT:
          add(move.statement, context);
          break;
        case Move::CALL:
          add(move.call->callee->statements.front().get(), insideCall);
          if (canReturn(move.call->callee))
            leave(move.call->next, context);
          break;
        case Move::THREAD:
          leave(move.statement, 0);
          break;
        case Move::EXIT:
          leave(nullptr, context);
          break;
        }
        if (reachedEnd)
          return true;
      }
    }
    return false;
  }

private:
  static constexpr int32_t insideCall = -1;

  void add(NodeStatement *statement, int32_t context) {
    if (statement && seen.emplace(statement, context).second)
      queue.emplace_back(statement, context);
  }

  // Continues at `statement`, or, when there is none, returns through the
  // remaining frames of the given stack.
  void leave(NodeStatement *statement, int32_t context) {
    if (context == insideCall) {
      add(statement, context);
      return;
    }
    while (!statement && context > 0) {
      --context;
      statement = stack[static_cast<size_t>(context)]->next;
    }
    if (statement)
      add(statement, context);
    else if (!to)
      reachedEnd = true;
  }

  // Whether the function's body can run to its end or a return at its own
  // depth (thread starts never come back). Computed for all functions at
  // once, as a least fixpoint over the calls; without the program every
  // callee is taken to return, which only makes the check weaker.
  bool canReturn(NodeFunction *function) {
    if (!program)
      return true;
    if (returns.empty()) {
      for (const auto &entry : program->functions)
        returns[entry.second.get()] = false;
      bool changed = true;
      while (changed) {
        changed = false;
        for (const auto &entry : program->functions) {
          NodeFunction *candidate = entry.second.get();
          if (!returns[candidate] && bodyReturns(*candidate)) {
            returns[candidate] = true;
            changed = true;
          }
        }
      }
    }
    auto known = returns.find(function);
    return known == returns.end() || known->second;
  }

  bool bodyReturns(NodeFunction &function) {
    if (function.statements.empty())
      return true;
    std::vector<NodeStatement *> work{function.statements.front().get()};
    std::set<NodeStatement *> visited(work.begin(), work.end());
    while (!work.empty()) {
      NodeStatement *statement = work.back();
      work.pop_back();
      for (const Move &move : movesOf(*statement)) {
        NodeStatement *following = nullptr;
        if (move.kind == Move::EXIT)
          return true;
        if (move.kind == Move::NEXT) {
          following = move.statement;
        } else if (move.kind == Move::CALL && returns[move.call->callee]) {
          following = move.call->next;
          if (!following)
            return true;
        }
        if (following && visited.insert(following).second)
          work.push_back(following);
      }
    }
    return false;
  }

  const ParseProgram *program;
  NodeStatement *to;
  const BridgeStmtVisitor::CallStack &stack;
  std::vector<std::pair<NodeStatement *, int32_t>> queue;
  std::set<std::pair<NodeStatement *, int32_t>> seen; // membership only
  std::map<NodeFunction *, bool> returns;             // membership only
  bool reachedEnd = false;
};

} // namespace

BridgeStmtVisitor::BridgeStmtVisitor() = default;

BridgeStmtVisitor::~BridgeStmtVisitor() = default;

BridgeStmtVisitor::Path BridgeStmtVisitor::findPath(NodeStatement *from, NodeStatement *to, CallStack &stack) {
  // A shortest walk never nests one function inside itself twice, neither in
  // calls it returns from nor in calls it stays in, so its stack grows by at
  // most two frames per function over the given one.
  const ParseProgram *program = from && from->function ? from->function->program : nullptr;
  size_t functionCount = 1 + (program ? program->functions.size() : 0);
  maxStackDepth = stack.size() + 2 * functionCount;

  queue.clear();
  expanded.clear();
  if (from ? Reachability(program, to, stack).reaches(from) : !to)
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
