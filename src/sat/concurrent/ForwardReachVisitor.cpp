// Symbolic execution of one thread step: the statement's formulas are
// instantiated on the state's values (a fresh input per nondeterministic
// choice), each branch is kept when its path condition is satisfiable, and an
// assertion that can fail yields the error state. Calls push a frame by
// linking the calling state; returns restore the caller's locals from it.
#include "sat/concurrent/ForwardReachVisitor.h"

#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"
#include "sat/sequential/FormulaMarks.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <iostream>
#include <stdexcept>

namespace Sat {
namespace Concurrent {

// `current` is held as a shared pointer because successors and call frames are built from
// current.get(), so that state must stay alive while the visitor runs.
ForwardReachVisitor::ForwardReachVisitor(SatSymbolTable *program, MinisatSolver &solver,
                                         const ConcurrentStatePtr &current, int thread,
                                         AssumeGuarantee *assumeGuarantee)
    : program(program), solver(solver), current(current), thread(thread), assumeGuarantee(assumeGuarantee) {}

ForwardReachVisitor::~ForwardReachVisitor() = default;

// Primed variables are keyed by identity, but their value depends on the
// next state: they are not memoised.
Formula_nodet *ForwardReachVisitor::translate(Formula_nodet *formula, FormulaMap &map, const ConcurrentState &state,
                                              const ConcurrentState *next) {
  // VAR leaves map to the state's value for this thread, and PRIMED_VAR leaves to the value in
  // `next`. Any other leaf (a nondeterministic input) gets a fresh variable, so each execution of
  // the statement draws a new input.
  auto leafImage = [&](Formula_nodet *leaf) {
    switch (leaf->kind) {
    case Formula_nodet::VAR:
      return state.value(leaf->index, thread);
    case Formula_nodet::PRIMED_VAR:
      if (!next)
        throw std::runtime_error("Not implemented!");
      return next->value(leaf->index, thread);
    default:
      return factory().newVariable();
    }
  };
  return rebuildFormula(factory(), formula, map, leafImage, /*memoisePrimed=*/false);
}

// When the result is true the solver keeps a model of `formula`, which is what makes `violation`
// usable after an assertion fails.
bool ForwardReachVisitor::isSatisfiable(Formula_nodet *formula) {
  return Sequential::checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

// Callers that narrow the path condition overwrite the new state's guard after building it.
ConcurrentStatePtr ForwardReachVisitor::successorAt(SatSymbolTable::ASTBase *pc) {
  return std::make_shared<ConcurrentState>(current.get(), thread, pc);
}

// Returning null for a missing or constant-true formula lets callers skip both the extra conjunct
// and a solver call. The formula is translated with no next state, so a primed variable in it
// makes translate throw.
Formula_nodet *ForwardReachVisitor::enforceOn(SatSymbolTable::Function *function, const ConcurrentState &state) {
  if (!function->enforce || function->enforce->isTrue())
    return nullptr;
  FormulaMap map;
  return translate(function->enforce, map, state, nullptr);
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTAbort &) { throw std::runtime_error("Not implemented!"); }

void ForwardReachVisitor::visit(SatSymbolTable::ASTAssert &statement) {
  // With noAssertion set, the assertion acts as a skip: the successor is pushed without any solver
  // call.
  const bool checking = !ModelCheckingOptions::instance().noAssertion;
  if (checking)
    std::cout << "CHECKING ASSERTION\n";
  FormulaMap map;
  Formula_nodet *condition = translate(statement.condition, map, *current, nullptr);
  // The conjunction is satisfiable only if some run that reaches this statement makes the
  // condition false.
  Formula_nodet *failing = factory().mkAnd(current->guard, factory().mkNot(condition));
  ConcurrentStatePtr successor = successorAt(statement.next);
  if (!checking) {
    successors.push_back(successor);
    return;
  }
  // When no run can fail, the thread goes on past the assertion.
  if (!isSatisfiable(failing)) {
    successors.push_back(successor);
    return;
  }
  // No successor is pushed. The solver now holds the model of `failing`, which
  // CounterExampleBuilder::build reads, so no other solver call may come between this point and
  // building the trace.
  errorState = successor;
  violation = failing;
  std::cout << "Assertion violated\n";
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTAssign &statement) {
  // The successor is built first so that primed references on the right-hand sides have a state to
  // read.
  ConcurrentStatePtr next = successorAt(statement.next);
  FormulaMap map;
  // Every right-hand side reads the current state: the assignment is parallel.
  std::vector<Formula_nodet *> values;
  values.reserve(statement.assignments.size());
  for (const auto &assignment : statement.assignments)
    values.push_back(translate(assignment.second, map, *current, next.get()));
  EnvironmentRecorder recorder(assumeGuarantee, &statement, entry());
  // Because every value was computed from `current` before any setValue, x := y, y := x swaps the
  // two: both right-hand sides read the old values.
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t target = statement.assignments[i].first;
    // The recorder gets the target's old value from `current`, its new formula, and the source
    // expression.
    recorder.recordAssignment(target, current->value(target, thread), values[i], statement.assignments[i].second);
    next->setValue(target, thread, values[i]);
  }
  Formula_nodet *guard = current->guard;
  // A null or constant-true constraint counts as no constraint, which spares a conjunct and keeps
  // null out of recordGuard.
  Formula_nodet *constraint = statement.constraint && !statement.constraint->isTrue() ? statement.constraint : nullptr;
  if (constraint)
    guard = factory().mkAnd(guard, translate(constraint, map, *current, next.get()));
  // Enforce is checked on `next`, after the assignment has taken effect.
  Formula_nodet *enforce = enforceOn(statement.function, *next);
  if (enforce)
    guard = factory().mkAnd(guard, enforce);
  next->guard = guard;
  // A path whose guard is unsatisfiable ends here without a successor and is counted in
  // pathsFound.
  if (!isSatisfiable(guard)) {
    ++ProblemStatistics::instance->pathsFound;
    return;
  }
  // Only successors that are kept are recorded. The original enforce formula is passed only when
  // it was actually conjoined, and finish runs after the push.
  recorder.recordGuard(current->guard, guard, constraint, enforce ? statement.function->enforce : nullptr);
  successors.push_back(next);
  recorder.finish();
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTAssume &statement) {
  FormulaMap map;
  // The condition narrows the guard. The successor is created only once the narrowed guard proves
  // satisfiable.
  Formula_nodet *guard = factory().mkAnd(current->guard, translate(statement.condition, map, *current, nullptr));
  if (!isSatisfiable(guard)) {
    ++ProblemStatistics::instance->pathsFound;
    return;
  }
  ConcurrentStatePtr next = successorAt(statement.next);
  next->guard = guard;
  EnvironmentRecorder recorder(assumeGuarantee, &statement, entry());
  recorder.recordGuard(current->guard, guard, statement.condition);
  successors.push_back(next);
  recorder.finish();
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTCall &statement) {
  SatSymbolTable::Function *callee = statement.callee;
  // An empty callee behaves like a skip: no frame is pushed.
  if (callee->statements.empty()) {
    successors.push_back(successorAt(statement.next));
    return;
  }
  ConcurrentStatePtr next = successorAt(callee->statements.front());
  ConcurrentState::ThreadState &frame = next->threads.at(thread);
  // The frame links back to `current`, whose pc for this thread is the call statement. Return
  // visits read that statement through this link, and the caller's locals stay in `current`.
  frame.caller = current.get();
  frame.callerThread = thread;
  auto locals = std::make_shared<ConcurrentState::Values>(callee->localCount);
  FormulaMap map;
  // Arguments fill the first locals; the rest become fresh inputs. With localCount 3 and one
  // argument, local 0 is the argument's value over the caller's state and locals 1 and 2 are
  // fresh. Arguments beyond localCount are ignored.
  for (int32_t i = 0; i < callee->localCount; ++i)
    (*locals)[i] = static_cast<size_t>(i) < statement.arguments.size()
                       ? translate(statement.arguments[i], map, *current, nullptr)
                       : factory().newVariable();
  frame.locals = locals;
  // If the callee's enforce formula, read over its new locals, is unsatisfiable with the path, the
  // call yields no successor. Without such a formula the guard is not touched.
  if (Formula_nodet *enforce = enforceOn(callee, *next)) {
    next->guard = factory().mkAnd(current->guard, enforce);
    if (!isSatisfiable(next->guard))
      return;
  }
  if (!ModelCheckingOptions::instance().quiet)
    std::cout << "Entering function <" << callee->getName() << ">\n";
  successors.push_back(next);
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTGoto &statement) {
  // A guarded goto with two targets is a branch: target 0 when the guard holds, target 1 when it
  // fails. Each side is kept only if its path condition is satisfiable.
  if (statement.guard && statement.targets.size() == 2) {
    FormulaMap map;
    Formula_nodet *condition = translate(statement.guard, map, *current, nullptr);
    unsigned made = 0;
    Formula_nodet *taken = factory().mkAnd(current->guard, condition);
    if (isSatisfiable(taken)) {
      ConcurrentStatePtr next = successorAt(statement.targets[0]);
      next->guard = taken;
      // The trailing 0 or 1 tells the recorder which branch was taken.
      EnvironmentRecorder recorder(assumeGuarantee, &statement, entry(), 0);
      recorder.recordGuard(current->guard, taken, statement.guard);
      successors.push_back(next);
      recorder.finish();
      ++made;
    }
    Formula_nodet *notTaken = factory().mkAnd(current->guard, factory().mkNot(condition));
    if (isSatisfiable(notTaken)) {
      ConcurrentStatePtr next = successorAt(statement.targets[1]);
      next->guard = notTaken;
      EnvironmentRecorder recorder(assumeGuarantee, &statement, entry(), 1);
      recorder.recordGuard(current->guard, notTaken, statement.guard, nullptr, /*negated=*/true);
      successors.push_back(next);
      recorder.finish();
      ++made;
    }
    // Only branches that were actually kept count: two feasible sides add one split.
    if (made > 1)
      ProblemStatistics::instance->pathSplits += made - 1;
    return;
  }
  // Other gotos take every target unconditionally, with unchanged guards and no solver call; n
  // targets count n - 1 splits.
  for (SatSymbolTable::ASTBase *target : statement.targets)
    successors.push_back(successorAt(target));
  if (statement.targets.size() > 1)
    ProblemStatistics::instance->pathSplits += statement.targets.size() - 1;
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTReturn &statement) {
  ConcurrentState *caller = current->threads.at(thread).caller;
  // A return with no caller ends the thread's outermost function. The successor is built without a
  // statement, and the path is counted.
  if (!caller) {
    ++ProblemStatistics::instance->pathsFound;
    successors.push_back(std::make_shared<ConcurrentState>(current.get(), thread));
    return;
  }
  // The caller frame is looked up in the caller state under the thread number recorded at the
  // call; its pc is the call statement set when the frame was pushed.
  const ConcurrentState::ThreadState &callerFrame = caller->threads.at(current->threads.at(thread).callerThread);
  SatSymbolTable::ASTCall *call = callerFrame.pc->asCall();
  ConcurrentStatePtr next = successorAt(call->next);
  ConcurrentState::ThreadState &frame = next->threads.at(thread);
  // The caller's own frame link and locals are restored, which drops the callee's locals from the
  // successor.
  frame.caller = callerFrame.caller;
  frame.callerThread = callerFrame.callerThread;
  frame.locals = callerFrame.locals;
  FormulaMap map;
  std::vector<Formula_nodet *> values;
  // Only as many values as there are both targets and returned values are used: two targets and
  // one value assign only the first.
  for (size_t i = 0; i < call->returnTargets.size() && i < statement.values.size(); ++i)
    values.push_back(translate(statement.values[i], map, *current, nullptr));
  EnvironmentRecorder recorder(assumeGuarantee, &statement, entry(), 0, call);
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t target = call->returnTargets[i];
    // A negative target discards that returned value.
    if (target < 0)
      continue;
    // The target is the caller's: read it where the call was made.
    recorder.recordAssignment(target, target < program->globalCount ? current->value(target, thread) : nullptr,
                              values[i], statement.values[i]);
    // This write comes after the caller's locals are restored, so a local target index refers to
    // the caller's variable.
    next->setValue(target, thread, values[i]);
  }
  // The enforce formula checked here is that of the calling function, read on the resumed state.
  if (Formula_nodet *enforce = enforceOn(call->function, *next)) {
    next->guard = factory().mkAnd(current->guard, enforce);
    if (!isSatisfiable(next->guard))
      return;
    recorder.recordGuard(current->guard, next->guard, nullptr, call->function->enforce);
  }
  if (!ModelCheckingOptions::instance().quiet)
    std::cout << "Leaving function <" << statement.function->getName() << ">\n";
  successors.push_back(next);
  recorder.finish();
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTSkip &statement) {
  successors.push_back(successorAt(statement.next));
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTThreadStart &statement) {
  const unsigned maxThreads = ModelCheckingOptions::instance().maxThreads;
  // A bound of 0 means no bound.
  if (maxThreads != 0 && current->threads.size() > maxThreads)
    throw std::runtime_error("Thread max is reached, your code probably diverges");
  // When no thread is to be created, the start acts as a skip.
  if (!createThreads) {
    successors.push_back(successorAt(statement.next));
    return;
  }
  ConcurrentStatePtr next = successorAt(statement.next);
  // The starter continues under a new number at the end, keeping its entry
  // (its further steps are those of its instances); the started thread takes
  // the starter's number.
  const ConcurrentState::ThreadState starter = next->threads.at(thread);
  next->threads.push_back(starter);
  ConcurrentState::ThreadState &started = next->threads.at(thread);
  // A function start gets all-fresh locals and begins at the function's first statement, or at
  // none when the body is empty.
  if (statement.func) {
    auto locals = std::make_shared<ConcurrentState::Values>(statement.func->localCount);
    for (auto &local : *locals)
      local = factory().newVariable();
    started.locals = locals;
    started.pc = statement.func->statements.empty() ? nullptr : statement.func->statements.front();
    // Its last return ends the thread.
    started.caller = nullptr;
    started.callerThread = -1;
  } else {
    // A label start keeps a copy of the starter's frame and locals, unless assume-guarantee
    // replaces them below.
    started.pc = statement.label;
    // Under assume-guarantee reasoning the first instance stands for every
    // later one, each started with its starter's locals of the time: it
    // starts with any, but for those that are the same in every instance.
    if (assumeGuarantee && assumeGuarantee->isEnabled()) {
      // Kept flags are used only when the label lies in the starting function. With flags {true,
      // false} and locals {a, b}, the new locals are {a, fresh}.
      const size_t count = started.locals ? started.locals->size() : 0;
      const std::vector<bool> *kept =
          statement.label->function == statement.function
              ? &assumeGuarantee->inheritedLocals(*program, *statement.function)
              : nullptr;
      auto locals = std::make_shared<ConcurrentState::Values>(count);
      for (size_t j = 0; j < count; ++j)
        (*locals)[j] = kept && j < kept->size() && (*kept)[j] ? started.locals->at(j) : factory().newVariable();
      started.locals = locals;
    }
  }
  // The new thread's entry becomes its first statement; the recorder keys environment steps on it.
  started.entry = started.pc;
  // Inside an atomic section the starter keeps the section.
  if (next->atomic)
    next->prevThread = static_cast<int>(next->threads.size()) - 1;
  successors.push_back(next);
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTThreadEnd &) {
  // The ending thread's successor is built without a statement, with no solver call.
  successors.push_back(std::make_shared<ConcurrentState>(current.get(), thread));
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTAtomicBegin &statement) {
  ConcurrentStatePtr next = successorAt(statement.next);
  // History lets a state cover another only when their atomic flags match, so this flag also
  // separates stored states.
  next->atomic = true;
  successors.push_back(next);
}

void ForwardReachVisitor::visit(SatSymbolTable::ASTAtomicEnd &statement) {
  ConcurrentStatePtr next = successorAt(statement.next);
  // Clearing the flag lets other threads be scheduled again from the successor.
  next->atomic = false;
  successors.push_back(next);
}

} // namespace Concurrent
} // namespace Sat
