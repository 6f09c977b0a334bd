// Cartesian partial-order reduction on the concurrent SAT engine. Every
// thread of a work-list state takes one step; then, shallowest first, a
// thread whose next statement touches no global variable (and is
// independent of everything the other threads executed in this frontier)
// runs ahead. A step that enters an atomic
// section, runs inside one or starts a thread ends the run-ahead. Leaves go
// to the work list; states there are registered in the reached-state
// history, so cyclic state spaces end.
#include "sat/concurrent/CartesianPartialOrderReduction.h"

#include "analysis/AmpleSets.h"
#include "sat/concurrent/ForwardReachVisitor.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <deque>
#include <iostream>

namespace Sat {
namespace Concurrent {

namespace {

// Explores the state space breadth-first, expanding each work-list state into a frontier rather
// than single steps. computeFrontier first lets every thread with a pc take one step through
// extendFrontier and executeThread. It then repeatedly picks the shallowest unexecuted front state
// whose next statement is local and disjoint from what the other threads executed, steps that
// thread again, and folds the statement's read and write sets into its thread's entry. Executed
// and infinite front states are dropped, and check queues the remaining leaves not yet in the
// history. An error state raised by the visitor escapes as ErrorStateFoundException up to check.
typedef Internal::InternalSymbolTable IST;

// Null for a thread number out of range or a terminated thread; callers treat null as non-local or
// dependent.
const IST::ASTBase *nextOf(const ConcurrentState &state, int thread) {
  if (thread < 0 || static_cast<size_t>(thread) >= state.threads.size() || !state.threads[thread].pc)
    return nullptr;
  return state.threads[thread].pc->getStmt();
}

bool dependent(const IST::ASTBase *a, const IST::ASTBase *b) {
  // Unknown statements are taken as dependent.
  if (!a || !b)
    return true;
  return Internal::Concurrent::isDependent(*a, *b);
}

// A step that reads and writes no global variable (and no enforce
// condition over globals) commutes with every step of the other threads,
// also with those they take later: only such steps run ahead. A step that
// is independent only of what the others executed so far could hide their
// later conflicting steps between it and the thread's previous one.
bool isLocalStep(const IST::ASTBase &statement, size_t globals) {
  // Any statement kind outside this list is treated as non-local and stops the run-ahead.
  switch (statement.kind) {
  case IST::ASSERT:
  case IST::ASSIGN:
  case IST::ASSUME:
  case IST::DEAD:
  case IST::GOTO:
  case IST::SKIP:
    break;
  default:
    return false;
  }
  // The owning function's enforce condition may mention globals, so anything but the constant true
  // blocks the step.
  const IST::ExprPtr &enforce = statement.owner->enforce;
  if (enforce && enforce->kind != IST::CONST_TRUE)
    return false;
  // Only bits below the global count are tested, each guarded by the bitset's size: with globals =
  // 3 and a read set of size 2, only read bits 0 and 1 are checked.
  for (size_t i = 0; i < globals; ++i)
    if ((i < statement.read.size() && statement.read.test(i)) ||
        (i < statement.write.size() && statement.write.test(i)))
      return false;
  return true;
}

} // namespace

// Takes the statement at the predecessor's pc of the thread that made this state, which is the
// statement that was just executed.
const IST::ASTBase *CartesianPartialOrderReduction::producedBy(const FrontState &front) {
  const ConcurrentState *prev = front.state->prev;
  const int thread = front.state->prevThread;
  if (!prev || thread < 0 || static_cast<size_t>(thread) >= prev->threads.size())
    return nullptr;
  SatSymbolTable::ASTBase *pc = prev->threads[thread].pc;
  return pc ? pc->getStmt() : nullptr;
}

CartesianPartialOrderReduction::CartesianPartialOrderReduction(SatSymbolTable *program)
    : ConcurrentSatModelChecker(program) {}

CartesianPartialOrderReduction::~CartesianPartialOrderReduction() = default;

void CartesianPartialOrderReduction::check() {
  std::cout << "Starting Concurrent Symbolic Simulation with Cartesian Partial Order Reduction\n";
  ConcurrentStatePtr initial = initialState();
  if (!initial)
    return;
  std::deque<ConcurrentStatePtr> work{initial};
  // Registering the initial state first lets a path that returns to it be cut.
  history.addState(initial);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  try {
    while (!work.empty()) {
      ConcurrentStatePtr state = work.front();
      work.pop_front();
      Frontier frontier = computeFrontier(state);
      for (auto &entry : frontier) {
        // An entry left with a single front state is counted as an invisible transition.
        if (entry.second.states.size() == 1)
          ++statistics.invisibleTransitions;
        for (const FrontState &front : entry.second.states) {
          ComparedStates compared;
          if (history.isReached(front.state, compared))
            continue;
          history.addState(front.state);
          work.push_back(front.state);
        }
      }
    }
  } catch (const ErrorStateFoundException &) {
    printCounterExample();
    std::cout << "\nVERIFICATION FAILED\n";
    return;
  }
  std::cout << "\nVERIFICATION SUCCESSFUL\n";
}

bool CartesianPartialOrderReduction::executeThread(Frontier &frontier, const ConcurrentStatePtr &state, int thread) {
  if (!ModelCheckingOptions::instance().quiet) {
    std::cout << "Executing t" << thread << " @ ";
    ConcurrentState::printLocations(std::cout, state->locations()) << "\n";
  }
  // Checked after the progress print; an invalid or terminated thread adds nothing and reports
  // false.
  if (thread < 0 || static_cast<size_t>(thread) >= state->threads.size() || !state->threads[thread].pc)
    return false;
  ForwardReachVisitor visitor(program, solver, state, thread);
  state->threads[thread].pc->accept(visitor);
  // Overwritten on every call, so a step without an error resets errorState to null.
  errorState = visitor.errorState;
  violation = visitor.violation;
  if (errorState)
    throw ErrorStateFoundException();
  bool added = false;
  for (const ConcurrentStatePtr &u : visitor.successors) {
    ComparedStates compared;
    // Dropping successors already in the global history or in this frontier is what ends a thread
    // looping inside one frontier.
    if (history.isReached(u, compared) || frontierStates->isReached(u, compared))
      continue;
    frontierStates->addState(u);
    madeStates.push_back(u);
    FrontState front;
    front.thread = thread;
    front.state = u;
    SatSymbolTable::ASTBase *pc = u->threads.at(thread).pc;
    // Run-ahead stays open only when the thread can still move, is not entering or inside an
    // atomic section, and no thread was started, meaning the thread count is unchanged.
    front.extendable =
        pc && pc->kind != SatSymbolTable::ATOMIC_BEGIN && !u->atomic && u->threads.size() == state->threads.size();
    frontier[thread].states.push_back(front);
    added = true;
  }
  return added;
}

void CartesianPartialOrderReduction::extendFrontier(Frontier &frontier, const ConcurrentStatePtr &state, int thread) {
  // The result is ignored; when nothing was added, frontier[thread] below still creates an empty
  // entry.
  executeThread(frontier, state, thread);
  for (auto &other : frontier) {
    if (other.first == thread)
      continue;
    for (FrontState &x : frontier[thread].states)
      for (FrontState &y : other.second.states)
        if (dependent(producedBy(x), producedBy(y))) {
          x.extendable = false;
          y.extendable = false;
        }
  }
}

CartesianPartialOrderReduction::Frontier CartesianPartialOrderReduction::computeFrontier(const ConcurrentStatePtr &s) {
  // A fresh History per frontier, so loop detection inside a frontier does not carry over to the
  // next.
  frontierStates = std::make_unique<History>(*program->factory);
  Frontier frontier;
  // Inside an atomic section only the thread that holds it, prevThread, may step.
  if (s->atomic) {
    extendFrontier(frontier, s, s->prevThread);
    return frontier;
  }
  for (size_t j = 0; j < s->threads.size(); ++j)
    if (s->threads[j].pc)
      extendFrontier(frontier, s, static_cast<int>(j));
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  for (;;) {
    FrontState *candidate = nullptr;
    unsigned candidateDepth = 0;
    for (auto &entry : frontier) {
      for (FrontState &x : entry.second.states) {
        if (x.executed)
          continue;
        const IST::ASTBase *next = nextOf(*x.state, entry.first);
        if (!next || !isLocalStep(*next, static_cast<size_t>(program->globalCount))) {
          x.extendable = false;
          continue;
        }
        for (auto &other : frontier) {
          // The set test runs only once the other thread has executed something and the statement
          // has a read set.
          if (other.first == entry.first || other.second.reads.size() == 0 || next->read.size() == 0)
            continue;
          if (Internal::Concurrent::setsMeet(other.second.reads, next->write) ||
              Internal::Concurrent::setsMeet(other.second.writes, next->read) ||
              Internal::Concurrent::setsMeet(other.second.writes, next->write)) {
            x.extendable = false;
            break;
          }
        }
        if (!x.extendable)
          continue;
        const unsigned depth = x.state->depth();
        // Strictly smaller depth wins, so ties keep the first found in thread-number order and
        // then list order.
        if (!candidate || depth < candidateDepth) {
          candidate = &x;
          candidateDepth = depth;
        }
      }
    }
    if (!candidate)
      break;
    ++statistics.visibleTransitions;
    const int g = candidate->thread;
    const IST::ASTBase *next = nextOf(*candidate->state, g);
    // Before the step, the candidate's next statement is compared with every other thread's
    // produced statements, clearing the flags of both sides on a dependency.
    for (auto &other : frontier) {
      if (other.first == g)
        continue;
      for (FrontState &y : other.second.states)
        if (dependent(next, producedBy(y))) {
          candidate->extendable = false;
          y.extendable = false;
        }
    }
    const bool added = executeThread(frontier, candidate->state, g);
    // No new successor while still extendable means the thread only came back to known states, so
    // it is marked infinite and later removed.
    candidate->infinite = !added && candidate->extendable;
    candidate->extendable = candidate->extendable && !candidate->infinite;
    FrontierEntry &entry = frontier[g];
    // The first executed statement copies its sets and later ones are united into them; size zero
    // is what marks an empty entry.
    if (const IST::ASTBase *produced = producedBy(*candidate)) {
      if (entry.reads.size() == 0) {
        entry.reads = produced->read;
        entry.writes = produced->write;
      } else {
        Internal::Concurrent::uniteInto(entry.reads, produced->read);
        Internal::Concurrent::uniteInto(entry.writes, produced->write);
      }
    }
    candidate->executed = true;
  }
  for (auto &entry : frontier)
    entry.second.states.remove_if([](const FrontState &x) { return x.executed || x.infinite; });
  return frontier;
}

} // namespace Concurrent
} // namespace Sat
