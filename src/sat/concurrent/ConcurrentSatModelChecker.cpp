// The concurrent SAT engine's search loop. A step drains the frontier
// (reached test, optional thread-local test, queueing with merging), reports
// the global fixpoint line, then expands every queued state over the chosen
// threads; with assume-guarantee reasoning, threads started in loops act
// as an environment on every expanded state.
#include "sat/concurrent/ConcurrentSatModelChecker.h"

#include "ir/MirskFormatter.h"
#include "sat/FormulaFactory.h"
#include "sat/concurrent/CounterExampleBuilder.h"
#include "sat/concurrent/ForwardReachVisitor.h"
#include "sat/concurrent/StateQueue.h"
#include "sat/concurrent/ThreadChoice.h"
#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/StandardOutput.h"
#include "support/Stopwatch.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>

namespace Sat {
namespace Concurrent {

namespace {

enum LocalFixpointStatus { UNDECIDED = 0, STABLE = 1, STABILIZED = 2, ANOMALY = 3 };

// Standard output goes nowhere while one lives.
class SilencedOutput {
public:
  SilencedOutput() : saved(std::cout.rdbuf(&sink)) {}
  SilencedOutput(const SilencedOutput &) = delete;
  SilencedOutput &operator=(const SilencedOutput &) = delete;
  ~SilencedOutput() { std::cout.rdbuf(saved); }

private:
  class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  NullBuffer sink;
  std::streambuf *saved;
};

} // namespace

ConcurrentSatModelChecker::ConcurrentSatModelChecker(SatSymbolTable *program)
    : program(program), assumeGuarantee(program), history(*program->factory) {}

ConcurrentSatModelChecker::~ConcurrentSatModelChecker() = default;

Formula_nodet *ConcurrentSatModelChecker::instantiate(Formula_nodet *formula, FormulaMap &memo, int thread,
                                                      const ConcurrentStatePtr &state) {
  ForwardReachVisitor visitor(program, solver, state, thread);
  return visitor.translate(formula, memo, *state, nullptr);
}

ConcurrentStatePtr ConcurrentSatModelChecker::initialState() {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  FormulaFactory &factory = *program->factory;
  SatSymbolTable::Function *main = program->functions.empty() ? nullptr : program->functions.front();
  const unsigned copies = options.parallel == 0 ? 1 : options.parallel;
  if (options.parallel != 0)
    std::cout << "Using static thread creation with " << options.parallel << " threads.\n";
  auto state = std::make_shared<ConcurrentState>();
  if (!main || main->statements.empty())
    return nullptr;
  // Uninitialised variables are free inputs unless --init-zero.
  auto initial = [&]() { return options.initZero ? factory.getFalse() : factory.newVariable(); };
  state->globals = std::make_shared<ConcurrentState::Values>();
  for (int32_t i = 0; i < program->globalCount; ++i)
    state->globals->push_back(initial());
  state->guard = factory.getTrue();
  for (unsigned i = 0; i < copies; ++i) {
    ConcurrentState::ThreadState thread;
    thread.pc = main->statements.front();
    thread.entry = thread.pc;
    thread.locals = std::make_shared<ConcurrentState::Values>();
    for (int32_t j = 0; j < main->localCount; ++j)
      thread.locals->push_back(initial());
    state->threads.push_back(thread);
  }
  if (main->enforce && !main->enforce->isTrue())
    for (unsigned i = 0; i < copies; ++i) {
      FormulaMap memo;
      state->guard = factory.mkAnd(state->guard, instantiate(main->enforce, memo, i, state));
    }
  return state;
}

void ConcurrentSatModelChecker::check() {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  std::cout << "Starting concurrent symbolic simulation with QBF/SAT...\n";
  ConcurrentStatePtr initial = initialState();
  if (!initial)
    return;
  std::unique_ptr<SimpleQueue> queue;
  if (options.merge)
    queue = std::make_unique<MergingQueue>(history, *program->factory);
  else
    queue = std::make_unique<SimpleQueue>(history, *program->factory);
  std::ostringstream stepLog, intervals;
  Stopwatch localClock;
  Stopwatch runClock;
  frontier.push_back(initial);
  unsigned step = 0;
  LocalFixpointStatus status = UNDECIDED;
  unsigned stableDepth = 0, first = 0, last = 0;
  for (;;) {
    ComparedStates compared;
    bool localFixpoint = true;
    unsigned newThreadStates = 0;
    while (!frontier.empty() && !errorState) {
      ConcurrentStatePtr u = frontier.front();
      frontier.pop_front();
      const bool reached = history.isReached(u, compared);
      if (options.localFixpoint && !history.isLocalFixpoint(u)) {
        ++newThreadStates;
        localFixpoint = false;
      }
      if (reached)
        continue;
      ConcurrentStatePtr r = queue->findMergeCandidate(u);
      if (!r)
        queue->push(u);
      else if (history.subsumes(*u, *r))
        queue->replace(r, u);
      else if (!history.subsumes(*r, *u))
        queue->push(u);
    }
    queue->endStep();
    std::cout << "Global fixpoint: " << (queue->empty() ? "yes" : "no")
              << ", local fixpoint: " << (localFixpoint ? "yes" : "no") << ", queue size = " << queue->size()
              << ", elapsed time: " << runClock << endLine;
    if (options.localFixpoint) {
      if (status != ANOMALY) {
        if (!localFixpoint) {
          if (status == STABLE || status == STABILIZED) {
            status = ANOMALY;
            localClock.stop();
          }
        } else if (status == UNDECIDED) {
          status = STABLE;
          stableDepth = step;
        } else if (status == STABLE) {
          status = STABILIZED;
          localClock.stop();
        }
      }
      if (localFixpoint) {
        last = step;
        if (first == 0)
          first = step;
      } else {
        if (first != 0)
          intervals << first << "-" << last << "/";
        first = 0;
        last = 0;
      }
    }
    if (queue->empty())
      break;
    stepLog << "step = " << step << ", new global states = " << queue->size()
            << ", new thread states = " << newThreadStates << ", elapsed time: " << runClock << "\n";
    std::cout << "Computing step " << step << endLine;
    while (!queue->empty() && !errorState) {
      current = queue->pop();
      if (!options.quiet) {
        std::cout << "Queue size: " << queue->size() << " @ ";
        ConcurrentState::printLocations(std::cout, current->locations()) << "\n";
      }
      expandState();
    }
    ++step;
    if (errorState)
      break;
  }
  runClock.stop();
  if (options.localFixpoint) {
    std::cout << stepLog.str() << "Thread-local fixpoint: ";
    if (status == STABILIZED) {
      std::cout << "Stabilized at depth " << stableDepth << " @ " << localClock;
    } else if (status == ANOMALY) {
      std::cout << "Anomaly after depth " << stableDepth << " @ " << localClock;
    } else {
      localClock.stop();
      std::cout << "Undecided @ " << localClock;
    }
    std::cout << ", model diameter = " << step << ", stable intervals={" << intervals.str() << "}\n";
  }
  if (errorState && !unboundedEntries.empty() && !confirming)
    confirmViolation();
  std::cout << "Elapsed time: " << runClock << "\n";
  if (errorState) {
    if (!confirming)
      printCounterExample();
    std::cout << "\nVERIFICATION FAILED\n";
  } else {
    std::cout << "\nVERIFICATION SUCCESSFUL\n";
  }
}

void ConcurrentSatModelChecker::expandState() {
  for (const ThreadGroup &group : threadGroups(*current)) {
    bool moved = false;
    for (int thread : group.first) {
      currentThread = thread;
      std::deque<ConcurrentStatePtr> successors = post();
      if (errorState)
        return;
      moved = moved || !successors.empty();
      for (const ConcurrentStatePtr &successor : successors) {
        for (int outside : group.second) {
          ConcurrentState::ThreadState &left = successor->threads.at(outside);
          left.parked = left.pc;
          left.pc = nullptr;
        }
        frontier.push_back(successor);
      }
    }
    // An ample thread that cannot move in this state leaves the choice to
    // the others.
    if (!moved && group.first.size() == 1 && group.second.empty()) {
      for (int thread : enabledThreads(*current)) {
        if (thread == group.first.front())
          continue;
        currentThread = thread;
        std::deque<ConcurrentStatePtr> successors = post();
        if (errorState)
          return;
        frontier.insert(frontier.end(), successors.begin(), successors.end());
      }
    }
  }
  for (SatSymbolTable::ASTBase *entry : unboundedEntries) {
    errorState = assumeGuarantee.applyTransitionsOf(current, entry, solver, frontier, violation);
    if (errorState)
      return;
  }
}

void ConcurrentSatModelChecker::confirmViolation() {
  std::cout << "Confirming the violation with every thread created...\n" << flushForTerminal;
  auto engine = std::make_unique<ConcurrentSatModelChecker>(program);
  engine->confirming = true;
  {
    SilencedOutput silenced;
    engine->check();
  }
  if (engine->errorState) {
    confirmation = std::move(engine);
    return;
  }
  if (engine->boundHit)
    throw std::runtime_error("Thread max is reached, your code probably diverges");
  errorState = nullptr;
}

std::deque<ConcurrentStatePtr> ConcurrentSatModelChecker::post() {
  SatSymbolTable::ASTBase *statement = current->threads.at(currentThread).pc;
  ForwardReachVisitor visitor(program, solver, current, currentThread);
  if (confirming) {
    // Starts past the bound are cut: what remains are real runs.
    if (statement->asThreadStart() && current->threads.size() > ModelCheckingOptions::instance().maxThreads) {
      boundHit = true;
      return {};
    }
  } else if (ModelCheckingOptions::instance().assumeGuarantee) {
    if (SatSymbolTable::ASTThreadStart *start = statement->asThreadStart()) {
      SatSymbolTable::ASTBase *entry =
          start->func ? (start->func->statements.empty() ? nullptr : start->func->statements.front()) : start->label;
      if (!startedThreads.insert(statement).second) {
        if (entry && !unboundedEntries.count(entry)) {
          std::cout << "Thread has been started in a loop, using unbounded thread model...\n";
          unboundedEntries.insert(entry);
          errorState = assumeGuarantee.applyToReached(history, entry, solver, frontier, violation);
          if (errorState)
            return {};
        }
        visitor.createThreads = false;
      }
    }
  }
  statement->accept(visitor);
  if (visitor.errorState) {
    errorState = visitor.errorState;
    violation = visitor.violation;
  }
  return visitor.successors;
}

Internal::CounterExample::Trace ConcurrentSatModelChecker::buildTrace() {
  if (confirmation)
    return confirmation->buildTrace();
  CounterExampleBuilder builder(solver);
  return builder.build(errorState, violation);
}

void ConcurrentSatModelChecker::printCounterExample() {
  const int traceMode = ModelCheckingOptions::instance().traceMode;
  if (traceMode != 2 && traceMode != 3)
    return;
  Internal::CounterExample::Trace trace = buildTrace();
  ParseAST::CounterExample::Trace source = Internal::CounterExample::bridgeTrace(*program->program, trace);
  ParseAST::CounterExample::MirskFormatter(&source, /*withLineNumbers=*/traceMode == 3).format(std::cout);
  std::cout << "\n";
}

} // namespace Concurrent
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("ConcurrentSatModelChecker");
