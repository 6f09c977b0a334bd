// The layer loop of the compact counter engine. Its thread choice offers a
// slot as an ample candidate only when the slot's thread can move from every
// valuation of the state and does not open an atomic section, as in the
// hybrid engine; slots that a persistent-set group drops are terminated in
// each successor by their positions in the expanded state.

#include "bdd/counter/CompactCounterModelChecker.h"

#include "analysis/EnabledThreads.h"
#include "bdd/HybridVariableManager.h"
#include "bdd/counter/CompactCounterForwardVisitor.h"
#include "bdd/explicit/State.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"

#include <iostream>
#include <stdexcept>

namespace Bdd {
namespace Concurrent {

namespace {

typedef BddSymbolTable::ASTBase Node;

// Whether the thread of the slot has a successor for every valuation.
bool movesEverywhere(const CompactCounterState &state, const CompactCounterState::Slot &slot) {
  HybridVariableManager &manager = state.manager();
  switch (slot.pc->kind) {
  case BddSymbolTable::CALL:
  case BddSymbolTable::DEAD:
  case BddSymbolTable::ATOMIC_BEGIN:
    return false;
  case BddSymbolTable::ASSUME:
    return state.data.leq(
        manager.swapWithFirstThread(slot.index, static_cast<BddSymbolTable::ASTAssume *>(slot.pc)->condition));
  case BddSymbolTable::ASSIGN: {
    auto *assign = static_cast<BddSymbolTable::ASTAssign *>(slot.pc);
    BDD nextCube = assign->assignedCube.permute(manager.currentToNext);
    return state.data.leq(manager.swapWithFirstThread(slot.index, assign->relation.exist(nextCube)));
  }
  case BddSymbolTable::GOTO: {
    auto *jump = static_cast<BddSymbolTable::ASTGoto *>(slot.pc);
    if (!jump->condition.isNull())
      return true;
    for (Node *target : jump->targets)
      if (target && target != jump)
        return true;
    return false;
  }
  default:
    return true;
  }
}

} // namespace

CompactCounterModelChecker::CompactCounterModelChecker(BddSymbolTable *symbolTable)
    : symbolTable(symbolTable), reached(/*replaceOnMerge=*/true), frontier(/*replaceOnMerge=*/true) {}

CompactCounterModelChecker::~CompactCounterModelChecker() = default;

CompactStatePtr CompactCounterModelChecker::initialState(int threads) {
  if (threads < 0)
    throw std::runtime_error("unboundedly many threads not supported!");
  HybridVariableManager &manager = *symbolTable->variableManager;
  // Only copy 0 holds a slot; the free copies stay unconstrained (also with
  // --init-zero) so that a thread placed on one inherits its slot's locals.
  BDD data = manager.initialState().exist(manager.otherThreadsCubeCached(0));
  Node *first = symbolTable->functions.front()->statements.front().get();
  return std::make_shared<CompactCounterState>(static_cast<unsigned>(threads), first, data);
}

bool CompactCounterModelChecker::add(const CompactStatePtr &state) {
  if (!reached.addState(state))
    return false;
  return frontier.addState(state);
}

bool CompactCounterModelChecker::addAll(const CompactStateList &states) {
  bool any = false;
  for (const CompactStatePtr &state : states)
    any = add(state) || any;
  return any;
}

std::list<ThreadGroup> CompactCounterModelChecker::chooseThreads(const CompactStatePtr &state) {
  std::vector<const Node *> pcs;
  for (const auto &slot : state->slots)
    pcs.push_back(slot.pc);
  std::vector<int> enabled = Internal::Concurrent::enabledThreads(
      pcs, state->atomic, state->atomic ? static_cast<std::size_t>(state->holder) : 0);
  if (enabled.size() <= 1 || ModelCheckingOptions::instance().porMode == ModelCheckingOptions::POR_NONE) {
    ThreadGroup group;
    group.toExpand.assign(enabled.begin(), enabled.end());
    return {group};
  }
  std::vector<bool> movable(state->slots.size(), false);
  for (int position : enabled)
    movable[static_cast<std::size_t>(position)] =
        movesEverywhere(*state, state->slots[static_cast<std::size_t>(position)]);
  return chooseCounterThreads(state->statements(), enabled, movable);
}

CompactStateList CompactCounterModelChecker::successors(const CompactStatePtr &state, int position,
                                                        const std::list<int> &dropped) {
  CompactCounterForwardVisitor visitor(state, position, dropped);
  visitor.run();
  error = error || visitor.error;
  return visitor.successors;
}

bool CompactCounterModelChecker::step() {
  CompactCounterQueue oldFrontier(/*replaceOnMerge=*/true);
  oldFrontier.swap(frontier);
  CompactStateList newStates;
  oldFrontier.forEach([&](const CompactStatePtr &state) {
    for (const ThreadGroup &group : chooseThreads(state))
      for (int position : group.toExpand)
        newStates.splice(newStates.end(), successors(state, position, group.toDrop));
  });
  return addAll(newStates);
}

void CompactCounterModelChecker::collectThreadStates(ThreadStateSet &set) const {
  set.clear();
  reached.forEach([&](const CompactStatePtr &state) { state->collectThreadStates(set); });
}

void CompactCounterModelChecker::check() {
  Stopwatch stopwatch;
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  std::cout << "Starting counter abstraction symbolic simulation using BDDs...\n"
            << "(Abstract transitions are constructed on-the-fly).\n";
  int threads = static_cast<int>(options.parallel);
  if (options.unboundedThreads) {
    std::cout << "Using Karp-Miller with dynamic thread creation with ";
    if (threads != 0)
      std::cout << threads;
    else
      std::cout << "infinitely many";
    if (threads == 0)
      threads = -1;
    std::cout << " initial threads.\n";
  } else {
    std::cout << "Using static thread creation with " << threads << " threads.\n";
  }
  add(initialState(threads));
  HybridVariableManager &manager = *symbolTable->variableManager;
  BigInt globalStates(0), newStates(0), threadStateCount(0), newThreadStates(0);
  ThreadStateSet threadStates;
  auto countThreadStates = [&] {
    collectThreadStates(threadStates);
    threadStateCount = BigInt(0);
    for (const ThreadStatePtr &ts : threadStates)
      threadStateCount += manager.countStates(ts->data, manager.variables(4));
  };
  unsigned k = 0;
  bool goOn = true;
  while (true) {
    if (!options.quiet) {
      BigInt previous = threadStateCount;
      if (options.countThreadStates) {
        countThreadStates();
        newThreadStates = threadStateCount;
        newThreadStates -= previous;
      } else {
        newThreadStates = threadStateCount;
      }
    }
    std::cout << "Step " << k << ":";
    if (!options.quiet)
      std::cout << " reached states = " << globalStates << ", new states = " << newStates
                << ", reached thread states = " << threadStateCount << ", new thread states = " << newThreadStates
                << ", ";
    std::cout << "peakNodeCount = " << manager.bddManager->peakNodeCount() << ", reached size = " << reached.size()
              << ", frontier size = " << frontier.size() << ", elapsed time: ";
    stopwatch.print(std::cout) << std::endl;
    if (!goOn)
      break;
    ++k;
    if (options.printQueues) {
      std::cout << "*** FRONTIER ***\n";
      frontier.print(std::cout) << std::endl;
      std::cout << "****************\n";
      std::cout << "*** REACHED ****\n";
      reached.print(std::cout) << std::endl;
      std::cout << "****************\n";
    }
    goOn = step();
  }
  std::cout << "Model diameter = " << k << ", reached global states = " << globalStates << std::endl;
  std::cout << "Elapsed time: ";
  stopwatch.print(std::cout) << "\n";
  ProblemStatistics::instance->diameter = k - 1;
  if (options.quiet || !options.countThreadStates)
    countThreadStates();
  ProblemStatistics::instance->explicitThreadStates = threadStateCount;
  if (options.printThreadStates) {
    std::cout << "Thread States:\n";
    for (const ThreadStatePtr &ts : threadStates)
      ThreadState::print(*ts, std::cout) << std::endl;
  }
  std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd
