// Split states and their image: one thread's statement applied to its own
// valuation, then the global effect it induces applied to every other
// thread's valuation. Assignments split their image per value combination
// of the assigned variables, so that each successor stays precise.

#include "bdd/explicit/SplitState.h"

#include "bdd/explicit/Renaming.h"

#include <ostream>
#include <stdexcept>
#include <string>

namespace Bdd {
namespace Concurrent {

int SplitState::splitStateCounter = 0;

// Copies the whole State part of `source`, including its atomic flag, then moves only `thread`.
// Because of this copy an atomic section stays open across later successors until an atomic-end
// statement clears the flag. `predecessor` and `previous` both point back at `source`.
SplitState::SplitState(const SplitStatePtr &source, int thread, Node *pc) : State(*source) {
  this->thread = thread;
  pcs[static_cast<std::size_t>(thread)] = pc;
  predecessor = source;
  previous = source;
  // `State(*source)` copies only the base part, so the per-thread valuations have to be copied
  // here. The visitor then overwrites the moving thread's entry.
  threadValuations = source->threadValuations;
  id = splitStateCounter++;
}

SplitState::~SplitState() = default;

// Expects `other` to have at least as many thread valuations as this state. The loop ORs each one
// even after `changed` is already true, so every valuation is grown.
bool SplitState::merge(const SplitState &other) {
  bool changed = false;
  BDD grown = data | other.data;
  changed = grown != data;
  data = grown;
  for (std::size_t i = 0; i < threadValuations.size(); ++i) {
    BDD valuation = threadValuations[i] | other.threadValuations[i];
    changed = changed || valuation != threadValuations[i];
    threadValuations[i] = valuation;
  }
  return changed;
}

// The loop stops as soon as a second valuation differs. Equal valuations give true; exactly one
// differing index gives true. Globals and control parts are not compared here.
bool SplitState::mergeable(const SplitState &other) const {
  unsigned differing = 0;
  for (std::size_t i = 0; i < threadValuations.size(); ++i)
    if (threadValuations[i] != other.threadValuations[i] && ++differing > 1)
      return false;
  return true;
}

// Tests implication with `leq`, first on the globals and then on each thread valuation. Control
// parts are not checked here, so the caller must only pair states with equal control parts.
bool SplitState::covers(const SplitState &other) const {
  if (!other.data.leq(data))
    return false;
  for (std::size_t i = 0; i < threadValuations.size(); ++i)
    if (!other.threadValuations[i].leq(threadValuations[i]))
      return false;
  return true;
}

std::ostream &SplitState::print(std::ostream &os, bool withPrevious) const {
  os << "[SPLIT_STATE] ("
     << "id=" << id << ", ";
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    if (i)
      os << ":";
    printPc(pcs[i], os);
  }
  os << ")"
     << "\n"
     << "globals:\n";
  BddSymbolTable &table = symbolTable();
  Internal::InternalSymbolTable *program = table.symbolTable;
  std::vector<Internal::InternalSymbolTable::Symbol *> globals(program->globals.symbols.begin(),
                                                               program->globals.symbols.end());
  table.printValuation(os, data, globals, std::vector<const Node *>());
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    os << "Thread " << i << ": pc=";
    printPc(pcs[i], os) << "\n";
    // Every thread's valuation is printed over the variables of a single function, because all
    // threads share one copy of the locals.
    table.printValuation(os, threadValuations[i], firstPc()->function->internal->getVariables(),
                         std::vector<const Node *>());
  }
  if (withPrevious && previous) {
    os << "\n*** Previous State **\n";
    previous->print(os, false);
    os << "\n*********************\n";
  }
  return os;
}

StatePtr SplitState::toState() const {
  HybridVariableManager &m = manager();
  // For example, 3 threads against a manager with 2 copies of the locals throws, since thread 2
  // would have no copy to move onto.
  if (m.threadCount() < pcs.size())
    throw std::runtime_error("split state of " + std::to_string(pcs.size()) +
                             " threads cannot be converted: the variable manager has " +
                             std::to_string(m.threadCount()) + " copies of the thread-local variables");
  BDD combined = data;
  for (std::size_t i = 0; i < threadValuations.size(); ++i)
    combined &= m.swapThreadLocals(0, static_cast<unsigned>(i), threadValuations[i]);
  auto converted = std::make_shared<State>(pcs, combined, StatePtr(), -1);
  // The holder is part of the control part: dropping it would let the
  // state meet non-atomic ones in a set.
  converted->atomic = atomic;
  if (atomic)
    converted->thread = thread;
  return converted;
}

// The valuations are already over the globals and copy 0 of the locals. They are therefore added
// as they are, with none of the projection that `State::collectThreadStates` does.
void SplitState::collectThreadStates(ThreadStateSet &out) const {
  for (std::size_t i = 0; i < pcs.size(); ++i)
    out.add(pcs[i], threadValuations[i]);
}

SplitForwardVisitor::SplitForwardVisitor(const SplitStatePtr &state, int thread)
    : state(state), thread(thread), manager(state->manager()) {}

SplitForwardVisitor::~SplitForwardVisitor() = default;

void SplitForwardVisitor::run() {
  // Reset before the dispatch: visits that set `globalRelation` overwrite it, and the rest leave
  // it at zero.
  globalRelation = manager.bddManager->zero();
  state->pcs[static_cast<std::size_t>(thread)]->accept(*this);
}

SplitStatePtr SplitForwardVisitor::successor(Node *pc) { return std::make_shared<SplitState>(state, thread, pc); }

// Drops a successor whose moving thread has an empty valuation, meaning the statement cannot run
// from this state.
void SplitForwardVisitor::keep(const SplitStatePtr &u) {
  if (!u->threadValuations[static_cast<std::size_t>(thread)].isZero())
    successorStates.push_back(u);
}

// The new globals are the moving thread's valuation with `allThreadsCube` quantified out. Each
// other thread's valuation is passed through `relation` over the current globals, renamed back to
// current variables, and cut down to the new globals. The moving thread is skipped because its
// image was already computed.
void SplitForwardVisitor::propagate(const SplitStatePtr &u, const BDD &relation) {
  const std::size_t t = static_cast<std::size_t>(thread);
  u->data = u->threadValuations[t].exist(manager.allThreadsCube);
  for (std::size_t i = 0; i < u->threadValuations.size(); ++i) {
    if (i == t)
      continue;
    u->threadValuations[i] =
        renameNextToCurrent(manager, u->threadValuations[i].andExist(relation, manager.globalsCurrentCube)) & u->data;
  }
}

// The empty check comes first so that no propagation is computed for an infeasible successor.
void SplitForwardVisitor::propagateAndKeep(const SplitStatePtr &u, const BDD &relation) {
  if (u->threadValuations[static_cast<std::size_t>(thread)].isZero())
    return;
  propagate(u, relation);
  keep(u);
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTAssert &node) {
  // The successor is kept with the valuation unchanged even when the assertion can fail. The
  // violation is only recorded in `error`.
  keep(successor(node.next()));
  if (!(state->threadValuations[static_cast<std::size_t>(thread)] & !node.condition).isZero())
    error = true;
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTAssign &node) {
  const BDD &valuation = state->threadValuations[static_cast<std::size_t>(thread)];
  BDD image = renameNextToCurrent(manager, valuation.andExist(node.relation, node.assignedCube));
  // Relation over the globals induced by this thread's valuation, with locals quantified out.
  // `splitAssign` applies it to every piece it produces.
  globalRelation = valuation.andExist(node.transition, manager.localsCube);
  std::vector<BDD> assigned;
  // One BDD per assigned variable, taken from the manager's pair for copy 0. The same copy holds
  // the thread valuations.
  for (const auto &assignment : node.internal()->asAssign()->assignments)
    assigned.push_back(manager.pairOf(assignment.first, 0).first);
  splitAssign(node.next(), image, assigned);
}

// `variables` is passed by value, so each branch pops its own copy. Example: if the image allows
// x=0 and x=1, both halves recurse. If x is fixed at 1, then `positive == image`, `negative` is
// zero, and the image recurses whole. With k variables this gives at most 2^k successors. The
// shared `globalRelation` is narrowed per piece by the `& u->data` in `propagate`.
void SplitForwardVisitor::splitAssign(Node *next, const BDD &image, std::vector<BDD> variables) {
  if (variables.empty()) {
    SplitStatePtr u = successor(next);
    u->threadValuations[static_cast<std::size_t>(thread)] = image;
    propagateAndKeep(u, globalRelation);
    return;
  }
  const BDD x = variables.back();
  variables.pop_back();
  const BDD positive = image & x;
  const BDD negative = image & !x;
  bool split = false;
  if (!positive.isZero() && positive != image) {
    splitAssign(next, positive, variables);
    split = true;
  }
  if (!negative.isZero() && negative != image) {
    splitAssign(next, negative, variables);
    split = true;
  }
  if (!split)
    splitAssign(next, image, variables);
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTAssume &node) {
  const BDD &valuation = state->threadValuations[static_cast<std::size_t>(thread)];
  SplitStatePtr u = successor(node.next());
  u->threadValuations[static_cast<std::size_t>(thread)] = valuation & node.condition;
  globalRelation = valuation.andExist(node.transition, manager.localsCube);
  propagateAndKeep(u, globalRelation);
}

// No successor at a call or a dead statement.
void SplitForwardVisitor::visit(BddSymbolTable::ASTCall &) {}

void SplitForwardVisitor::visit(BddSymbolTable::ASTDead &) {}

void SplitForwardVisitor::visit(BddSymbolTable::ASTGoto &node) {
  const BDD &valuation = state->threadValuations[static_cast<std::size_t>(thread)];
  // A conditional goto sends `targets[0]` under the condition and `targets[1]` under its negation.
  // Each target has its own global relation, computed inline, and `globalRelation` stays zero.
  if (!node.condition.isNull()) {
    const BDD guards[2] = {node.condition, node.negatedCondition};
    const BDD relations[2] = {node.conditionTransition, node.negatedTransition};
    for (std::size_t i = 0; i < 2 && i < node.targets.size(); ++i) {
      SplitStatePtr u = successor(node.targets[i]);
      u->threadValuations[static_cast<std::size_t>(thread)] = valuation & guards[i];
      propagateAndKeep(u, valuation.andExist(relations[i], manager.localsCube));
    }
    return;
  }
  // An unconditional goto gives each target an unchanged successor. A jump to itself is skipped.
  for (Node *target : node.targets)
    if (target != &node)
      keep(successor(target));
}

// A null program counter marks the thread as terminated.
void SplitForwardVisitor::visit(BddSymbolTable::ASTReturn &) { keep(successor(nullptr)); }

void SplitForwardVisitor::visit(BddSymbolTable::ASTSkip &node) { keep(successor(node.next())); }

void SplitForwardVisitor::visit(BddSymbolTable::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTThreadEnd &) {
  throw std::runtime_error("thread_end not supported!");
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTAtomicBegin &node) {
  SplitStatePtr u = successor(node.next());
  // The constructor has already set `thread` to the mover, so the flag together with `thread`
  // names the holder.
  u->atomic = true;
  keep(u);
}

void SplitForwardVisitor::visit(BddSymbolTable::ASTAtomicEnd &node) {
  SplitStatePtr u = successor(node.next());
  u->atomic = false;
  keep(u);
}

} // namespace Concurrent
} // namespace Bdd
