// One thread of one slot takes one step. Images are computed over the globals
// and the single copy of the thread's locals, then split into a globals part
// and a local part; the split variables of a statement (globals that it ties
// to locals) are case-split first so that the two parts stay exact.

#include "bdd/counter/CounterSplitGlobalsForwardVisitor.h"

#include "bdd/HybridVariableManager.h"
#include "bdd/explicit/Renaming.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <iterator>
#include <stdexcept>

namespace Bdd {
namespace Concurrent {

CounterSplitGlobalsForwardVisitor::CounterSplitGlobalsForwardVisitor(const State::Ptr &state, int position,
                                                                     const BddSymbolTable::VariableSet *outsideDead)
    : state(state), position(position), slot(state->slotAt(static_cast<unsigned>(position))), outsideDead(outsideDead) {
}

CounterSplitGlobalsForwardVisitor::~CounterSplitGlobalsForwardVisitor() = default;

void CounterSplitGlobalsForwardVisitor::run() { slot->pc->accept(*this); }

HybridVariableManager &CounterSplitGlobalsForwardVisitor::manager() const {
  return *slot->pc->function->table->variableManager;
}

BDD CounterSplitGlobalsForwardVisitor::deadCube(Node *pc) const {
  BddSymbolTable &table = *slot->pc->function->table;
  const std::size_t globals = table.variableManager->symbolTable.globals.symbols.size();
  if (!othersKnown) {
    othersKnown = true;
    if (outsideDead) {
      othersDead = *outsideDead;
      othersDead.resize(globals);
      othersAny = true;
    }
    BddSymbolTable::NodeSet occupied;
    state->occupiedPcs(static_cast<unsigned>(position), occupied);
    for (const Node *other : occupied)
      if (other)
        BddSymbolTable::intersectDeadGlobals(other, globals, othersDead, othersAny);
  }
  if (!pc)
    return othersAny ? table.globalsCube(othersDead) : table.variableManager->bddManager->one();
  BddSymbolTable::VariableSet dead = pc->deadGlobals;
  dead.resize(globals);
  if (othersAny)
    dead &= othersDead;
  return table.globalsCube(dead);
}

CounterSplitGlobalsForwardVisitor::State::Ptr CounterSplitGlobalsForwardVisitor::makeControlSuccessor(Node *pc) {
  return std::make_shared<State>(state, static_cast<unsigned>(position), pc, 1);
}

CounterSplitGlobalsForwardVisitor::State::Ptr
CounterSplitGlobalsForwardVisitor::makeSuccessor(Node *pc, const BDD &globals, const BDD &local) {
  return std::make_shared<State>(state, static_cast<unsigned>(position), globals, pc, local, 1);
}

CounterSplitGlobalsForwardVisitor::State::Ptr CounterSplitGlobalsForwardVisitor::makeMovedSuccessor(Node *pc) {
  BDD globals = state->globals.exist(deadCube(pc));
  BDD local = slot->local;
  if (pc)
    local = local.exist(pc->deadInCube);
  return makeSuccessor(pc, globals, local);
}

CounterSplitGlobalsForwardVisitor::State::Ptr CounterSplitGlobalsForwardVisitor::makeImageSuccessor(Node *pc,
                                                                                                    const BDD &image) {
  HybridVariableManager &m = manager();
  BDD globals = image.exist(m.allThreadsCube & deadCube(pc));
  BDD local = pc ? image.exist(m.globalsCube & pc->deadInCube) : image.exist(m.globalsCube);
  return makeSuccessor(pc, globals, local);
}

void CounterSplitGlobalsForwardVisitor::addSuccessor(const State::Ptr &successor) {
  if (!successor->isNonEmpty())
    return;
  if (ModelCheckingOptions::instance().unboundedThreads) {
    if (finishedThreads && !successor->atomic)
      successor->dropFinishedThreads(*finishedThreads);
    successor->accelerate();
  }
  successors.push_back(successor);
}

void CounterSplitGlobalsForwardVisitor::addImage(const BDD &image, Node *pc, const std::vector<BDD> &splitVariables) {
  if (splitVariables.empty()) {
    ++ProblemStatistics::instance->dynamicNonConstraintStatements;
    addSuccessor(makeImageSuccessor(pc, image));
  } else {
    ++ProblemStatistics::instance->dynamicConstraintStatements;
    splitImage(image, pc, splitVariables);
  }
}

void CounterSplitGlobalsForwardVisitor::splitImage(const BDD &image, Node *pc, std::vector<BDD> splitVariables) {
  if (splitVariables.empty()) {
    addSuccessor(makeImageSuccessor(pc, image));
    return;
  }
  BDD variable = splitVariables.back();
  splitVariables.pop_back();
  bool split = false;
  BDD positive = image & variable;
  if (!positive.isZero() && positive != image) {
    splitImage(positive, pc, splitVariables);
    split = true;
  }
  BDD negative = image & !variable;
  if (!negative.isZero() && negative != image) {
    splitImage(negative, pc, splitVariables);
    split = true;
  }
  if (split) {
    ++ProblemStatistics::instance->splitExpansionsPerVariable;
  } else {
    splitImage(image, pc, splitVariables);
    ++ProblemStatistics::instance->splitExpansionsAvoided;
  }
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTAssert &node) {
  if (!(slot->local & state->globals & !node.condition).isZero())
    error = true;
  addSuccessor(makeMovedSuccessor(node.next()));
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTAssign &node) {
  BDD relation = state->globals & node.relation;
  BDD image = (slot->local & state->globals).andExist(relation, node.assignedCube);
  image = renameNextToCurrent(manager(), image);
  addImage(image, node.next(), node.splitVariables);
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTAssume &node) {
  addImage((slot->local & state->globals) & node.condition, node.next(), node.splitVariables);
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTCall &) {}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTDead &) {}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTGoto &node) {
  if (node.condition.isNull()) {
    for (Node *target : node.targets)
      if (target != &node)
        addSuccessor(makeMovedSuccessor(target));
    return;
  }
  BDD data = slot->local & state->globals;
  addImage(data & node.condition, node.targets[0], node.splitVariables);
  addImage(data & node.negatedCondition, node.targets.size() > 1 ? node.targets[1] : nullptr, node.splitVariables);
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTReturn &) { addSuccessor(makeControlSuccessor(nullptr)); }

void CounterSplitGlobalsForwardVisitor::visit(T::ASTSkip &node) { addSuccessor(makeControlSuccessor(node.next())); }

void CounterSplitGlobalsForwardVisitor::visit(T::ASTThreadStart &node) {
  // A start of a function names no statement of the threads' function: the
  // started thread would never run.
  if (!ModelCheckingOptions::instance().unboundedThreads || !node.target)
    throw std::runtime_error("start_thread not supported!");
  // The creator stays the active slot: inside an atomic section it keeps the
  // section, as the started thread has not entered it.
  if (slot->counter == State::OMEGA) {
    // Unboundedly many creators at every valuation of the slot's locals
    // start unboundedly many threads at each of them.
    State::Ptr successor = makeControlSuccessor(node.next());
    successor->addSlot(node.target, slot->local, State::OMEGA);
    addSuccessor(successor);
    return;
  }
  // The started thread copies its creator's locals. A slot's locals stand
  // for each thread's own valuation, so creator and copy are split into one
  // successor per valuation of the locals that both may still read; one
  // successor for the whole slot would let the copy take a valuation its
  // creator never had.
  HybridVariableManager &m = manager();
  BDD shared = m.threadVariables.front().localsCurrentCube.exist(node.target->deadInCube);
  if (Node *next = node.next())
    shared = shared.exist(next->deadInCube);
  std::vector<BDD> valuations{slot->local};
  for (BDD cube = shared; !cube.isConstant(); cube = cube.high()) {
    BDD variable = m.bddManager->var(cube.topVar());
    std::vector<BDD> split;
    for (const BDD &local : valuations)
      for (const BDD &part : {local & variable, local & !variable})
        if (!part.isZero())
          split.push_back(part);
    valuations.swap(split);
  }
  for (const BDD &local : valuations) {
    State::Ptr successor = makeSuccessor(node.next(), state->globals, local);
    successor->addSlot(node.target, local, 1);
    addSuccessor(successor);
  }
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTThreadEnd &) {
  if (!ModelCheckingOptions::instance().unboundedThreads)
    throw std::runtime_error("end_thread not supported!");
  addSuccessor(makeControlSuccessor(nullptr));
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTAtomicBegin &node) {
  State::Ptr successor = makeControlSuccessor(node.next());
  successor->atomic = true;
  addSuccessor(successor);
}

void CounterSplitGlobalsForwardVisitor::visit(T::ASTAtomicEnd &node) {
  State::Ptr successor = makeControlSuccessor(node.next());
  successor->atomic = false;
  addSuccessor(successor);
}

} // namespace Concurrent
} // namespace Bdd
