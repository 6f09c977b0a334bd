// Control-flow successors of statement nodes: where a thread can go from its
// program counter, without looking at the data (an assumption or a guard is
// not evaluated, so both branches of a conditional goto are listed).

#include "bdd/explicit/ForwardTransitionVisitor.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

ForwardTransitionVisitor::ForwardTransitionVisitor() = default;

ForwardTransitionVisitor::~ForwardTransitionVisitor() { successorNodes.clear(); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTAssert &node) { successorNodes.push_back(node.next()); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTAssign &node) { successorNodes.push_back(node.next()); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTAssume &node) { successorNodes.push_back(node.next()); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTCall &) { throw std::runtime_error("call not supported!"); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTDead &node) { successorNodes.push_back(node.next()); }

// Every target, a target equal to the goto itself included.
void ForwardTransitionVisitor::visit(BddSymbolTable::ASTGoto &node) {
  successorNodes.insert(successorNodes.end(), node.targets.begin(), node.targets.end());
}

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTReturn &) {}

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTSkip &node) { successorNodes.push_back(node.next()); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTThreadEnd &) {
  throw std::runtime_error("thread_end not supported!");
}

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTAtomicBegin &node) { successorNodes.push_back(node.next()); }

void ForwardTransitionVisitor::visit(BddSymbolTable::ASTAtomicEnd &node) { successorNodes.push_back(node.next()); }

void visitPc(ForwardTransitionVisitor &visitor, const State &state, unsigned thread) {
  if (Node *pc = state.pcs.at(thread))
    pc->accept(visitor);
}

std::list<Node *> successorPcs(const State &state, unsigned thread) {
  ForwardTransitionVisitor visitor;
  visitPc(visitor, state, thread);
  return visitor.successorNodes;
}

} // namespace Concurrent
} // namespace Bdd
