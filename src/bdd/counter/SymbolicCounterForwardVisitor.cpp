// One thread of one slot of a symbolic counter state takes one step. The
// slot's count decides the case: 1 moves the slot itself, more splits one
// thread off into a new slot (copy n = the slot count) with the old slot's
// locals. Statement BDDs are built for copy 0 and moved onto
// the moving thread's copy.

#include "bdd/counter/SymbolicCounterForwardVisitor.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/Renaming.h"

#include <stdexcept>

namespace Bdd {
namespace Concurrent {

// The slot pointer is stored as given; moveThread and splitThread read only its index and pc, and
// apply that index to copies of source, so the slot should come from source's own slots.
SymbolicCounterForwardVisitor::SymbolicCounterForwardVisitor(const SymbolicCounterState::Ptr &source,
                                                             const SymbolicCounterState::Slot *slot)
    : source(source), slot(slot) {}

// slots.at throws std::out_of_range when position is past the last slot.
SymbolicCounterForwardVisitor::SymbolicCounterForwardVisitor(const SymbolicCounterState::Ptr &source, unsigned position)
    : source(source), slot(&source->slots.at(position)) {}

SymbolicCounterForwardVisitor::~SymbolicCounterForwardVisitor() = default;

HybridVariableManager &SymbolicCounterForwardVisitor::manager() const { return source->manager(); }

void SymbolicCounterForwardVisitor::run() {
  // contribution is reset before dispatch; none of this class's visit overloads changes it
  // afterwards.
  contribution = manager().bddManager->zero();
  slot->pc->accept(*this);
}

// Every successor starts as a full copy of source, which takes a new id. Setting thread to the
// moving slot's copy and predecessor to source ties the successor to this step. Clearing merged
// keeps the source's merge list out of the successor.
SymbolicCounterState::Ptr SymbolicCounterForwardVisitor::copySource(const BDD &data) {
  auto successor = std::make_shared<SymbolicCounterState>(*source);
  successor->thread = slot->index;
  successor->data = data;
  successor->predecessor = source;
  successor->merged.clear();
  return successor;
}

SymbolicCounterForwardVisitor::Moved SymbolicCounterForwardVisitor::moveThread(Node *target) {
  const unsigned copy = static_cast<unsigned>(slot->index);
  // This keeps only the valuations where the slot holds exactly one thread. If there are none, an
  // empty Moved with a null pointer is returned, and step skips it.
  BDD data = source->data & manager().counterEquals(copy, 1, false);
  if (data.isZero())
    return Moved();
  SymbolicCounterState::Ptr successor = copySource(data);
  // This indexes slots by copy, so it relies on the normalised shape where slot i sits in copy i.
  SymbolicCounterState::Slot &moving = successor->slots[copy];
  moving.pc = target;
  // Marking the slot fresh lets normalize try to merge it into another slot at the same target.
  moving.fresh = true;
  return Moved(successor, copy);
}

SymbolicCounterForwardVisitor::Moved SymbolicCounterForwardVisitor::splitThread(Node *target) {
  HybridVariableManager &variables = manager();
  const unsigned copy = static_cast<unsigned>(slot->index);
  // This is the complement of moveThread's case: the split applies only where the slot's counter
  // is not 1.
  if ((source->data & !variables.counterEquals(copy, 1, false)).isZero())
    return Moved();
  // The new slot takes the first free copy, which is the slot count when copies 0..size-1 are
  // occupied.
  const unsigned fresh = static_cast<unsigned>(source->slots.size());
  if (fresh >= variables.threadCount())
    return Moved(); // every copy holds a slot: no slot can hold two threads
  SymbolicCounterState::Ptr successor = copySource(source->data);
  SymbolicCounterState::Slot added;
  added.pc = target;
  added.index = static_cast<int32_t>(fresh);
  added.fresh = true;
  successor->slots.push_back(added);
  // Example: a slot in copy 0 with count 3, in a state with two slots, gives fresh = 2. Copy 0's
  // counter becomes 2, copy 2 takes copy 0's locals, and copy 2's counter is 1.
  BDD data = variables.counterDecrementImage(successor->data, copy);
  data &= variables.threadsEqualRelation(copy, fresh, false, false);
  successor->data = data & variables.counterEquals(fresh, 1, false);
  return Moved(successor, fresh);
}

void SymbolicCounterForwardVisitor::admit(const SymbolicCounterState::Ptr &successor) {
  // Data emptied by the update, such as an assume that never holds, yields no successor.
  if (successor->data.isZero())
    return;
  // Dropped slots get a null pc before normalize, so sortSlots moves them behind every running
  // slot.
  for (unsigned position : dropped)
    successor->slots.at(position).pc = nullptr;
  successor->normalize();
  successors.push_back(successor);
}

template <class Update>
void SymbolicCounterForwardVisitor::step(Node *target, Update update, int atomic, const BDD *assertion) {
  // The move case runs first, then the split case. Each case builds its own successor and is
  // admitted separately.
  for (int split = 0; split < 2; ++split) {
    Moved moved = split ? splitThread(target) : moveThread(target);
    if (!moved.first)
      continue;
    SymbolicCounterState &successor = *moved.first;
    // update receives the moving thread's copy, not copy 0, so it must move statement BDDs onto
    // that copy itself.
    successor.data = update(successor.data, moved.second);
    // atomic -1 leaves the flag as copied, 1 sets it and 0 clears it.
    if (atomic >= 0)
      successor.atomic = atomic == 1;
    // The check runs on the updated data. A violated assertion sets error, but the successor is
    // still admitted.
    if (assertion && !(successor.data & !manager().swapWithFirstThread(moved.second, *assertion)).isZero())
      error = true;
    admit(moved.first);
  }
}

namespace {

// This is the identity update for statements that leave the data as it is.
struct Unchanged {
  BDD operator()(const BDD &data, unsigned) const { return data; }
};

} // namespace

void SymbolicCounterForwardVisitor::visit(T::ASTAssert &node) { step(node.next(), Unchanged(), -1, &node.condition); }

void SymbolicCounterForwardVisitor::visit(T::ASTAssign &node) {
  HybridVariableManager &variables = manager();
  step(node.next(), [&](const BDD &data, unsigned t) {
    // The relation is applied on the moving copy, the assigned variables of that copy are
    // quantified away, and the next-state variables are renamed back to current ones.
    BDD image = data.andExist(variables.swapWithFirstThread(t, node.relation),
                              variables.swapWithFirstThread(t, node.assignedCube));
    return renameNextToCurrent(variables, image);
  });
}

void SymbolicCounterForwardVisitor::visit(T::ASTAssume &node) {
  HybridVariableManager &variables = manager();
  step(node.next(),
       [&](const BDD &data, unsigned t) { return data & variables.swapWithFirstThread(t, node.condition); });
}

// A thread at a call or a dead statement never moves.
void SymbolicCounterForwardVisitor::visit(T::ASTCall &) {}

void SymbolicCounterForwardVisitor::visit(T::ASTDead &) {}

void SymbolicCounterForwardVisitor::visit(T::ASTGoto &node) {
  // A goto without a condition branches nondeterministically to every target except itself.
  if (node.condition.isNull()) {
    for (Node *target : node.targets)
      if (target != &node)
        step(target, Unchanged());
    return;
  }
  HybridVariableManager &variables = manager();
  // The first target is taken under the condition and the second under its negation. With one
  // target, no successor is built for the negated case.
  step(node.targets.at(0),
       [&](const BDD &data, unsigned t) { return data & variables.swapWithFirstThread(t, node.condition); });
  if (node.targets.size() > 1)
    step(node.targets[1],
         [&](const BDD &data, unsigned t) { return data & variables.swapWithFirstThread(t, node.negatedCondition); });
}

// A null target turns the moving thread's slot into a slot of terminated threads.
void SymbolicCounterForwardVisitor::visit(T::ASTReturn &) { step(nullptr, Unchanged()); }

void SymbolicCounterForwardVisitor::visit(T::ASTSkip &node) { step(node.next(), Unchanged()); }

void SymbolicCounterForwardVisitor::visit(T::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

void SymbolicCounterForwardVisitor::visit(T::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

// Entering an atomic section sets atomic on each successor, and leaving one clears it.
void SymbolicCounterForwardVisitor::visit(T::ASTAtomicBegin &node) { step(node.next(), Unchanged(), 1); }

void SymbolicCounterForwardVisitor::visit(T::ASTAtomicEnd &node) { step(node.next(), Unchanged(), 0); }

} // namespace Concurrent
} // namespace Bdd
