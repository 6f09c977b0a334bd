// Bounded breadth-first symbolic exploration: depth d executes the states
// that are d statements away from the states queued before the call, merged
// per statement and call context, and tests every assertion met.
#include "sat/sequential/BoundedModelChecker.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/ForwardVisitor.h"

#include <iostream>

namespace Sat {
namespace Sequential {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("BoundedModelChecker");

// The queue gets the program's formula factory, and the checker keeps a reference to the table, so
// the table must outlive the checker.
BoundedModelChecker::BoundedModelChecker(SatSymbolTable *program) : program(*program), queue(program->factory.get()) {}

BoundedModelChecker::~BoundedModelChecker() = default;

void BoundedModelChecker::check() {}

void BoundedModelChecker::addState(const SatStatePtr &state) {
  queue.push(state);
  // The counter goes up for every state passed in, including one the queue merges into a state
  // already queued, so it counts state objects and not queue entries.
  ++ProblemStatistics::instance->distinctStates;
}

bool BoundedModelChecker::isSatisfiable(Formula_nodet *formula) {
  return checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

void BoundedModelChecker::explore() {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  const uint64_t bound = options.bmcDepth;
  std::cout << "Exploring paths up to length: " << bound << "\n";
  std::cout << "Starting BMC Symbolic Simulation\n";
  // With a bound of 3, depths 0, 1 and 2 are explored, and the test at depth 3 reports success
  // even if successors are still queued. With bound 0 the loop ends only at a depth that queued no
  // successor.
  for (uint64_t depth = 0;; ++depth) {
    // Without a bound an empty queue means every path has ended.
    if ((bound != 0 && depth >= bound) || (bound == 0 && queue.empty())) {
      std::cout << "\nVERIFICATION SUCCESSFUL\n";
      return;
    }
    std::cout << "Exploring paths with up to length " << depth << " queue size " << queue.size() << "...\n";
    LocationMergingQueue states(program.factory.get());
    // The swap moves this depth's states into `states`, so successors queued by `processState`
    // land in the emptied `queue` and wait for the next depth.
    states.swap(queue);
    while (SatStatePtr state = states.take()) {
      // The first violated assertion ends the whole exploration, and the rest of this depth's
      // states are never processed.
      if (!processState(state)) {
        std::cout << "\nVERIFICATION FAILED\n";
        return;
      }
      if (!options.quiet)
        std::cout << "Worklist size: " << states.size() << " " << state->pc->function->getName() << ": "
                  << state->pc->number << "\n";
    }
  }
}

bool BoundedModelChecker::processState(const SatStatePtr &state) {
  // A new visitor per state keeps the assertions and successors read below to those of this one
  // state.
  ForwardVisitor visitor(&program, ModelCheckingOptions::instance().noPruning);
  visitor.post(state);
  FormulaFactory &factory = *program.factory;
  for (Formula_nodet *assertion : visitor.getAssertions()) {
    std::cout << "CHECKING ASSERTION\n";
    // A satisfiable guard ∧ ¬assertion means some input that reaches this state makes the
    // assertion false. The state is kept for `hasFailed`.
    if (isSatisfiable(factory.mkAnd(state->guard, factory.mkNot(assertion)))) {
      std::cout << "Assertion violated\n";
      errorState = state;
      return false;
    }
  }
  for (const SatStatePtr &successor : visitor.getSuccessors())
    addState(successor);
  for (const SatStatePtr &successor : visitor.getUncheckedSuccessors())
    addState(successor);
  return true;
}

} // namespace Sequential
} // namespace Sat
