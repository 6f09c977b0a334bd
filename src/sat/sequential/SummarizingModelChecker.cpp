// The summarisation engine's search loop. Path edges are processed
// breadth-first (depth-first with --dfs); within an edge, ordinary statements
// before calls before returns. A violation found on a path that used a
// nondeterministic summary is not reported at once: the search starts again
// from the initial state without nondeterministic summaries, and only a
// violation found on an exact path ends the search.
#include "sat/sequential/SummarizingModelChecker.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "ir/CounterExample.h"
#include "ir/MirskFormatter.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/CounterExampleBuilder.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/ForwardVisitor.h"
#include "sat/sequential/SummarizingForwardVisitor.h"

#include <iostream>

namespace Sat {
namespace Sequential {

// The per-function edge lists are sized once by the symbol table's function count, so indexing
// them by a function's number in addPathEdge stays in range.
SummarizingModelChecker::SummarizingModelChecker(SatSymbolTable *symbolTable)
    : symbolTable(symbolTable), summaryBuilder(symbolTable->program, symbolTable->factory),
      pathEdgesByFunction(symbolTable->functions.size()), history(*symbolTable), nondetHistory(*symbolTable) {}

SummarizingModelChecker::~SummarizingModelChecker() = default;

// When the initial state is null, no edge is added, processEdges returns at once with an empty
// active set, and the run reports success.
void SummarizingModelChecker::check() {
  std::cout << "Starting summarization + QBF fixpoint symbolic simulation\n";
  ForwardVisitor initial(symbolTable, /*noPruning=*/false);
  if (SatStatePtr state = initial.initialState())
    addPathEdge(state);
  SatStatePtr error = processEdges();
  if (error) {
    failed = true;
    errorState = error;
    std::cout << "\nVERIFICATION FAILED\n";
    printCounterExample(error);
  } else {
    std::cout << "\nVERIFICATION SUCCESSFUL\n";
  }
}

// An edge stays in activeEdges while it is drained, so states added to it meanwhile do not queue
// it twice. They are taken by the same processEdge call. It is erased only after its queue is
// empty, and activating it later puts it back on the worklist.
SatStatePtr SummarizingModelChecker::processEdges() {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  while (!activeEdges.empty()) {
    PathEdge *edge = nullptr;
    if (options.dfs) {
      edge = worklist.back();
      worklist.pop_back();
    } else {
      edge = worklist.front();
      worklist.pop_front();
    }
    // A confirmed violation ends the search at once, leaving the other edges queued.
    if (SatStatePtr error = processEdge(edge))
      return error;
    if (!options.quiet)
      std::cout << "Finished edge for <" << edge->function->getName() << ">\n";
    activeEdges.erase(edge);
  }
  return nullptr;
}

SatStatePtr SummarizingModelChecker::processEdge(PathEdge *edge) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  while (SatStatePtr state = edge->take()) {
    if (!quiet)
      std::cout << "Active edges: " << activeEdges.size() << ", edges: " << worklist.size()
                << ", queue size: " << edge->size() << ", " << state->pc->function->getName() << ": "
                << state->pc->number << " " << (state->excludeFromNondet ? "(exclude from nondet)" : "") << "\n";
    // processState returns false only for a confirmed violation, so this state becomes the error
    // state that check reports.
    if (!processState(edge, state))
      return state;
  }
  return nullptr;
}

// Follows the caller chain up to the outermost activation, so a value passed in from a caller that
// used a nondeterministic summary also counts.
bool SummarizingModelChecker::dependsOnNondetSummary(const SatState &state) {
  for (const SatState *level = &state; level; level = level->caller.get())
    if (level->pathEdgeContainsNondetSummary || level->afterNondetSummary)
      return true;
  return false;
}

void SummarizingModelChecker::restartExactly() {
  // Only the first unconfirmed violation starts an exact search. Later ones on nondeterministic
  // paths just drop the state.
  if (exactRestartDone)
    return;
  exactRestartDone = true;
  ++ProblemStatistics::instance->qbfRestartsForTraces;
  ForwardVisitor initial(symbolTable, /*noPruning=*/false);
  if (SatStatePtr state = initial.initialState()) {
    state->excludeFromNondet = true;
    addPathEdge(state);
  }
}

bool SummarizingModelChecker::processState(PathEdge *edge, const SatStatePtr &state) {
  SummarizingForwardVisitor visitor(symbolTable, /*noPruning=*/false, &summaryBuilder, &pathEdgesByFunction);
  visitor.post(edge, state);
  FormulaFactory &factory = *symbolTable->factory;
  for (Formula_nodet *assertion : visitor.getAssertions()) {
    std::cout << "CHECKING ASSERTION\n";
    // A model of guard ∧ ¬assertion is an input that reaches this state and breaks the assertion.
    Formula_nodet *failure = factory.mkAnd(state->guard, factory.mkNot(assertion));
    if (checkAssertion(failure)) {
      std::cout << "Assertion violated\n";
      if (!dependsOnNondetSummary(*state)) {
        violation = failure;
        return false;
      }
      // Over-approximated values: confirm by an exact search.
      restartExactly();
      // The state's successors, new entries and returns are not queued.
      return true;
    }
  }
  for (const SatStatePtr &successor : visitor.getSuccessors())
    addState(edge, successor);
  // addPathEdge returns null when the entry is not new. In that case no caller link is recorded
  // for this edge.
  for (const SatStatePtr &entry : visitor.getNewEntries())
    if (PathEdge *callee = addPathEdge(entry))
      callee->callers.push_back(std::unique_ptr<PathEdge::Caller>(new PathEdge::Caller{edge, entry}));
  for (const auto &directAdd : visitor.getDirectAdds())
    addState(directAdd.first, directAdd.second);
  // Returned states go only to the edge of the first recorded caller. An edge without callers,
  // such as one opened by the initial state, gets nothing back.
  if (!edge->callers.empty() && edge->callers.front()->edge)
    for (const SatStatePtr &returned : visitor.getReturns())
      addState(edge->callers.front()->edge, returned);
  return true;
}

void SummarizingModelChecker::addState(PathEdge *edge, const SatStatePtr &state) {
  if (!isNewEdge(state))
    return;
  // The flag only ever turns on: one nondeterministic state marks the whole edge.
  if (state->pathEdgeContainsNondetSummary)
    edge->containsNondetSummary = true;
  edge->push(state);
  activate(edge);
  recordState(state);
}

PathEdge *SummarizingModelChecker::addPathEdge(const SatStatePtr &state) {
  if (!isNewEdge(state))
    return nullptr;
  // The entry is recorded before the edge exists, so a later equal entry is rejected by isNewEdge
  // and reuses no second edge.
  recordState(state);
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  if (!options.quiet)
    std::cout << "Adding edge for <" << state->pc->function->getName() << ">\n";
  // The edge is owned by pathEdgesByFunction. activeEdges, the worklist and caller links hold raw
  // pointers to it.
  auto edge = std::make_unique<PathEdge>(symbolTable->factory.get(), options.merge, state->pc->function,
                                         state->pathEdgeContainsNondetSummary);
  edge->serial = edgeCount++;
  edge->push(state);
  PathEdge *result = edge.get();
  pathEdgesByFunction[state->pc->function->number].push_back(std::move(edge));
  activate(result);
  return result;
}

bool SummarizingModelChecker::isNewEdge(const SatStatePtr &state) {
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  // States that cannot reach an assertion are cut before any history lookup.
  if (!state->pc->onPathToAssertion) {
    ++statistics.pathsCutNoAssertion;
    return false;
  }
  // An identical state is dropped without touching the cut statistics.
  if (history.findIdentical(*state))
    return false;
  if (state->pathEdgeContainsNondetSummary && nondetHistory.findIdentical(*state))
    return false;
  SatState *entry = state->getEntry();
  // Unless everyStep is set, a state inside a body that is neither a call, a return nor on a cycle
  // skips the covering test. For example, a plain assignment after a function's entry is always
  // accepted here.
  if (!ModelCheckingOptions::instance().everyStep && entry && entry != state.get() &&
      state->pc->kind != SatSymbolTable::CALL && state->pc->kind != SatSymbolTable::RETURN && !state->pc->onCycle)
    return true;
  // Exact states are only checked against the exact history, so a state reached through a
  // nondeterministic summary never cuts an exact one.
  if (history.findCovering(*state) || (state->pathEdgeContainsNondetSummary && nondetHistory.findCovering(*state))) {
    ++statistics.pathsCut;
    ++statistics.pathsFound;
    return false;
  }
  ++statistics.pathsNotCut;
  return true;
}

// Each state goes into exactly one history, chosen by its nondeterministic-summary flag.
void SummarizingModelChecker::recordState(const SatStatePtr &state) {
  if (state->pathEdgeContainsNondetSummary)
    nondetHistory.addState(state);
  else
    history.addState(state);
  ++ProblemStatistics::instance->distinctStates;
}

void SummarizingModelChecker::activate(PathEdge *edge) {
  if (activeEdges.insert(edge).second)
    worklist.push_back(edge);
}

bool SummarizingModelChecker::checkAssertion(Formula_nodet *formula) {
  return checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

Internal::CounterExample::Trace SummarizingModelChecker::buildTrace() {
  // Without a confirmed violation there is no model to read, so the trace is empty.
  if (!errorState)
    return {};
  CounterExampleBuilder builder(solver);
  return builder.build(errorState, violation);
}

void SummarizingModelChecker::printCounterExample(const SatStatePtr &error) {
  const int traceMode = ModelCheckingOptions::instance().traceMode;
  // Only trace modes 2 and 3 print; mode 3 adds line numbers.
  if (traceMode != 2 && traceMode != 3)
    return;
  CounterExampleBuilder builder(solver);
  Internal::CounterExample::Trace trace = builder.build(error, violation);
  ParseAST::CounterExample::Trace source = Internal::CounterExample::bridgeTrace(*symbolTable->program, trace);
  ParseAST::CounterExample::MirskFormatter(&source, /*withLineNumbers=*/traceMode == 3).format(std::cout);
  std::cout << "\n";
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("SummarizingModelChecker");
