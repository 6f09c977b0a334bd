// One step of one thread from one explicit-PC state. Successors with false
// data are dropped; variables that no thread still needs (dead globals at
// every program counter, the stepped thread's dead locals) are abstracted
// from the successors' data. Thread 0's assignments and assumptions also
// report their global effect, which the hybrid engine collects as its
// oracle of interference.

#include "bdd/explicit/ForwardVisitor.h"

#include "bdd/explicit/Renaming.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

ForwardVisitor::ForwardVisitor(const StatePtr &state, int thread)
    : state(state), thread(thread), manager(state->manager()) {}

ForwardVisitor::~ForwardVisitor() = default;

// Statement BDDs are built over thread 0's variables, so each one is moved onto the stepped
// thread's copies before use.
BDD ForwardVisitor::swap(const BDD &f) const { return manager.swapWithFirstThread(thread, f); }

void ForwardVisitor::run() {
  // The thread's program counter must be non-null, because node is dereferenced unconditionally.
  Node *node = state->pcs[static_cast<std::size_t>(thread)];
  // Both start false: visits overwrite them or, for a conditional goto, accumulate into
  // enabledData.
  contribution = manager.bddManager->zero();
  enabledData = manager.bddManager->zero();
  node->accept(*this);
  // Without a kept successor the step reports no interference, and a contribution of true is
  // replaced by the statement's unchanged relation.
  if (successors.empty())
    contribution = manager.bddManager->zero();
  if (contribution == manager.bddManager->one())
    contribution = manager.unchangedRelationOf(*node->internal());
}

// Copies the program counters, data and atomic flag unchanged and records the stepping thread and
// predecessor, so no variable is abstracted here.
StatePtr ForwardVisitor::makeControlSuccessor(Node *pc) {
  auto successor = std::make_shared<State>();
  successor->thread = thread;
  successor->atomic = state->atomic;
  successor->pcs = state->pcs;
  successor->pcs[static_cast<std::size_t>(thread)] = pc;
  successor->data = state->data;
  successor->predecessor = state;
  return successor;
}

StatePtr ForwardVisitor::makeSuccessor(Node *pc, const BDD &data) {
  StatePtr successor = makeControlSuccessor(pc);
  BddSymbolTable::NodeSet occupied;
  successor->pcSet(occupied);
  // Quantifies away variables dead at every occupied program counter, plus the stepped thread's
  // locals dead at its new node; a null pc (after a return) skips the locals part.
  BDD cube = state->symbolTable().commonVariablesCube(occupied);
  if (pc)
    cube = cube & swap(pc->deadInCube);
  successor->data = data.exist(cube);
  return successor;
}

void ForwardVisitor::keep(const StatePtr &successor) {
  // Successors with false data are dropped.
  if (successor->data != manager.bddManager->zero())
    successors.push_back(successor);
}

void ForwardVisitor::visit(BddSymbolTable::ASTAssert &node) {
  // Any valuation that violates the condition marks the state as an error, yet the step still
  // continues with unchanged data.
  if ((state->data & !swap(node.condition)) != manager.bddManager->zero())
    errorState = state;
  keep(makeSuccessor(node.next(), state->data));
  enabledData = state->data;
}

void ForwardVisitor::visit(BddSymbolTable::ASTAssign &node) {
  const BDD relation = swap(node.relation);
  // Conjoins the data with the relation and quantifies the assigned current variables; the next
  // copies are then renamed back to current.
  BDD image = state->data.andExist(relation, swap(node.assignedCube));
  image = renameNextToCurrent(manager, image);
  if (image == manager.bddManager->zero())
    return;
  keep(makeSuccessor(node.next(), image));
  if (trackEnabled) {
    // The next copies of every global and local.
    const BDD nextCopies = (manager.globalsCube & manager.localsCube).exist(manager.currentCube);
    enabledData = (state->data & relation).exist(nextCopies);
  }
  if (thread == 0)
    contribution = state->data.andExist(node.transition, manager.localsCube);
}

void ForwardVisitor::visit(BddSymbolTable::ASTAssume &node) {
  BDD restricted = state->data & swap(node.condition);
  if (restricted == manager.bddManager->zero())
    return;
  keep(makeSuccessor(node.next(), restricted));
  enabledData = restricted;
  if (thread == 0)
    contribution = state->data.andExist(node.transition, manager.localsCube);
}

// A thread at a call or a dead statement cannot move.
void ForwardVisitor::visit(BddSymbolTable::ASTCall &) {}

void ForwardVisitor::visit(BddSymbolTable::ASTDead &) {}

void ForwardVisitor::visit(BddSymbolTable::ASTGoto &node) {
  // targets[0] is taken under the condition and targets[1] under its negation; only these two
  // targets are considered.
  if (node.condition.isNull() == false) {
    const BDD branches[2] = {swap(node.condition), swap(node.negatedCondition)};
    for (std::size_t i = 0; i < 2 && i < node.targets.size(); ++i) {
      BDD restricted = state->data & branches[i];
      if (restricted == manager.bddManager->zero())
        continue;
      keep(makeSuccessor(node.targets[i], restricted));
      enabledData = enabledData | restricted;
    }
    return;
  }
  // Self-targets are skipped, and the data passes through unchanged.
  for (Node *target : node.targets) {
    if (target == &node)
      continue;
    keep(makeControlSuccessor(target));
    enabledData = state->data;
  }
}

void ForwardVisitor::visit(BddSymbolTable::ASTReturn &) {
  // A null program counter marks the thread as terminated.
  keep(makeControlSuccessor(nullptr));
  enabledData = state->data;
}

void ForwardVisitor::visit(BddSymbolTable::ASTSkip &node) {
  keep(makeControlSuccessor(node.next()));
  enabledData = state->data;
}

void ForwardVisitor::visit(BddSymbolTable::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

void ForwardVisitor::visit(BddSymbolTable::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

void ForwardVisitor::visit(BddSymbolTable::ASTAtomicBegin &node) {
  StatePtr successor = makeControlSuccessor(node.next());
  // The flag travels with the successor until an atomic_end clears it.
  successor->atomic = true;
  keep(successor);
  enabledData = state->data;
}

void ForwardVisitor::visit(BddSymbolTable::ASTAtomicEnd &node) {
  StatePtr successor = makeControlSuccessor(node.next());
  successor->atomic = false;
  keep(successor);
  enabledData = state->data;
}

bool hasSuccessorEverywhere(const StatePtr &state, int thread) {
  ForwardVisitor visitor(state, thread);
  visitor.trackEnabled = true;
  visitor.run();
  // At a call or dead statement enabledData stays false, so this holds only for false data; for
  // example, assume(x) on data true fails.
  return visitor.enabledData == state->data;
}

} // namespace Concurrent
} // namespace Bdd
