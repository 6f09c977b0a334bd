// Inductive symbolic simulation. The forward search executes every reachable
// state breadth-first, one statement per step, merging states that meet at a
// statement in one call context, and tests every assertion it meets. The
// induction frontier starts from an arbitrary state at every statement (in a
// callee with no known caller, so that a return may go to any call site) and
// is always one step further. Its state at an assert statement after j steps
// stands for every path of length j that ends there; its guard has assumed
// every assertion met before on that path. If none of them can violate the
// assertion, no run can: the suffix of length j of a shortest violating run
// starts in some state that an arbitrary state covers, and meets only holding
// assertions before its last state, while runs no longer than the forward
// step were tested by the forward search itself.
#include "sat/sequential/InductiveModelChecker.h"

#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/ForwardVisitor.h"

#include <iostream>

namespace Sat {
namespace Sequential {

namespace {

bool quiet() { return ModelCheckingOptions::instance().quiet; }

// Control-flow successors as the forward execution takes them, with both the
// callee's entry and the statement after the call for a call.
void addSuccessors(SatSymbolTable::ASTBase *statement, std::vector<SatSymbolTable::ASTBase *> &successors) {
  switch (statement->kind) {
  case SatSymbolTable::ABORT:
  case SatSymbolTable::RETURN:
  case SatSymbolTable::THREAD_END:
    return;
  case SatSymbolTable::GOTO:
    for (SatSymbolTable::ASTBase *target : statement->asGoto()->targets)
      successors.push_back(target);
    return;
  case SatSymbolTable::CALL: {
    SatSymbolTable::ASTCall *call = statement->asCall();
    if (!call->callee->statements.empty())
      successors.push_back(call->callee->statements[0]);
    successors.push_back(call->next);
    return;
  }
  default:
    successors.push_back(statement->getNext());
    return;
  }
}

} // namespace

bool InductiveModelChecker::StatementOrder::operator()(const SatSymbolTable::ASTBase *a,
                                                       const SatSymbolTable::ASTBase *b) const {
  if (a->function->number != b->function->number)
    return a->function->number < b->function->number;
  return a->number < b->number;
}

InductiveModelChecker::InductiveModelChecker(SatSymbolTable *program)
    : program(*program), forwardQueue(program->factory.get()), inductionQueue(program->factory.get()),
      frontierStep(program->factory.get()), forwardStep(program->factory.get()) {
  callSites.resize(program->functions.size());
  for (SatSymbolTable::Function *function : program->functions)
    for (SatSymbolTable::ASTBase *statement : function->statements)
      if (SatSymbolTable::ASTCall *call = statement->asCall())
        callSites[call->callee->number].push_back(statement);

  if (program->functions.empty() || program->functions[0]->statements.empty())
    return;
  std::set<const SatSymbolTable::ASTBase *, StatementOrder> seen;
  std::vector<SatSymbolTable::ASTBase *> pending{program->functions[0]->statements[0]};
  std::vector<SatSymbolTable::ASTBase *> successors;
  while (!pending.empty()) {
    SatSymbolTable::ASTBase *statement = pending.back();
    pending.pop_back();
    if (!statement || !seen.insert(statement).second)
      continue;
    if (statement->kind == SatSymbolTable::ASSERT)
      openAssertions.insert(statement);
    successors.clear();
    addSuccessors(statement, successors);
    pending.insert(pending.end(), successors.begin(), successors.end());
  }
}

InductiveModelChecker::~InductiveModelChecker() = default;

bool InductiveModelChecker::isSatisfiable(Formula_nodet *formula) { return checkFormula(solver, formula, quiet()); }

void InductiveModelChecker::check() {
  std::cout << "Starting inductive symbolic simulation...\n";
  SatStatePtr initial;
  {
    ForwardVisitor visitor(&program, /*noPruning=*/false);
    initial = visitor.initialState();
  }
  if (initial) {
    forwardQueue.push(initial);
    seedInductionFrontier();
    inductionStep();
    forwardSimulation();
  }
  std::cout << (errorState ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

void InductiveModelChecker::seedInductionFrontier() {
  ForwardVisitor visitor(&program, /*noPruning=*/true);
  for (SatSymbolTable::Function *function : program.functions)
    for (SatSymbolTable::ASTBase *statement : function->statements)
      visitor.addFeasibleSuccessor(visitor.unreadState(statement));
  for (const SatStatePtr &state : visitor.getSuccessors())
    inductionQueue.push(state);
  for (const SatStatePtr &state : visitor.getUncheckedSuccessors())
    inductionQueue.push(state);
}

void InductiveModelChecker::returnToEveryCallSite(const SatStatePtr &state, ForwardVisitor &visitor) {
  for (SatSymbolTable::ASTBase *callSite : callSites[state->pc->function->number]) {
    auto returning = std::make_shared<SatState>(state->pc, state, /*linkPredecessor=*/false);
    returning->caller = visitor.arbitraryState(callSite);
    returning->stackDepth = 1;
    visitor.post(returning);
  }
}

void InductiveModelChecker::inductionStep() {
  for (auto &entry : records)
    entry.second.assertions.clear();

  LocationMergingQueue &frontier = frontierStep;
  frontier.swap(inductionQueue);
  std::cout << "Induction frontier size: " << frontier.size() << "\n";

  FormulaFactory &factory = *program.factory;
  // No frontier path is ever printed: without links to their predecessors,
  // the frontier's states keep only themselves alive, not every step before.
  ForwardVisitor visitor(&program, /*noPruning=*/true);
  visitor.dropHistory();
  while (SatStatePtr state = frontier.take()) {
    visitor.clearResults();
    if (state->pc->kind == SatSymbolTable::RETURN && !state->caller) {
      // The entry function's own end stays a path end.
      if (state->pc->function->number == 0)
        visitor.post(state);
      returnToEveryCallSite(state, visitor);
    } else {
      visitor.post(state);
    }
    const std::vector<Formula_nodet *> &assertions = visitor.getAssertions();
    // Beyond an assertion, a frontier path goes on only where it held.
    Formula_nodet *held = assertions.empty() ? nullptr : factory.mkAndList(assertions);
    for (const SatStatePtr &successor : visitor.getSuccessors()) {
      if (held && !held->isTrue()) {
        successor->guard = factory.mkAnd(successor->guard, held);
        if (!isSatisfiable(successor->guard))
          continue;
      }
      inductionQueue.push(successor);
    }
    for (const SatStatePtr &successor : visitor.getUncheckedSuccessors())
      if (isSatisfiable(successor->guard))
        inductionQueue.push(successor);
    for (Formula_nodet *assertion : assertions)
      records[state->pc].assertions.emplace_back(state->guard, assertion);
  }
}

void InductiveModelChecker::printStepLine(uint32_t step, size_t queued) const {
  std::cout << "Step: " << step << ", queue size: " << queued << "\n";
}

void InductiveModelChecker::forwardSimulation() {
  if (forwardQueue.empty())
    return;
  for (uint32_t step = 0;; ++step) {
    inductionStep();
    LocationMergingQueue &states = forwardStep;
    states.swap(forwardQueue);
    printStepLine(step, states.size());
    while ((current = states.take()))
      if (processCurrentState())
        return;
    if (forwardQueue.empty())
      return;
  }
}

bool InductiveModelChecker::processCurrentState() {
  ForwardVisitor visitor(&program, /*noPruning=*/false);
  visitor.post(current);
  SatSymbolTable::ASTBase *statement = current->pc;
  if (!retiredAssertions.count(statement)) {
    FormulaFactory &factory = *program.factory;
    for (Formula_nodet *assertion : visitor.getAssertions()) {
      if (!quiet())
        std::cout << "CHECKING ASSERTION\n";
      if (isSatisfiable(factory.mkAnd(current->guard, factory.mkNot(assertion)))) {
        errorState = current;
        std::cout << "Assertion violated\n";
        return true;
      }
      if (checkInductiveFixpoint(statement)) {
        retiredAssertions.insert(statement);
        openAssertions.erase(statement);
        if (openAssertions.empty())
          return true;
        break;
      }
    }
  }
  for (const SatStatePtr &successor : visitor.getSuccessors())
    forwardQueue.push(successor);
  for (const SatStatePtr &successor : visitor.getUncheckedSuccessors())
    forwardQueue.push(successor);
  return false;
}

bool InductiveModelChecker::checkInductiveFixpoint(SatSymbolTable::ASTBase *statement) {
  if (!quiet())
    std::cout << "Checking inductive fixpoint...\n";
  FormulaFactory &factory = *program.factory;
  const InductionRecord &record = records[statement];
  std::vector<Formula_nodet *> violations;
  for (const auto &pair : record.assertions)
    violations.push_back(factory.mkAnd(pair.first, factory.mkNot(pair.second)));
  const bool holds = !violations.empty() && !isSatisfiable(factory.mkOrList(violations));
  if (!quiet())
    std::cout << "Fixpoint: " << (holds ? "YES" : "NO") << "\n";
  return holds;
}

std::ostream &InductiveModelChecker::printRecord(const InductionRecord &record, std::ostream &os) const {
  os << "[STEP] (assumptions={}, assertions={";
  for (const auto &pair : record.assertions) {
    os << "{";
    pair.first->print(os);
    os << ",";
    pair.second->print(os);
    os << "},";
  }
  return os << "})";
}

std::ostream &InductiveModelChecker::printRecords(std::ostream &os) const {
  for (const auto &entry : records) {
    printRecord(entry.second, os);
    os << "\n";
  }
  return os;
}

} // namespace Sequential
} // namespace Sat
