#ifndef VORN_FRONTEND_BRIDGESTMTVISITOR_H
#define VORN_FRONTEND_BRIDGESTMTVISITOR_H

#include "frontend/StatementVisitor.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class NodeCall;
class NodeStatement;

namespace Internal {
namespace CounterExample {

// Breadth-first walk over the parse tree from one statement to another,
// following successors, branches, gotos, calls and returns, as the bridge
// needs to fill in the source statements between two steps of a thread.
class BridgeStmtVisitor : public StatementVisitor {
public:
  using CallStack = std::deque<NodeCall *>; // innermost call last
  // A statement of the walk and the mark of the move that leaves it: 0 plain,
  // 1 branch taken, 2 branch not taken, 3 end of the walk.
  using PathEntry = std::pair<NodeStatement *, int32_t>;
  using Path = std::vector<PathEntry>;

  struct State {
    std::shared_ptr<State> parent; // null for the first state of a walk
    NodeStatement *statement;      // null past the end of the thread's outermost function
    int32_t mark;                  // mark of the move that reached this state
    CallStack callStack;
  };

  BridgeStmtVisitor();
  ~BridgeStmtVisitor() override;

  // The shortest walk from `from` to `to` (null: the end of the outermost
  // function), first arrival in breadth-first order. On success `stack` is
  // replaced by the call stack at the end of the walk. When `to` cannot be
  // reached, prints the dumps of both statements on standard output and
  // throws std::runtime_error "Internal error: stmt not found!". Use a fresh
  // visitor for every call.
  Path findPath(NodeStatement *from, NodeStatement *to, CallStack &stack);

  void visit(NodeAbort &node) override;
  void visit(NodeAssert &node) override;
  void visit(NodeAssign &node) override;
  void visit(NodeAssume &node) override;
  void visit(NodeCall &node) override;
  void visit(NodeDead &node) override;
  void visit(NodeFunction &node) override;
  void visit(NodeGoto &node) override;
  void visit(NodeIf &node) override;
  void visit(NodePrint &node) override;
  void visit(NodeReturn &node) override;
  void visit(NodeSkip &node) override;
  void visit(NodeWhile &node) override;
  void visit(NodeStartThread &node) override;
  void visit(NodeEndThread &node) override;
  void visit(NodeAtomicBegin &node) override;
  void visit(NodeAtomicEnd &node) override;

private:
  // Queues a state at `statement`; a missing statement returns to the caller
  // of the innermost call on the stack.
  void addSuccessor(NodeStatement *statement, int32_t mark, CallStack callStack);
  void addFallThrough(NodeStatement &node);
  // Enters the function `call` names: pushes the call, or falls through when
  // the callee has no statements.
  void enterCall(NodeCall &call, NodeStatement &node);
  // A thread start runs the started function's body with an empty stack.
  void enterThread(NodeCall &call);

  std::shared_ptr<State> current;
  std::deque<std::shared_ptr<State>> queue;
  // Expanded (statement, call stack) pairs; membership tests only.
  std::set<std::pair<const NodeStatement *, std::vector<const NodeCall *>>> expanded;
  // Deeper stacks cannot lie on a shortest walk (see findPath), so states
  // beyond this depth are not queued; this bounds walks through recursion.
  size_t maxStackDepth = 0;
};

} // namespace CounterExample
} // namespace Internal

#endif
