// Calls and returns of the summarisation engine. A call whose callee entry is
// covered by the entry of an existing path edge of the callee reuses that
// edge: each recorded exit state is copied onto the new entry (the path from
// the edge's entry to the exit is cloned with the entry's formulas renamed to
// the new entry's), and the calling edge is registered for later exits. A
// return records its exit state and serves every caller of its edge.
#include "sat/sequential/SummarizingForwardVisitor.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/QbfHistory.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <unordered_set>

namespace Sat {
namespace Sequential {

// The first `globals` values of `from` written over those of `to`; values that
// are already the same node are left, so shared nodes stay shared.
static void copyGlobals(const SatState::Variables &from, SatState::Variables &to, size_t globals) {
  for (size_t i = 0; i < globals; ++i) {
    Formula_nodet *value = from[i];
    // Skipping identical nodes avoids set calls that would copy tree nodes of the persistent
    // vector.
    if (to[i] != value)
      to.set(i, value);
  }
}

SummarizingForwardVisitor::SummarizingForwardVisitor(SatSymbolTable *symbolTable, bool noPruning,
                                                     UniversalSATSummaryBuilder *summaryBuilder,
                                                     EdgeLists *pathEdgesByFunction)
    : UniversalSummaryForwardVisitor(symbolTable, noPruning, summaryBuilder), pathEdgesByFunction(pathEdgesByFunction) {
}

SummarizingForwardVisitor::~SummarizingForwardVisitor() = default;

void SummarizingForwardVisitor::post(PathEdge *edge, const SatStatePtr &state) {
  // The edge is recorded before the state is handed on, so the call and return visits for this
  // state know which path edge it belongs to.
  currentEdge = edge;
  ForwardVisitor::post(state);
}

bool SummarizingForwardVisitor::mayReachAssertion(SatSymbolTable::Function *callee) {
  // Depth-first search over the call graph from `callee`, keyed by function number so that
  // recursive calls are followed once. It answers true as soon as any reachable function holds an
  // assertion, and false when none does.
  std::set<int32_t> seen{callee->number};
  std::vector<SatSymbolTable::Function *> pending{callee};
  while (!pending.empty()) {
    SatSymbolTable::Function *function = pending.back();
    pending.pop_back();
    for (SatSymbolTable::ASTBase *statement : function->statements) {
      if (statement->kind == SatSymbolTable::ASSERT)
        return true;
      if (SatSymbolTable::ASTCall *call = statement->asCall())
        if (seen.insert(call->callee->number).second)
          pending.push_back(call->callee);
    }
  }
  return false;
}

void SummarizingForwardVisitor::visit(SatSymbolTable::ASTCall &statement) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  SatSymbolTable::Function *callee = statement.callee;
  // A callee without statements is stepped over: the state moves to the statement after the call,
  // constrained only by the callee's enforce formula evaluated on the successor's values. An
  // unsatisfiable guard drops it.
  if (callee->statements.empty()) {
    SatStatePtr next = successorAt(statement.next);
    if (!next)
      return;
    if (callee->enforce) {
      FormulaMap memo;
      next->guard = factory().mkAnd(current->guard, substituteState(factory(), callee->enforce, memo, *next, nullptr));
      if (!isSatisfiable(next->guard))
        return;
    }
    addSuccessor(next);
    return;
  }
  // The order of summary attempts depends on the mode. States of an exact search try only
  // universal summaries, and so does mode 3. Mode 0 tries universal then nondeterministic, mode 2
  // nondeterministic then universal, and any other mode universal with argument 5 before
  // nondeterministic. The first that succeeds ends the visit.
  if (current->excludeFromNondet) {
    if (tryUniversalSummary(statement, 0))
      return;
  } else if (options.summaryMode == 3) {
    if (tryUniversalSummary(statement, 0))
      return;
  } else if (options.summaryMode == 0) {
    if (tryUniversalSummary(statement, 0) || tryNondetSummary(statement))
      return;
  } else if (options.summaryMode == 2) {
    if (tryNondetSummary(statement) || tryUniversalSummary(statement, 0))
      return;
  } else if (tryUniversalSummary(statement, 5) || tryNondetSummary(statement)) {
    return;
  }

  // No summary applied, so the call is entered. A null entry means the callee's enforce condition
  // made the call infeasible.
  SatStatePtr entry = makeCalleeEntry(statement, current);
  if (!entry)
    return;
  ProblemStatistics::instance->maxStackDepth = std::max(ProblemStatistics::instance->maxStackDepth, entry->stackDepth);
  for (const std::unique_ptr<PathEdge> &edge : (*pathEdgesByFunction)[callee->number]) {
    // The entry function's initial edge has no caller to return to.
    if (edge->callers.empty() || !edge->callers.front()->edge)
      continue;
    // The first caller's entry stands for the edge's entry; the new entry must be covered by it
    // for the edge's exits to be reused.
    const SatStatePtr &covering = edge->callers.front()->entry;
    // An exact search may only reuse edges that never used nondeterministic
    // summaries.
    if (entry->excludeFromNondet && !covering->excludeFromNondet)
      continue;
    if (!options.quiet)
      writeProgress(std::cout, "Looking in path summary list...\n");
    bool covered = false;
    {
      QbfHistory history(*symbolTable);
      covered = history.checkStateFixpoint(*covering, *entry);
    }
    if (covered) {
      if (!options.quiet)
        std::cout << "Found applicable path summary for <" << callee->getName() << ">\n";
      // Exits recorded so far are copied onto the new entry now. Registering the caller afterwards
      // lets exits found later reach it through applySummaryToCallers.
      applyPathSummary(edge.get(), entry);
      edge->callers.push_back(std::unique_ptr<PathEdge::Caller>(new PathEdge::Caller{currentEdge, entry}));
      return;
    }
  }
  if (!options.quiet)
    std::cout << "Entering function <" << callee->getName() << ">\n";
  // No edge covers the entry, so it is queued to open a new path edge of the callee.
  newEntries.push_back(entry);
}

SatStatePtr SummarizingForwardVisitor::makeCalleeEntry(SatSymbolTable::ASTCall &call, const SatStatePtr &state) {
  SatSymbolTable::Function *callee = call.callee;
  // The entry stands before the callee's first statement and points to the calling state both as
  // predecessor and as caller, which is how a return finds where to resume.
  auto entry = std::make_shared<SatState>(callee->statements[0]);
  entry->prev = state;
  entry->caller = state;
  entry->setEntrySelf();
  entry->stackDepth = state->stackDepth + 1;
  entry->guard = state->guard;
  entry->excludeFromNondet = state->excludeFromNondet;
  const size_t globals = symbolTable->globalCount;
  // Values are the caller's globals, then each argument instantiated on the calling state with one
  // shared memo, then fresh inputs up to the callee's local count. With 3 globals, 2 arguments and
  // 4 locals, the vector holds 3 + 2 + 2 = 7 values.
  auto values = std::make_shared<SatState::Variables>(state->variables->begin(), state->variables->begin() + globals);
  FormulaMap memo;
  for (Formula_nodet *argument : call.arguments)
    values->push_back(substituteState(factory(), argument, memo, *state, nullptr));
  while (values->size() < globals + callee->localCount)
    values->push_back(factory().newVariable());
  entry->variables = values;
  if (callee->enforce && !callee->enforce->isTrue()) {
    FormulaMap enforceMemo;
    entry->guard =
        factory().mkAnd(state->guard, substituteState(factory(), callee->enforce, enforceMemo, *entry, nullptr));
    // An unsatisfiable guard returns null, and the call is not entered.
    if (!isSatisfiable(entry->guard))
      return nullptr;
  }
  return entry;
}

void SummarizingForwardVisitor::applyPathSummary(PathEdge *edge, const SatStatePtr &entry) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  // A snapshot of the exits recorded at the moment of the call.
  const std::vector<SatStatePtr> exits = edge->summaries;
  for (const SatStatePtr &exit : exits) {
    // An exact search does not take exits whose path edge used a nondeterministic summary.
    if (entry->excludeFromNondet && exit->pathEdgeContainsNondetSummary)
      continue;
    SatStatePtr result = instantiateSummary(exit, entry);
    // A null result means the call has no statement to return to.
    if (result && isSatisfiable(result->guard)) {
      if (!quiet)
        std::cout << "Successfully applied summary\n";
      ++ProblemStatistics::instance->pathSummariesUsed;
      addSuccessor(result);
    } else if (!quiet) {
      std::cout << "Failed to apply summary\n";
    }
  }
}

void SummarizingForwardVisitor::visit(SatSymbolTable::ASTReturn &statement) {
  PathEdge *edge = currentEdge;
  // A return with no edge, or in the entry function's initial edge, ends a whole path and is only
  // counted.
  if (!edge || edge->callers.empty() || !edge->callers.front()->edge) {
    ++ProblemStatistics::instance->pathsFound;
    return;
  }
  // The exit is recorded before any caller is served, so later calls covered by this edge also see
  // it.
  edge->summaries.push_back(current);
  const PathEdge::Caller &first = *edge->callers.front();
  const SatStatePtr &callState = current->caller;
  // The first caller is served here by direct construction. The call statement is read from the
  // predecessor of the first caller's entry.
  SatSymbolTable::ASTCall *call = first.entry->prev->pc->asCall();
  if (call->next) {
    auto next = std::make_shared<SatState>(call->next);
    next->prev = current;
    // The successor resumes in the calling state's context: its caller, its path-edge entry, and
    // one stack level less than the returning state.
    next->caller = callState->caller;
    next->setEntry(callState->getEntryPtr(callState));
    next->stackDepth = current->stackDepth - 1;
    next->guard = current->guard;
    next->pathEdgeContainsNondetSummary =
        current->pathEdgeContainsNondetSummary || callState->pathEdgeContainsNondetSummary;
    next->excludeFromNondet = current->excludeFromNondet;
    // Locals come from the calling state and globals from the returning state. Each return value j
    // lands in target j when that target is not negative.
    auto values = std::make_shared<SatState::Variables>(*callState->variables);
    const size_t globals = symbolTable->globalCount;
    copyGlobals(*current->variables, *values, globals);
    FormulaMap memo;
    for (size_t j = 0; j < call->returnTargets.size() && j < statement.values.size(); ++j)
      if (call->returnTargets[j] >= 0)
        values->set(call->returnTargets[j], substituteState(factory(), statement.values[j], memo, *current, nullptr));
    next->variables = values;
    bool feasible = true;
    SatSymbolTable::Function *callerFunction = call->function;
    if (callerFunction->enforce && !callerFunction->enforce->isTrue()) {
      FormulaMap enforceMemo;
      next->guard = factory().mkAnd(current->guard,
                                    substituteState(factory(), callerFunction->enforce, enforceMemo, *next, nullptr));
      feasible = isSatisfiable(next->guard);
    }
    // An infeasible successor is not queued and is not counted as a built summary.
    if (feasible) {
      ++ProblemStatistics::instance->pathSummariesBuilt;
      if (!ModelCheckingOptions::instance().quiet)
        std::cout << "Adding directly to queue of <" << first.edge->function->getName() << ">\n";
      returns.push_back(next);
    }
  }
  // The other callers are served even when the first caller's enforce
  // condition rejects the return.
  applySummaryToCallers(edge, current);
}

void SummarizingForwardVisitor::applySummaryToCallers(PathEdge *edge, const SatStatePtr &exit) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  // Index 0 is skipped because the visit of the return already served the first caller directly.
  for (size_t i = 1; i < edge->callers.size(); ++i) {
    const PathEdge::Caller &record = *edge->callers[i];
    if (record.entry->excludeFromNondet && exit->pathEdgeContainsNondetSummary)
      continue;
    SatStatePtr result = instantiateSummary(exit, record.entry);
    if (result && isSatisfiable(result->guard)) {
      if (!quiet)
        std::cout << "Successfully applied summary\n";
      ++ProblemStatistics::instance->pathSummariesUsed;
      // The result is queued with the caller's edge, not the current one, so it continues in the
      // caller's path edge.
      directAdds.emplace_back(record.edge, result);
    } else if (!quiet) {
      std::cout << "Failed to apply summary\n";
    }
  }
}

// The states between a summary's edge entry and the exit state, as the
// copy of that path takes them: the exit first, then along merge records and
// predecessors, stopping at the entry.
static std::vector<SatStatePtr> summaryPathStates(const SatStatePtr &exit) {
  // A null entry (the initial edge) never matches, so the walk then follows predecessors to the
  // start of the chain.
  SatState *origin = exit->getEntry();
  std::vector<SatStatePtr> order;
  std::vector<SatStatePtr> pending{exit};
  std::set<const SatState *> seen{exit.get()};
  // Depth-first with `seen`, so a state reached both as predecessor and as merged state is listed
  // once. The entry's merge records are still followed; its predecessor is not.
  while (!pending.empty()) {
    SatStatePtr source = pending.back();
    pending.pop_back();
    order.push_back(source);
    for (const SatState::MergeRecord &record : source->merged)
      if (seen.insert(record.state.get()).second)
        pending.push_back(record.state);
    if (source.get() != origin && source->prev && seen.insert(source->prev.get()).second)
      pending.push_back(source->prev);
  }
  return order;
}

// Whether a formula of the path reaches one of the entry's own inputs other
// than through a node the renaming replaces as a whole (folding can expose a
// part of an entry value, as when an AND list absorbs the entry's guard).
static bool pathReachesEntryInputs(const std::vector<SatStatePtr> &path, const FormulaMap &renaming,
                                   const std::unordered_set<const Formula_nodet *> &entryInputs) {
  std::unordered_set<const Formula_nodet *> seen;
  std::vector<Formula_nodet *> pending;
  // Constants and renamed nodes end the walk because they are kept or replaced whole. Any other
  // node is expanded into its operands once.
  auto visit = [&](Formula_nodet *node) {
    if (node && !node->isConstant() && !renaming.count(node) && seen.insert(node).second)
      pending.push_back(node);
  };
  for (const SatStatePtr &state : path) {
    visit(state->guard);
    state->variables->forEach(visit);
    for (const SatState::MergeRecord &record : state->merged)
      visit(record.selector);
  }
  while (!pending.empty()) {
    Formula_nodet *node = pending.back();
    pending.pop_back();
    // Reaching an input of the edge entry means the copied path would use that input outside a
    // renamed node.
    if (node->kind == Formula_nodet::FRESH && entryInputs.count(node))
      return true;
    forEachOperand(node, visit);
  }
  return false;
}

SatStatePtr SummarizingForwardVisitor::instantiateSummary(const SatStatePtr &exit, const SatStatePtr &entry) {
  SatState *origin = exit->getEntry();
  const BitSet &entryAlive = origin->pc->alive;
  // Indices past the entry statement's alive set count as alive.
  auto isAlive = [&entryAlive](size_t i) { return i >= entryAlive.size() || entryAlive[i]; };
  std::vector<Formula_nodet *> liveRoots{origin->guard};
  for (size_t i = 0; i < origin->variables->size(); ++i)
    if (isAlive(i))
      liveRoots.push_back((*origin->variables)[i]);
  std::unordered_set<const Formula_nodet *> liveNodes;
  // Every node under the entry's guard and live values. This keeps a dead value from being renamed
  // when it is also part of a live one.
  forEachReachable(liveRoots, [&liveNodes](Formula_nodet *node) { liveNodes.insert(node); });
  // Values dead at the entry are never read by the callee; they carry over
  // the new entry's values (so that the copied path shows them), unless the
  // node also occurs in a live value or the guard of the entry.
  auto renameDeadValues = [&](FormulaMap &renaming) {
    for (size_t i = 0; i < origin->variables->size() && i < entry->variables->size(); ++i) {
      Formula_nodet *value = (*origin->variables)[i];
      if (!isAlive(i) && !value->isConstant() && !liveNodes.count(value))
        renaming.insert({value, (*entry->variables)[i]});
    }
  };
  // The entry's guard and live values become the new entry's, so the copied
  // path is written over the new entry and does not repeat the history that
  // led to the edge's entry. That is exact only where the path reads the
  // edge entry's inputs through those whole nodes; otherwise the copied path
  // keeps copies of the entry's inputs, and equations (below) tie the copied
  // entry values to the new entry's live values.
  const std::vector<SatStatePtr> path = summaryPathStates(exit);
  FormulaMap renaming;
  renaming.insert({origin->guard, entry->guard});
  // Constants are not renamed; a live constant is checked through its equation below.
  for (size_t i = 0; i < origin->variables->size() && i < entry->variables->size(); ++i)
    if (isAlive(i) && !(*origin->variables)[i]->isConstant())
      renaming.insert({(*origin->variables)[i], (*entry->variables)[i]});
  renameDeadValues(renaming);
  std::unordered_set<const Formula_nodet *> entryInputs;
  std::vector<Formula_nodet *> entryRoots{origin->guard};
  origin->variables->forEach([&entryRoots](Formula_nodet *value) { entryRoots.push_back(value); });
  // Fresh inputs under any entry value, alive or dead, or under the entry guard.
  forEachReachable(entryRoots, [&entryInputs](Formula_nodet *node) {
    if (node->kind == Formula_nodet::FRESH)
      entryInputs.insert(node);
  });
  if (pathReachesEntryInputs(path, renaming, entryInputs)) {
    // The fallback keeps only the guard and the dead values renamed. Live values are then copied
    // with fresh inputs and tied by the equations.
    renaming.clear();
    renaming.insert({origin->guard, entry->guard});
    renameDeadValues(renaming);
  }
  const SatStatePtr &callState = entry->prev;
  SatSymbolTable::ASTCall *call = callState->pc->asCall();
  if (!call->next)
    return nullptr;
  // Shifts the copies so that the copied exit lands one level below the calling state: with call
  // depth 4 and exit depth 2 the offset is 3 and the exit copy stands at 5. Unsigned wrap cancels:
  // with call depth 0 and exit depth 3, the offset wraps to 2^32 - 2, and 3 + offset gives 1.
  const uint32_t offset = callState->stackDepth - exit->stackDepth + 1;
  std::pair<SatStatePtr, SatStatePtr> copies = cloneSummaryPath(exit, renaming, offset);
  const SatStatePtr &first = copies.first;
  const SatStatePtr &second = copies.second;

  auto result = std::make_shared<SatState>(call->next);
  // The result continues from the copied exit in the calling state's context, at the calling
  // state's depth.
  result->prev = second;
  result->caller = callState->caller;
  result->setEntry(callState->getEntryPtr(callState));
  result->stackDepth = callState->stackDepth;
  result->pathEdgeContainsNondetSummary =
      callState->pathEdgeContainsNondetSummary || second->pathEdgeContainsNondetSummary;
  result->excludeFromNondet = entry->excludeFromNondet;
  // The copied entry hangs below the calling state, so the result's predecessor chain passes
  // through the copied path into the caller's history.
  first->prev = callState;

  // The guard joins the new entry's guard, the copied exit's guard and, for each live variable,
  // the equality of the new entry's value with the copied entry's.
  std::vector<Formula_nodet *> parts{entry->guard, second->guard};
  for (size_t i = 0; i < entry->variables->size(); ++i)
    if (isAlive(i))
      parts.push_back(factory().mkEq((*entry->variables)[i], (*first->variables)[i]));

  // Locals come from the calling state and globals from the copied exit. Return values are
  // instantiated on the copied exit when it stands at a return.
  auto values = std::make_shared<SatState::Variables>(*callState->variables);
  const size_t globals = symbolTable->globalCount;
  copyGlobals(*second->variables, *values, globals);
  result->variables = values;
  if (SatSymbolTable::ASTReturn *ret = second->pc->asReturn()) {
    FormulaMap memo;
    for (size_t j = 0; j < call->returnTargets.size() && j < ret->values.size(); ++j)
      if (call->returnTargets[j] >= 0)
        values->set(call->returnTargets[j], substituteState(factory(), ret->values[j], memo, *second, nullptr));
  }
  SatSymbolTable::Function *callerFunction = call->function;
  // The caller function's enforce formula is evaluated on the result's values and joins the guard.
  if (callerFunction->enforce && !callerFunction->enforce->isTrue()) {
    FormulaMap memo;
    parts.push_back(substituteState(factory(), callerFunction->enforce, memo, *result, nullptr));
  }
  result->guard = factory().mkAndList(parts);
  return result;
}

std::pair<SatStatePtr, SatStatePtr> SummarizingForwardVisitor::cloneSummaryPath(const SatStatePtr &exit,
                                                                                FormulaMap &renaming, uint32_t offset) {
  SatState *origin = exit->getEntry();
  // Source states by serial of visit, so that the copies are made in a fixed
  // order (fresh inputs of the renaming are numbered in that order).
  const std::vector<SatStatePtr> order = summaryPathStates(exit);
  std::map<const SatState *, SatStatePtr> clones;
  std::map<const SatState::Variables *, std::shared_ptr<SatState::Variables>> copiedValues;
  uint32_t &maxDepth = ProblemStatistics::instance->maxStackDepth;
  // First pass: one copy per source state with renamed guard and values, so every clone exists
  // before the second pass links them.
  for (const SatStatePtr &source : order) {
    auto copy = std::make_shared<SatState>(source->pc);
    copy->stackDepth = source->stackDepth + offset;
    maxDepth = std::max(maxDepth, copy->stackDepth);
    copy->recursionDepth = source->recursionDepth;
    copy->afterNondetSummary = source->afterNondetSummary;
    copy->pathEdgeContainsNondetSummary = source->pathEdgeContainsNondetSummary;
    copy->excludeFromNondet = source->excludeFromNondet;
    // Points at the first state of a copy chain, so copies of copies still refer to the state that
    // was copied first.
    copy->copiedFrom = source->copiedFrom ? source->copiedFrom : source;
    copy->guard = renameFormula(source->guard, renaming);
    // Sources that share one value vector get one shared copy, and the single renaming map is used
    // for every formula of the path.
    auto found = copiedValues.find(source->variables.get());
    if (found != copiedValues.end()) {
      copy->variables = found->second;
    } else {
      auto values = std::make_shared<SatState::Variables>();
      values->reserve(source->variables->size());
      source->variables->forEach([&](Formula_nodet *value) { values->push_back(renameFormula(value, renaming)); });
      copiedValues.emplace(source->variables.get(), values);
      copy->variables = values;
    }
    clones.emplace(source.get(), copy);
  }
  // Second pass: merge and predecessor links point to clones. Entry and caller links fall back to
  // the original state when it lies outside the copied path.
  for (const SatStatePtr &source : order) {
    const SatStatePtr &copy = clones[source.get()];
    SatState *sourceEntry = source->getEntry();
    if (sourceEntry == source.get()) {
      copy->setEntrySelf();
    } else if (sourceEntry) {
      auto found = clones.find(sourceEntry);
      copy->setEntry(found != clones.end() ? found->second : source->getEntryPtr(source));
    }
    for (const SatState::MergeRecord &record : source->merged)
      copy->merged.push_back({renameFormula(record.selector, renaming), clones[record.state.get()]});
    if (source->caller) {
      auto found = clones.find(source->caller.get());
      copy->caller = found != clones.end() ? found->second : source->caller;
    }
    // The copied entry gets no predecessor here; instantiateSummary links it to the calling state.
    if (source.get() != origin && source->prev)
      copy->prev = clones[source->prev.get()];
  }
  return {clones[origin], clones[exit.get()]};
}

// Fresh variables get fresh copies; program variables stay.
Formula_nodet *SummarizingForwardVisitor::renameFormula(Formula_nodet *formula, FormulaMap &renaming) {
  auto leafImage = [this](Formula_nodet *leaf) {
    return leaf->kind == Formula_nodet::FRESH ? factory().newVariable() : leaf;
  };
  return rebuildFormula(factory(), formula, renaming, leafImage, /*memoisePrimed=*/true,
                        /*equivalenceLeftFirst=*/true);
}

bool SummarizingForwardVisitor::isCoveredOnInputs(const SatState &y, const SatState &x, Formula_nodet *guard) {
  const SatState::Variables &yValues = *y.variables;
  const SatState::Variables &xValues = *x.variables;
  const SatSymbolTable::VariableSet &alive = x.pc->alive;
  // Only the inputs of y's function are compared: the globals and its arguments, which come first
  // among the values. With 2 globals and 1 argument, that is indices 0 to 2.
  const size_t inputs = static_cast<size_t>(symbolTable->globalCount) + static_cast<size_t>(y.pc->function->argCount);
  std::vector<uint32_t> compared;
  for (uint32_t i = 0; i < inputs && i < yValues.size() && i < xValues.size(); ++i) {
    if (i < alive.size() && !alive[i])
      continue;
    // Two differing constants in a live input rule out coverage without a solver call.
    if (yValues[i]->isConstant() && xValues[i]->isConstant() && yValues[i]->kind != xValues[i]->kind)
      return false;
    // The same node is equal on both sides and needs no comparison.
    if (yValues[i] != xValues[i])
      compared.push_back(i);
  }
  return checkSubsumption(y, x, compared, guard);
}

bool SummarizingForwardVisitor::checkSubsumption(const SatState &y, const SatState &x,
                                                 const std::vector<uint32_t> &compared, Formula_nodet *guard) {
  std::vector<Formula_nodet *> xValues, yValues;
  for (uint32_t i : compared) {
    xValues.push_back((*x.variables)[i]);
    yValues.push_back((*y.variables)[i]);
  }
  if (!ModelCheckingOptions::instance().quiet) {
    // Prints T, F or ? for each compared value: constant true, constant false, or anything else.
    auto letters = [](const char *head, const std::vector<Formula_nodet *> &values) {
      std::cout << head;
      for (Formula_nodet *value : values)
        std::cout << " " << (value->isTrue() ? "T" : value->isFalse() ? "F" : "?");
      std::cout << "\n";
    };
    letters("X:  ", xValues);
    letters("Y:  ", yValues);
  }
  QCnf query;
  // The given guard replaces y's own guard when it is not null. The answer is the QBF solver's
  // result on the coverage query.
  QbfHistory::buildCoverageQuery(query, x.guard, guard != nullptr ? guard : y.guard, xValues, yValues);
  QBFSolver &solver = getQBFSolver();
  printRunning(std::cout, solver.name(), query) << endLine;
  return solver.solve(query, /*quiet=*/false);
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("SummarizingForwardVisitor");
