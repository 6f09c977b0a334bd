// Symbolic execution of one SAT-side statement on a sequential state. Every
// visit builds successors with the successor constructor of SatState and then
// overrides what the statement changes; successors whose guard was
// strengthened are tested for satisfiability (pruning).
#include "sat/sequential/ForwardVisitor.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/FormulaMarks.h"

#include <iostream>

namespace Sat {
namespace Sequential {

// With noPruning set, feasible successors are only parked in uncheckedSuccessors, and the caller
// then runs the satisfiability test itself.
ForwardVisitor::ForwardVisitor(SatSymbolTable *symbolTable, bool noPruning)
    : symbolTable(symbolTable), noPruning(noPruning) {}

ForwardVisitor::~ForwardVisitor() = default;

namespace {
// condition is a literal (a variable or its negation) equal to the guard or
// to the guard's last conjunct. Literals only: they are encoded without a
// variable of their own, so leaving out the repetition keeps the CNF.
bool repeatsLastConjunct(const Formula_nodet *guard, const Formula_nodet *condition) {
  // The atom is the condition with at most one negation removed, so a condition built from an
  // operator such as AND or EQ never counts as a repetition.
  const Formula_nodet *atom = condition->kind == Formula_nodet::NOT ? condition->left : condition;
  if (!atom->isLeaf())
    return false;
  // A guard that is not an AND, such as a single literal, is its own last conjunct, and so is an
  // AND with no children.
  const Formula_nodet *last =
      guard->kind == Formula_nodet::AND && !guard->children.empty() ? guard->children.back() : guard;
  // Two distinct NOT nodes over the same atom also match: for guard a AND NOT b and a separate NOT
  // b condition, both lefts are b, so the guard is returned unchanged.
  return last == condition ||
         (last->kind == Formula_nodet::NOT && condition->kind == Formula_nodet::NOT && last->left == condition->left);
}
} // namespace

// A branch on one condition repeated along a path would otherwise deepen the
// guard by one node per branch, and every later check walks the whole guard.
Formula_nodet *ForwardVisitor::strengthen(Formula_nodet *guard, Formula_nodet *condition) {
  // The not-taken branch of a guarded goto calls this; the taken branch and assumes always
  // conjoin.
  return repeatsLastConjunct(guard, condition) ? guard : factory().mkAnd(guard, condition);
}

void ForwardVisitor::post(const SatStatePtr &state) {
  // Every visit reads current through successorAt and substituteState, so it must be set before
  // accept. Results are appended to the lists, not replaced.
  current = state;
  state->pc->accept(*this);
}

void ForwardVisitor::clearResults() {
  successors.clear();
  uncheckedSuccessors.clear();
  assertions.clear();
  // Resetting current lets the visitor stop holding the last executed state alive between posts.
  current.reset();
}

void ForwardVisitor::addSuccessor(const SatStatePtr &state) { successors.push_back(state); }

void ForwardVisitor::addFeasibleSuccessor(const SatStatePtr &state) {
  // Without pruning, the state is kept untested. With pruning, a state whose guard is
  // unsatisfiable is dropped with no trace.
  if (noPruning)
    uncheckedSuccessors.push_back(state);
  else if (isSatisfiable(state->guard))
    successors.push_back(state);
}

bool ForwardVisitor::isSatisfiable(Formula_nodet *formula) {
  // Each call encodes a fresh CNF on the one solver member, and a satisfiable answer leaves the
  // model that pathTo later reads.
  return checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

SatStatePtr ForwardVisitor::initialState() {
  // With no functions, or an empty first function, there is no start state; callers get null.
  if (symbolTable->functions.empty() || symbolTable->functions[0]->statements.empty())
    return nullptr;
  return arbitraryState(symbolTable->functions[0]->statements[0]);
}

SatStatePtr ForwardVisitor::arbitraryState(SatSymbolTable::ASTBase *statement) {
  auto state = std::make_shared<SatState>(statement);
  // The value vector holds the globals first and then the function's locals, so 3 globals and 2
  // locals give 5 fresh variables.
  const size_t count = symbolTable->globalCount + statement->function->localCount;
  state->variables = std::make_shared<SatState::Variables>();
  state->variables->reserve(count);
  for (size_t i = 0; i < count; ++i)
    state->variables->push_back(factory().newVariable());
  // The enforce formula is instantiated on the fresh values, so the state's guard starts out
  // constrained by it.
  Formula_nodet *enforce = enforceOn(statement->function, *state);
  state->guard = enforce ? enforce : factory().getTrue();
  return state;
}

SatStatePtr ForwardVisitor::unreadState(SatSymbolTable::ASTBase *statement) {
  auto state = std::make_shared<SatState>(statement);
  const size_t count = symbolTable->globalCount + statement->function->localCount;
  const size_t function = static_cast<size_t>(statement->function->number);
  // The function number indexes unreadValues directly: function 4 on an empty vector resizes it to
  // 5 null slots.
  if (unreadValues.size() <= function)
    unreadValues.resize(function + 1);
  // Only the first unread state of a function creates the vector; later ones point at the same
  // object, while each state gets its own unreadInputs.
  if (!unreadValues[function])
    unreadValues[function] = std::make_shared<SatState::Variables>(count, nullptr);
  state->variables = unreadValues[function];
  state->unreadInputs = std::make_shared<SatState::UnreadInputs>(count, nullptr);
  Formula_nodet *enforce = enforceOn(statement->function, *state);
  state->guard = enforce ? enforce : factory().getTrue();
  return state;
}

SatStatePtr ForwardVisitor::successorAt(SatSymbolTable::ASTBase *statement) {
  if (!statement)
    return nullptr;
  // The successor constructor takes current's guard and values; with linkPredecessors off, the new
  // state keeps no link back to current.
  return std::make_shared<SatState>(statement, current, linkPredecessors);
}

Formula_nodet *ForwardVisitor::enforceOn(SatSymbolTable::Function *function, const SatState &state) {
  // A missing or constant-true enforce gives null, so callers leave the guard without an extra
  // conjunct and skip the test.
  if (!function->enforce || function->enforce->isTrue())
    return nullptr;
  FormulaMap memo;
  return substituteState(factory(), function->enforce, memo, state, nullptr);
}

void ForwardVisitor::visit(SatSymbolTable::ASTAbort &) {}

void ForwardVisitor::visit(SatSymbolTable::ASTAssert &statement) {
  // The successor keeps current's guard. The condition is recorded even when there is no next
  // statement.
  if (SatStatePtr next = successorAt(statement.next))
    addSuccessor(next);
  FormulaMap memo;
  // The condition is instantiated on the state before the assert, as the forward and induction
  // checks expect.
  assertions.push_back(substituteState(factory(), statement.condition, memo, *current, nullptr));
}

void ForwardVisitor::visit(SatSymbolTable::ASTAssume &statement) {
  SatStatePtr next = successorAt(statement.next);
  if (!next)
    return;
  FormulaMap memo;
  // Only the assume's successor carries the condition; pruning then drops it if the conjunction is
  // unsatisfiable.
  next->guard =
      factory().mkAnd(current->guard, substituteState(factory(), statement.condition, memo, *current, nullptr));
  addFeasibleSuccessor(next);
}

void ForwardVisitor::visit(SatSymbolTable::ASTAssign &statement) {
  SatStatePtr next = successorAt(statement.next);
  if (!next)
    return;
  // The copy keeps the assignment from altering current's value vector, which other states may
  // still share.
  next->variables = std::make_shared<SatState::Variables>(*current->variables);
  FormulaMap memo;
  // Every right side and the constraint are substituted on current's state with one shared memo,
  // so common subterms are instantiated once.
  for (const auto &assignment : statement.assignments)
    next->variables->set(assignment.first, substituteState(factory(), assignment.second, memo, *current, next.get()));
  Formula_nodet *constraint = substituteState(factory(), statement.constraint, memo, *current, next.get());
  // guardParts is a reused member buffer; assign discards whatever the last assignment left there.
  guardParts.assign({current->guard, constraint});
  // Enforce is taken on next, so it constrains the values after the assignment.
  if (Formula_nodet *enforce = enforceOn(statement.function, *next))
    guardParts.push_back(enforce);
  next->guard = factory().mkAndList(guardParts);
  addFeasibleSuccessor(next);
}

void ForwardVisitor::visit(SatSymbolTable::ASTCall &statement) {
  SatSymbolTable::Function *callee = statement.callee;
  // A callee with no statements yields no successor, and the path ends here.
  if (callee->statements.empty())
    return;
  auto entry = std::make_shared<SatState>(callee->statements[0], current, linkPredecessors);
  entry->caller = current;
  entry->setEntrySelf();
  entry->stackDepth = current->stackDepth + 1;
  entry->pathEdgeContainsNondetSummary = false;
  const size_t globals = symbolTable->globalCount;
  // The callee's vector is the caller's globals, then the arguments on the caller's state, then
  // fresh locals: 2 globals, 1 argument and 3 callee locals give g0, g1, arg, fresh, fresh.
  auto values =
      std::make_shared<SatState::Variables>(current->variables->begin(), current->variables->begin() + globals);
  FormulaMap memo;
  for (Formula_nodet *argument : statement.arguments)
    values->push_back(substituteState(factory(), argument, memo, *current, nullptr));
  while (values->size() < globals + callee->localCount)
    values->push_back(factory().newVariable());
  entry->variables = values;
  if (Formula_nodet *enforce = enforceOn(callee, *entry)) {
    entry->guard = factory().mkAnd(current->guard, enforce);
    addFeasibleSuccessor(entry);
    return;
  }
  if (!noPruning && !ModelCheckingOptions::instance().quiet)
    std::cout << "Entering function <" << callee->getName() << ">\n";
  addSuccessor(entry);
}

void ForwardVisitor::visit(SatSymbolTable::ASTReturn &statement) {
  // A return with no caller ends a run of the entry function and only counts the path.
  if (!current->caller) {
    ++ProblemStatistics::instance->pathsFound;
    return;
  }
  const SatStatePtr &callState = current->caller;
  SatSymbolTable::ASTCall *call = callState->pc->asCall();
  if (!call->next)
    return;
  auto next = std::make_shared<SatState>(call->next, current, linkPredecessors);
  next->caller = callState->caller;
  // The successor resumes in the caller's context: the call state's entry, its caller and one
  // frame less.
  next->setEntry(callState->getEntryPtr(callState));
  next->stackDepth = current->stackDepth - 1;
  // Locals come from the call state, and globals from the callee's final values.
  auto values = std::make_shared<SatState::Variables>(*callState->variables);
  const size_t globals = symbolTable->globalCount;
  for (size_t i = 0; i < globals; ++i)
    values->set(i, (*current->variables)[i]);
  FormulaMap memo;
  // Only as many values as both lists hold are stored, and a negative return target discards its
  // value.
  for (size_t i = 0; i < call->returnTargets.size() && i < statement.values.size(); ++i)
    if (call->returnTargets[i] >= 0)
      values->set(call->returnTargets[i], substituteState(factory(), statement.values[i], memo, *current, nullptr));
  next->variables = values;
  if (Formula_nodet *enforce = enforceOn(call->function, *next)) {
    next->guard = factory().mkAnd(current->guard, enforce);
    addFeasibleSuccessor(next);
    return;
  }
  if (!noPruning && !ModelCheckingOptions::instance().quiet)
    std::cout << "Leaving function <" << statement.function->getName() << ">\n";
  addSuccessor(next);
}

void ForwardVisitor::visit(SatSymbolTable::ASTGoto &statement) {
  if (statement.guard) {
    FormulaMap memo;
    Formula_nodet *condition = substituteState(factory(), statement.guard, memo, *current, nullptr);
    // targets[0] is the taken branch under the condition; an optional targets[1] gets its
    // negation.
    if (SatStatePtr taken = successorAt(statement.targets[0])) {
      taken->guard = factory().mkAnd(current->guard, condition);
      addFeasibleSuccessor(taken);
    }
    if (statement.targets.size() > 1)
      if (SatStatePtr notTaken = successorAt(statement.targets[1])) {
        notTaken->guard = strengthen(current->guard, factory().mkNot(condition));
        addFeasibleSuccessor(notTaken);
      }
    // Each guarded goto counts as one split, whether or not either branch survived pruning.
    ++ProblemStatistics::instance->pathSplits;
    return;
  }
  uint32_t count = 0;
  for (SatSymbolTable::ASTBase *target : statement.targets) {
    // A target equal to the goto itself is skipped: a self-loop without a guard would only repeat
    // this state.
    if (target == &statement || !target)
      continue;
    addSuccessor(successorAt(target));
    ++count;
  }
  // One split per target beyond the first, so two kept targets add 1.
  ProblemStatistics::instance->pathSplits += count - 1;
}

void ForwardVisitor::visit(SatSymbolTable::ASTSkip &statement) {
  if (SatStatePtr next = successorAt(statement.next))
    addSuccessor(next);
}

void ForwardVisitor::visit(SatSymbolTable::ASTThreadStart &statement) {
  // Thread statements are passed over like skips, with only a warning printed.
  std::cout << "Warning: ignoring thread_start!\n";
  if (SatStatePtr next = successorAt(statement.next))
    addSuccessor(next);
}

// thread_end yields no successor, so the path stops.
void ForwardVisitor::visit(SatSymbolTable::ASTThreadEnd &) { std::cout << "Warning: ignoring thread_end!\n"; }

void ForwardVisitor::visit(SatSymbolTable::ASTAtomicBegin &statement) {
  if (SatStatePtr next = successorAt(statement.next))
    addSuccessor(next);
}

void ForwardVisitor::visit(SatSymbolTable::ASTAtomicEnd &statement) {
  if (SatStatePtr next = successorAt(statement.next))
    addSuccessor(next);
}

void ForwardVisitor::loopHeadStates() {
  if (symbolTable->functions.empty())
    return;
  SatSymbolTable::Function *first = symbolTable->functions.front();
  if (first->statements.empty())
    return;
  // The first statement is added after the loop heads, so the result order is loop heads first and
  // then the entry statement.
  std::vector<SatSymbolTable::ASTBase *> statements = loopHeads(first);
  statements.push_back(first->statements.front());
  for (SatSymbolTable::ASTBase *statement : statements) {
    SatStatePtr state = arbitraryState(statement);
    addFeasibleSuccessor(state);
    if (SatSymbolTable::ASTAssert *assertion = statement->asAssert()) {
      FormulaMap memo;
      // No post runs on these states, so an assert at the head is instantiated here directly on
      // its arbitrary state.
      assertions.push_back(substituteState(factory(), assertion->condition, memo, *state, nullptr));
    }
  }
}

std::vector<SatSymbolTable::ASTBase *> ForwardVisitor::loopHeads(SatSymbolTable::Function *function,
                                                                 bool backwardOnly) {
  std::vector<SatSymbolTable::ASTBase *> heads;
  for (SatSymbolTable::ASTBase *statement : function->statements) {
    SatSymbolTable::ASTGoto *jump = statement->asGoto();
    if (jump == nullptr || !jump->onCycle)
      continue;
    for (SatSymbolTable::ASTBase *target : jump->targets)
      if (!backwardOnly || target->number <= jump->number)
        heads.push_back(target);
  }
  return heads;
}

std::vector<SatStatePtr> ForwardVisitor::pathTo(const SatStatePtr &state) {
  std::vector<SatStatePtr> path;
  // Walks on from the resolved state, so the path runs through the merged-in
  // states the model chose.
  for (SatStatePtr step = state; step;) {
    // resolveMerged uses this visitor's solver, so a satisfiable check on it must come first. The
    // path runs from state back towards the start.
    SatStatePtr resolved = resolveMerged(step, solver);
    path.push_back(resolved);
    step = resolved->prev;
  }
  return path;
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("ForwardVisitor");
