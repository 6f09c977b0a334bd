// One thread of a plain counter state takes one step. Statement BDDs are
// built for thread copy 0 and moved onto the moving thread's copy. The moving
// thread is flagged so that normalisation reports its sorted position: inside
// an atomic section that thread holds the section.

#include "bdd/counter/CounterForwardVisitor.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/Renaming.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

CounterForwardVisitor::CounterForwardVisitor(const CounterState::Ptr &state, const CounterState::Slot *slot)
    : state(state), slot(slot), mover(slot ? slot->first : 0) {}

CounterForwardVisitor::CounterForwardVisitor(const CounterState::Ptr &state, unsigned i)
    : state(state), slot(state->slotOfThread(i)), mover(i) {}

CounterForwardVisitor::~CounterForwardVisitor() = default;

HybridVariableManager &CounterForwardVisitor::manager() const { return state->manager(); }

BDD CounterForwardVisitor::moved(const BDD &f) const { return manager().swapWithFirstThread(mover, f); }

void CounterForwardVisitor::run() { state->threads.at(mover).pc->accept(*this); }

// atomic: -1 keeps the source's status, 0 and 1 set it.
void CounterForwardVisitor::addSuccessor(Node *pc, const BDD &data, int atomic) {
  if (data.isZero())
    return;
  auto successor = std::make_shared<CounterState>();
  successor->thread = static_cast<int>(mover);
  successor->atomic = atomic < 0 ? state->atomic : atomic == 1;
  successor->threads = state->threads;
  successor->threads[mover].pc = pc;
  successor->threads[mover].moved = true;
  for (unsigned i : dropped)
    successor->threads.at(i).pc = nullptr;
  successor->data = data;
  successor->parent = state;
  successor->normalize();
  successors.push_back(successor);
}

void CounterForwardVisitor::visit(T::ASTAssert &node) {
  if (!(state->data & !moved(node.condition)).isZero())
    errorFound = true;
  addSuccessor(node.next(), state->data);
}

void CounterForwardVisitor::visit(T::ASTAssign &node) {
  BDD image = state->data.andExist(moved(node.relation), moved(node.assignedCube));
  addSuccessor(node.next(), renameNextToCurrent(manager(), image));
}

void CounterForwardVisitor::visit(T::ASTAssume &node) {
  addSuccessor(node.next(), state->data & moved(node.condition));
}

// A thread at a call or a dead statement blocks.
void CounterForwardVisitor::visit(T::ASTCall &) {}

void CounterForwardVisitor::visit(T::ASTDead &) {}

void CounterForwardVisitor::visit(T::ASTGoto &node) {
  if (node.condition.isNull()) {
    for (Node *target : node.targets)
      addSuccessor(target, state->data);
    return;
  }
  addSuccessor(node.targets.at(0), state->data & moved(node.condition));
  if (node.targets.size() > 1)
    addSuccessor(node.targets[1], state->data & moved(node.negatedCondition));
}

void CounterForwardVisitor::visit(T::ASTReturn &) { addSuccessor(nullptr, state->data); }

void CounterForwardVisitor::visit(T::ASTSkip &node) { addSuccessor(node.next(), state->data); }

void CounterForwardVisitor::visit(T::ASTThreadStart &) { throw std::runtime_error("thread_start not supported!"); }

void CounterForwardVisitor::visit(T::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

void CounterForwardVisitor::visit(T::ASTAtomicBegin &node) { addSuccessor(node.next(), state->data, 1); }

void CounterForwardVisitor::visit(T::ASTAtomicEnd &node) { addSuccessor(node.next(), state->data, 0); }

} // namespace Concurrent
} // namespace Bdd
