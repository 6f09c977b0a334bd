// Passing over calls by summaries. A universal summary is exact for the
// callee's returns; its assertion entries say when an assertion inside fails.
// A nondeterministic summary over-approximates: the states after it carry the
// nondet flags, and the engine confirms violations found on such paths.
#include "sat/sequential/UniversalSummaryForwardVisitor.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/UniversalSATSummaryBuilder.h"

#include <iostream>

namespace Sat {
namespace Sequential {

UniversalSummaryForwardVisitor::UniversalSummaryForwardVisitor(SatSymbolTable *symbolTable, bool noPruning,
                                                               UniversalSATSummaryBuilder *summaryBuilder)
    : ForwardVisitor(symbolTable, noPruning), summaryBuilder(summaryBuilder) {}

UniversalSummaryForwardVisitor::~UniversalSummaryForwardVisitor() = default;

// A callee with no statements is passed over: the state moves straight to the statement after the
// call, with nothing assigned and no return targets written. Any other callee first gets its
// universal summary with no size limit (limit 0), and falls back to the base visitor's handling
// when the summary is not applied.
void UniversalSummaryForwardVisitor::visit(SatSymbolTable::ASTCall &statement) {
  if (statement.callee->statements.empty()) {
    if (SatStatePtr next = successorAt(statement.next))
      addSuccessor(next);
    return;
  }
  if (!tryUniversalSummary(statement, 0))
    ForwardVisitor::visit(statement);
}

void UniversalSummaryForwardVisitor::visit(SatSymbolTable::ASTReturn &statement) { ForwardVisitor::visit(statement); }

// Returns false, leaving the state untouched, whenever the summary cannot be applied here. Returns
// true once the call is settled by the summary, even when no successor is added because the
// summary's guard or the caller's guard leaves no state.
bool UniversalSummaryForwardVisitor::tryUniversalSummary(SatSymbolTable::ASTCall &statement, int32_t limit) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // Traces cannot be rebuilt through universal summaries, whichever way the
  // summarising engine was chosen.
  if (!options.universalSummaries || options.traceMode != 0 || !summaryBuilder)
    return false;
  SatSymbolTable::Function *callee = statement.callee;
  std::cout << "Looking for universal summary for <" << callee->getName() << ">...\n";
  UniversalSummary *summary = summaryBuilder->getSummary(callee->function);
  if (!summary)
    return false;
  std::cout << "Found universal summary!\n";
  ++ProblemStatistics::instance->universalSummariesUsed;
  // The size test applies only to summaries without assertion entries, and only when a limit is
  // given. For example, with limit 10 and a guard height of 12, the call is left to the base
  // visitor.
  if (summary->assertions.empty() && limit != 0 && limit < summary->guardHeight) {
    std::cout << "Not applying universal summary yet because it's too big...\n";
    return false;
  }
  const size_t globals = symbolTable->globalCount;
  // The inputs are laid out as the summary expects: the caller's current values of the G globals
  // first, then each argument rewritten over the current state. With 3 globals and 2 arguments,
  // input 4 is the second argument.
  std::vector<Formula_nodet *> inputs(current->variables->begin(), current->variables->begin() + globals);
  {
    FormulaMap memo;
    for (Formula_nodet *argument : statement.arguments)
      inputs.push_back(substituteState(factory(), argument, memo, *current, nullptr));
  }
  // One memo is shared by every substitution of this application, covering the assertions, the
  // globals, the return values and the guard.
  SatFormulaBuilder::ApplicationMemo memo;
  if (!summary->assertions.empty()) {
    std::vector<Formula_nodet *> failures;
    for (const auto &entry : summary->assertions)
      failures.push_back(summaryBuilder->substitute(entry.second, inputs, memo));
    // When an assertion inside the callee can fail under the caller's guard, the summary is
    // declined. The call is then handled without it.
    if (isSatisfiable(factory().mkAnd(current->guard, factory().mkOrList(failures))))
      return false;
  }
  SatStatePtr next = successorAt(statement.next);
  if (summary->guard->isFalse() || !next)
    return true;
  // Variables are unshared only when something will be written into the successor's variables.
  if (!summary->returnValues.empty() || !summary->globals.empty())
    next->unshareVariables();
  // Every substitution reads `inputs`, which were taken from the pre-call state, so a global's new
  // value never sees another global's new value. Null entries leave the global as it was.
  for (size_t g = 0; g < summary->globals.size(); ++g)
    if (summary->globals[g])
      next->variables->set(g, summaryBuilder->substitute(summary->globals[g], inputs, memo));
  // Return values are paired with targets up to the shorter of the two lists, and a negative
  // target drops its value.
  for (size_t i = 0; i < summary->returnValues.size() && i < statement.returnTargets.size(); ++i)
    if (statement.returnTargets[i] >= 0)
      next->variables->set(statement.returnTargets[i],
                           summaryBuilder->substitute(summary->returnValues[i], inputs, memo));
  Formula_nodet *guard = summaryBuilder->substitute(summary->guard, inputs, memo);
  std::vector<Formula_nodet *> parts{current->guard, guard};
  // The successor's guard is the caller's guard, the substituted summary guard and, if one is
  // returned, the constraint from `enforceOn`.
  if (Formula_nodet *enforce = enforceOn(statement.function, *next))
    parts.push_back(enforce);
  next->guard = factory().mkAndList(parts);
  if (isSatisfiable(next->guard))
    addSuccessor(next);
  return true;
}

bool UniversalSummaryForwardVisitor::tryNondetSummary(SatSymbolTable::ASTCall &statement) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // Nondeterministic summaries are used only when there is more than one function, the algorithm
  // is ALGO_SUMQBF and the summary mode is not 3.
  if (symbolTable->functions.size() == 1 || options.algorithm != ModelCheckingOptions::ALGO_SUMQBF ||
      options.summaryMode == 3)
    return false;
  SatSymbolTable::Function *callee = statement.callee;
  if (callee->onPathToAssertion) {
    if (!options.quiet)
      std::cout << "<" << callee->getName() << "> might lead to assertion... not using nondet universal summary...\n";
    return false;
  }
  if (!options.quiet)
    std::cout << "Building nondet universal summary for <" << callee->getName() << ">\n";
  ++ProblemStatistics::instance->nondetUniversalSummariesUsed;
  SatStatePtr next = successorAt(statement.next);
  if (!next)
    return true;
  // Both flags mark the successor's path as over-approximated by this summary.
  next->afterNondetSummary = true;
  next->pathEdgeContainsNondetSummary = true;
  bool anyTarget = false;
  for (int32_t target : statement.returnTargets)
    anyTarget = anyTarget || target >= 0;
  // A callee that modifies no variable and writes no return target needs no new values, so the
  // successor is added as it came from `successorAt`.
  if (callee->mod.none() && !anyTarget) {
    addSuccessor(next);
    return true;
  }
  next->unshareVariables();
  // Each index set in the callee's `mod` set that lies within the variables gets a fresh,
  // unconstrained variable. Indices past the end are skipped.
  for (size_t i = callee->mod.find_first(); i != BitSet::npos; i = callee->mod.find_next(i))
    if (i < next->variables->size())
      next->variables->set(i, factory().newVariable());
  // Each non-negative return target also receives a fresh variable.
  for (int32_t target : statement.returnTargets)
    if (target >= 0)
      next->variables->set(target, factory().newVariable());
  // Only when `enforceOn` yields a constraint is the guard rebuilt and checked for satisfiability.
  // Otherwise the successor is added unchecked.
  if (Formula_nodet *enforce = enforceOn(statement.function, *next)) {
    next->guard = factory().mkAnd(current->guard, enforce);
    if (isSatisfiable(next->guard))
      addSuccessor(next);
    return true;
  }
  addSuccessor(next);
  return true;
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("UniversalSummaryForwardVisitor");
