// One thread of one slot of a compact counter state takes one step. The
// successor starts as a copy of the source in which the moving thread has its
// own slot (the slot itself when it held one thread); the statement then acts
// on that slot's copy, and the successor is normalised. Slots that a
// persistent-set group drops are named by their positions in the source and
// terminated in the copy before any slot moves, so no position ever names a
// slot of the re-sorted successor.

#include "bdd/counter/CompactCounterForwardVisitor.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/Renaming.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

CompactCounterForwardVisitor::CompactCounterForwardVisitor(const State::Ptr &source, int position,
                                                           const std::list<int> &dropped)
    : source(source), position(static_cast<unsigned>(position)), slot(&source->slots[static_cast<unsigned>(position)]),
      manager(source->manager()), dropped(dropped) {}

CompactCounterForwardVisitor::~CompactCounterForwardVisitor() = default;

void CompactCounterForwardVisitor::run() { slot->pc->accept(*this); }

BDD CompactCounterForwardVisitor::swap(unsigned copy, const BDD &f) const {
  return manager.swapWithFirstThread(copy, f);
}

std::pair<CompactCounterForwardVisitor::State::Ptr, unsigned> CompactCounterForwardVisitor::makeSuccessor(Node *pc) {
  auto successor = std::make_shared<State>(*source);
  successor->thread = static_cast<int32_t>(position);
  successor->predecessor = source;
  successor->merged.clear();
  for (int drop : dropped)
    successor->slots[static_cast<unsigned>(drop)].pc = nullptr;
  State::Slot &moving = successor->slots[position];
  if (moving.count == 1) {
    moving.pc = pc;
    moving.last = true;
    return {successor, position};
  }
  --moving.count;
  unsigned h = successor->insertSlot(pc);
  unsigned l = position >= h ? position + 1 : position;
  successor->data &= manager.swapThreads(l, h, successor->data);
  return {successor, h};
}

void CompactCounterForwardVisitor::admit(const State::Ptr &successor) {
  if (successor->data.isZero())
    return;
  successor->normalize();
  successors.push_back(successor);
}

void CompactCounterForwardVisitor::addMoved(Node *pc) { admit(makeSuccessor(pc).first); }

void CompactCounterForwardVisitor::visit(T::ASTAssert &node) {
  auto made = makeSuccessor(node.next());
  if (!(made.first->data & !swap(made.second, node.condition)).isZero())
    error = true;
  admit(made.first);
}

void CompactCounterForwardVisitor::visit(T::ASTAssign &node) {
  auto made = makeSuccessor(node.next());
  BDD image = made.first->data.andExist(swap(made.second, node.relation), swap(made.second, node.assignedCube));
  made.first->data = renameNextToCurrent(manager, image);
  admit(made.first);
}

void CompactCounterForwardVisitor::visit(T::ASTAssume &node) {
  auto made = makeSuccessor(node.next());
  made.first->data &= swap(made.second, node.condition);
  admit(made.first);
}

// A thread at a call or a dead statement cannot move.
void CompactCounterForwardVisitor::visit(T::ASTCall &) {}

void CompactCounterForwardVisitor::visit(T::ASTDead &) {}

void CompactCounterForwardVisitor::visit(T::ASTGoto &node) {
  if (node.condition.isNull()) {
    for (Node *target : node.targets)
      if (target != &node)
        addMoved(target);
    return;
  }
  const BDD *branches[2] = {&node.condition, &node.negatedCondition};
  for (std::size_t i = 0; i < 2 && i < node.targets.size(); ++i) {
    auto made = makeSuccessor(node.targets[i]);
    made.first->data &= swap(made.second, *branches[i]);
    admit(made.first);
  }
}

void CompactCounterForwardVisitor::visit(T::ASTReturn &) { addMoved(nullptr); }

void CompactCounterForwardVisitor::visit(T::ASTSkip &node) { addMoved(node.next()); }

void CompactCounterForwardVisitor::visit(T::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

void CompactCounterForwardVisitor::visit(T::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

void CompactCounterForwardVisitor::visit(T::ASTAtomicBegin &node) {
  State::Ptr successor = makeSuccessor(node.next()).first;
  successor->atomic = true;
  admit(successor);
}

void CompactCounterForwardVisitor::visit(T::ASTAtomicEnd &node) {
  State::Ptr successor = makeSuccessor(node.next()).first;
  successor->atomic = false;
  admit(successor);
}

} // namespace Concurrent
} // namespace Bdd
