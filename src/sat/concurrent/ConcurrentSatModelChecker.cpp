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
#include "support/FixpointTracker.h"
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
    : program(program), assumeGuarantee(*program->factory, program->globalCount), history(*program->factory) {}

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
  std::ostringstream stepLog;
  // The depth stays at the first step without new thread states.
  FixpointTracker fixpoint(FixpointTracker::CANDIDATE_ONLY);
  Stopwatch runClock;
  frontier.push_back(initial);
  unsigned step = 0;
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
      if (reached || queue->coversRenumbered(u))
        continue;
      ConcurrentStatePtr r = queue->findMergeCandidate(u);
      if (!r)
        queue->push(u);
      else if (history.subsumes(*u, *r))
        queue->replace(r, u);
      else if (!history.subsumes(*r, *u))
        history.recordMerge(u, queue->push(u), compared);
    }
    queue->endStep();
    std::cout << "Global fixpoint: " << (queue->empty() ? "yes" : "no")
              << ", local fixpoint: " << (localFixpoint ? "yes" : "no") << ", queue size = " << queue->size()
              << ", elapsed time: " << runClock << endLine;
    if (options.localFixpoint)
      fixpoint.update(step, localFixpoint);
    if (queue->empty())
      break;
    stepLog << "step = " << step << ", new global states = " << queue->size()
            << ", new thread states = " << newThreadStates << ", elapsed time: " << runClock << "\n";
    std::cout << "Computing step " << step << endLine;
    const EntrySet unboundedBefore = unboundedEntries;
    expandedStates.clear();
    while (!queue->empty() && !errorState) {
      current = queue->pop();
      if (assumeGuarantee.isEnabled())
        expandedStates.push_back(current);
      if (!options.quiet) {
        std::cout << "Queue size: " << queue->size() << " @ ";
        ConcurrentState::printLocations(std::cout, current->locations()) << "\n";
      }
      expandState();
    }
    if (!unboundedEntries.empty() && !errorState)
      applyEnvironment(unboundedBefore);
    ++step;
    if (errorState)
      break;
  }
  runClock.stop();
  if (options.localFixpoint) {
    std::cout << stepLog.str() << "Thread-local fixpoint: ";
    fixpoint.printDiagnosis(std::cout, /*stabilizedOffset=*/0);
    std::cout << ", model diameter = " << step << ", stable intervals={" << fixpoint.intervals << "}\n";
  }
  if (errorState && (!unboundedEntries.empty() || overApproximated) && !confirming)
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
}

void ConcurrentSatModelChecker::applyEnvironment(const EntrySet &unboundedBefore) {
  std::map<SatSymbolTable::ASTBase *, size_t, StatementLess> applied;
  for (SatSymbolTable::ASTBase *entry : unboundedEntries) {
    applied[entry] = unboundedBefore.count(entry) ? appliedTransitions[entry] : 0;
    assumeGuarantee.applyToReached(history, entry, unboundedEntries, frontier, appliedTransitions[entry]);
    appliedTransitions[entry] = assumeGuarantee.transitionsOf(entry).size();
  }
  assumeGuarantee.applyToFrontier(unboundedEntries, expandedStates, applied, frontier);
}

void ConcurrentSatModelChecker::addUnboundedEntry(SatSymbolTable::ASTBase *entry) {
  EntrySet entries = assumeGuarantee.startedBy(entry);
  entries.insert(entry);
  std::vector<SatSymbolTable::ASTBase *> added;
  for (SatSymbolTable::ASTBase *each : entries)
    if (unboundedEntries.insert(each).second)
      added.push_back(each);
  for (SatSymbolTable::ASTBase *each : added) {
    assumeGuarantee.applyToReached(history, each, unboundedEntries, frontier);
    appliedTransitions[each] = assumeGuarantee.transitionsOf(each).size();
  }
}

// Whether the thread start `statement` already ran on q's path: the state
// after it has one thread more, the starter, which continues last past the
// start (the started thread may begin with the same start).
static bool hasStartedOnPath(const ConcurrentState &q, SatSymbolTable::ASTThreadStart *statement) {
  for (const ConcurrentState *after = &q; after->prev; after = after->prev) {
    const ConcurrentState &before = *after->prev;
    if (after->threads.size() != before.threads.size() + 1 || after->threads.back().pc != statement->next)
      continue;
    for (const ConcurrentState::ThreadState &thread : before.threads)
      if (thread.pc == statement)
        return true;
  }
  return false;
}

// Whether q's path already created an instance that can stand for the ones
// `start` creates at `entry`: a thread started there (with any locals, so
// by any start), or, for main's first statement (where the initial threads
// began with their initial values), one this start created. A start run on
// another path does not count: there it creates that path's first instance.
static bool hasInstanceOnPath(const ConcurrentState &q, SatSymbolTable::ASTThreadStart &start,
                              SatSymbolTable::ASTBase *entry) {
  if (entry != entry->function->statements.front() || entry->function->number != 0)
    for (const ConcurrentState::ThreadState &thread : q.threads)
      if (thread.entry == entry)
        return true;
  return hasStartedOnPath(q, &start);
}

// Whether the instances of threads started by `start` can be summarised by
// their recorded steps. A thread started at a label returns into its
// starter's caller; started in a called function, later instances return
// into other callers than the first: no label start may lie in a called
// function of the code the instances reach.
bool ConcurrentSatModelChecker::isSummarizable(SatSymbolTable::ASTThreadStart &start) {
  if (calledFunctions.empty()) {
    calledFunctions.insert(-1);
    for (SatSymbolTable::Function *function : program->functions)
      for (SatSymbolTable::ASTBase *statement : function->statements)
        if (SatSymbolTable::ASTCall *call = statement->asCall())
          calledFunctions.insert(call->callee->number);
  }
  SatSymbolTable::Function *first = start.func ? start.func : start.label ? start.label->function : nullptr;
  if (!first || (!start.func && calledFunctions.count(first->number)))
    return false;
  std::set<int32_t> reached{first->number};
  std::vector<SatSymbolTable::Function *> pending{first};
  while (!pending.empty()) {
    SatSymbolTable::Function *function = pending.back();
    pending.pop_back();
    for (SatSymbolTable::ASTBase *statement : function->statements) {
      SatSymbolTable::Function *next = nullptr;
      if (SatSymbolTable::ASTCall *call = statement->asCall())
        next = call->callee;
      if (SatSymbolTable::ASTThreadStart *nested = statement->asThreadStart()) {
        if (!nested->func && calledFunctions.count(function->number))
          return false;
        next = nested->func;
      }
      if (next && reached.insert(next->number).second)
        pending.push_back(next);
    }
  }
  return true;
}

void ConcurrentSatModelChecker::confirmViolation() {
  std::cout << "Confirming the violation with every thread created...\n" << flushForTerminal;
  auto engine = std::make_unique<ConcurrentSatModelChecker>(program);
  engine->confirming = true;
  engine->assumeGuarantee.setEnabled(false);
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
  ForwardReachVisitor visitor(program, solver, current, currentThread, &assumeGuarantee);
  if (confirming) {
    // Starts past the bound are cut: what remains are real runs.
    if (statement->asThreadStart() && current->threads.size() > ModelCheckingOptions::instance().maxThreads) {
      boundHit = true;
      return {};
    }
  } else if (assumeGuarantee.isEnabled()) {
    if (SatSymbolTable::ASTThreadStart *start = statement->asThreadStart()) {
      SatSymbolTable::ASTBase *entry =
          start->func ? (start->func->statements.empty() ? nullptr : start->func->statements.front()) : start->label;
      SatSymbolTable::ASTBase *parent = current->threads.at(currentThread).entry;
      assumeGuarantee.recordStart(parent, entry);
      // A label's first instance starts with any locals (see the forward
      // reach): its violations need confirming.
      overApproximated = overApproximated || !start->func;
      if (entry && isSummarizable(*start)) {
        if (hasInstanceOnPath(*current, *start, entry)) {
          if (!unboundedEntries.count(entry)) {
            std::cout << "Thread has been started in a loop, using unbounded thread model...\n";
            addUnboundedEntry(entry);
          }
          visitor.createThreads = false;
        } else if (parent && unboundedEntries.count(parent)) {
          // The environment's instances of the starter start more of these.
          addUnboundedEntry(entry);
        }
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

std::vector<const ConcurrentState *> ConcurrentSatModelChecker::errorPath() const {
  std::vector<const ConcurrentState *> path;
  for (const ConcurrentState *state = errorState.get(); state; state = state->prev)
    path.push_back(state);
  return path;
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
