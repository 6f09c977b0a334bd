#ifndef VORN_BDD_EXPLICIT_FORWARDTRANSITIONVISITOR_H
#define VORN_BDD_EXPLICIT_FORWARDTRANSITIONVISITOR_H

#include <list>

#include "bdd/explicit/State.h"

namespace Bdd {
namespace Concurrent {

// The control-flow successors of one statement node, whatever the data: the
// nodes a thread can reach by executing it (null where it falls off the end
// of its function). A return adds nothing. Calls and thread statements throw
// "... not supported!" and leave the list as it was.
class ForwardTransitionVisitor : public ASTVisitor {
public:
  ForwardTransitionVisitor();
  ~ForwardTransitionVisitor() override;

  void visit(BddSymbolTable::ASTAssert &node) override;
  void visit(BddSymbolTable::ASTAssign &node) override;
  void visit(BddSymbolTable::ASTAssume &node) override;
  void visit(BddSymbolTable::ASTCall &node) override;
  void visit(BddSymbolTable::ASTDead &node) override;
  void visit(BddSymbolTable::ASTGoto &node) override;
  void visit(BddSymbolTable::ASTReturn &node) override;
  void visit(BddSymbolTable::ASTSkip &node) override;
  void visit(BddSymbolTable::ASTThreadStart &node) override;
  void visit(BddSymbolTable::ASTThreadEnd &node) override;
  void visit(BddSymbolTable::ASTAtomicBegin &node) override;
  void visit(BddSymbolTable::ASTAtomicEnd &node) override;

  std::list<Node *> successorNodes;
};

// Lets the node at `thread`'s program counter accept the visitor; nothing
// for a terminated thread.
void visitPc(ForwardTransitionVisitor &visitor, const State &state, unsigned thread);
// The control-flow successors of `thread`'s statement in `state`, in order;
// empty for a terminated thread.
std::list<Node *> successorPcs(const State &state, unsigned thread);

} // namespace Concurrent
} // namespace Bdd

#endif
