// SAT-based path fixpoint tests on sequential states. All states of a path at
// one statement are encoded into one CNF (shared nodes get one literal); for
// every pair a disjunction of "variable i differs" selectors is added, so the
// CNF is unsatisfiable exactly when every valuation that satisfies all guards
// makes some pair equal.
#include "sat/sequential/SatHistory.h"
#include "support/StandardOutput.h"

#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/sequential/FormulaMarks.h"
#include "support/Messenger.h"

#include <algorithm>
#include <iostream>

namespace Sat {
namespace Sequential {

namespace {

// One state as the fixpoint tests see it: the literals of its guard and of its
// value formulas, with the formulas kept for the constant test.
struct EncodedValues {
  std::vector<Formula_nodet *> formulas;
  std::vector<uint32_t> literals;
};

// A null state, or one without a value vector, gives two empty lists, so a pair walk over it
// collects nothing. Each value is encoded into the shared CNF here; the guard is not.
EncodedValues encodeValues(const SatState *state, Cnf &cnf) {
  EncodedValues encoded;
  if (!state || !state->variables)
    return encoded;
  for (Formula_nodet *value : *state->variables) {
    encoded.formulas.push_back(value);
    encoded.literals.push_back(value->toCnf(cnf));
  }
  return encoded;
}

void collectRoots(const SatState *state, std::vector<Formula_nodet *> &roots) {
  if (!state)
    return;
  if (state->guard)
    roots.push_back(state->guard);
  if (state->variables)
    roots.insert(roots.end(), state->variables->begin(), state->variables->end());
}

enum class PairWalk_t { DROPPED, COLLECTED };

// Walks the variables of one pair of value lists with the constant rule:
// differing constants drop the pair, equal constants are passed over, every
// other variable is collected into `differing`.
PairWalk_t walkPair(const EncodedValues &p, const EncodedValues &q, std::vector<size_t> &differing, size_t offset) {
  // Only the common prefix is walked: with 5 and 3 values, variables 3 and 4 are never compared.
  const size_t count = std::min(p.formulas.size(), q.formulas.size());
  for (size_t i = 0; i < count; ++i) {
    Formula_nodet *a = p.formulas[i];
    Formula_nodet *b = q.formulas[i];
    if (a->isConstant() && b->isConstant()) {
      // Two distinct constants can never be equal under any valuation, so this pair can never
      // repeat and adds no constraint.
      if (a->kind != b->kind)
        return PairWalk_t::DROPPED;
      continue;
    }
    // Non-constant values are collected even when both are the same node. The offset shifts
    // indices when two lists are walked into one vector.
    differing.push_back(offset + i);
  }
  return PairWalk_t::COLLECTED;
}

bool solveFixpointCnf(const Cnf &cnf) {
  MinisatSolver solver;
  printRunning(std::cout, solver.name(), cnf) << endLine;
  return !solver.solve(cnf);
}

} // namespace

SatHistory::SatHistory(void *) {}

SatHistory::~SatHistory() = default;

void SatHistory::addState(const SatStatePtr &state) { states.push_back(state); }

SatHistory::StateList SatHistory::statesOnSameStack(const SatStatePtr &state) {
  StateList result;
  // Walks the predecessor chain, nearest first. A candidate must match the statement and the stack
  // depth before its call stack is compared.
  for (SatStatePtr earlier = state->prev; earlier; earlier = earlier->prev) {
    if (earlier->pc != state->pc || earlier->stackDepth != state->stackDepth)
      continue;
    const SatState *mine = state.get();
    const SatState *theirs = earlier.get();
    bool sameStack = true;
    // Climbs both caller chains in step while this state's side still has a nonzero depth,
    // comparing each call-site statement. A chain that ends early counts as the same stack only
    // when both chains end at once.
    for (uint32_t depth = mine->stackDepth; depth != 0; depth = mine->stackDepth) {
      mine = mine->caller.get();
      theirs = theirs->caller.get();
      if (!mine || !theirs) {
        sameStack = !mine && !theirs;
        break;
      }
      if (mine->pc != theirs->pc) {
        sameStack = false;
        break;
      }
    }
    if (sameStack)
      result.push_back(earlier);
  }
  return result;
}

Formula_nodet *SatHistory::differenceFormula(FormulaFactory &factory, const SatState &a, const SatState &b) {
  // Both states hold the very same value vector, so no variable can differ and the result is
  // constant false.
  if (a.variables == b.variables)
    return factory.getFalse();
  std::vector<Formula_nodet *> parts;
  std::vector<Formula_nodet *> selectors;
  const size_t count = std::min(a.variables->size(), b.variables->size());
  for (size_t i = 0; i < count; ++i) {
    Formula_nodet *valueA = (*a.variables)[i];
    Formula_nodet *valueB = (*b.variables)[i];
    if (valueA == valueB)
      continue;
    Formula_nodet *selector = factory.newVariable();
    Formula_nodet *notSelector = factory.mkNot(selector);
    // Together these two clauses let the selector be true only when exactly one of the two values
    // is true, that is, when the values differ.
    parts.push_back(factory.mkOrList({factory.mkNot(valueA), factory.mkNot(valueB), notSelector}));
    parts.push_back(factory.mkOrList({valueA, valueB, notSelector}));
    selectors.push_back(selector);
  }
  parts.push_back(factory.mkOrList(selectors));
  return factory.mkAndList(parts);
}

bool SatHistory::checkPathFixpoint(StateList &path, const SatStatePtr &state) {
  // An empty path answers false and leaves `path` unchanged; otherwise `state` is appended and
  // stays in the caller's list.
  if (path.empty())
    return false;
  path.push_back(state);
  std::vector<Formula_nodet *> roots;
  for (const SatStatePtr &member : path)
    collectRoots(member.get(), roots);
  // Clears marks from the roots of the whole path before any formula is encoded into the one CNF
  // below.
  clearVisitedFrom(roots);

  Cnf cnf;
  std::vector<EncodedValues> encoded;
  encoded.reserve(path.size());
  for (const SatStatePtr &member : path) {
    // Each guard is asserted as a unit clause, so only valuations under which every state of the
    // path holds are considered.
    cnf.addClause({member->guard->toCnf(cnf)});
    encoded.push_back(encodeValues(member.get(), cnf));
  }

  bool clausesAdded = false;
  std::vector<size_t> differing;
  for (size_t p = 0; p < encoded.size(); ++p)
    for (size_t q = p + 1; q < encoded.size(); ++q) {
      differing.clear();
      if (walkPair(encoded[p], encoded[q], differing, 0) == PairWalk_t::DROPPED)
        continue;
      // Every variable of this pair is an equal constant, so the two states are equal under every
      // valuation and the path is a fixpoint without a solver call.
      if (differing.empty())
        return true;
      std::vector<uint32_t> anyDiffers;
      for (size_t i : differing) {
        const uint32_t pLiteral = encoded[p].literals[i];
        const uint32_t qLiteral = encoded[q].literals[i];
        // A fresh `differs` variable implies that exactly one of the two literals is true, that
        // is, variable i takes different values in the two states.
        const uint32_t differs = cnf.newVar();
        cnf.addClause({Cnf::negate(pLiteral), Cnf::negate(qLiteral), Cnf::negate(differs)});
        cnf.addClause({pLiteral, qLiteral, Cnf::negate(differs)});
        anyDiffers.push_back(differs);
      }
      cnf.addClause(anyDiffers);
      clausesAdded = true;
    }
  // When every pair was dropped, no two states can ever be equal, so the path is not at a
  // fixpoint.
  if (!clausesAdded)
    return false;
  return solveFixpointCnf(cnf);
}

bool SatHistory::checkSummaryPathFixpoint(StateList &path, const SatStatePtr &state) {
  if (path.empty())
    return false;
  path.push_back(state);
  // The result is null for a state without a predecessor, or when the predecessor has no caller.
  auto callSiteOf = [](const SatStatePtr &member) -> const SatState * {
    return member->prev ? member->prev->caller.get() : nullptr;
  };
  std::vector<Formula_nodet *> roots;
  for (const SatStatePtr &member : path) {
    collectRoots(member.get(), roots);
    collectRoots(callSiteOf(member), roots);
  }
  clearVisitedFrom(roots);

  Cnf cnf;
  std::vector<EncodedValues> callSites;
  std::vector<EncodedValues> encoded;
  for (const SatStatePtr &member : path) {
    const SatState *callSite = callSiteOf(member);
    // A missing call site or call-site guard is replaced by the CNF's true literal, which
    // satisfies the two-literal clause below.
    const uint32_t callSiteGuard = callSite && callSite->guard ? callSite->guard->toCnf(cnf) : cnf.getTrueLiteral();
    cnf.addClause({callSiteGuard, member->guard->toCnf(cnf)});
    callSites.push_back(encodeValues(callSite, cnf));
    encoded.push_back(encodeValues(member.get(), cnf));
  }

  bool pairCounted = false;
  std::vector<size_t> differing;
  for (size_t p = 0; p < encoded.size(); ++p)
    for (size_t q = p + 1; q < encoded.size(); ++q) {
      differing.clear();
      // A pair is dropped when either its call-site values or its state values hold a differing
      // constant. State indices are shifted past the call-site values so that both lists fit in
      // one `differing` vector.
      if (walkPair(callSites[p], callSites[q], differing, 0) == PairWalk_t::DROPPED)
        continue;
      if (walkPair(encoded[p], encoded[q], differing, callSites[p].formulas.size()) == PairWalk_t::DROPPED)
        continue;
      if (differing.empty())
        return true;
      pairCounted = true;
    }
  if (!pairCounted)
    return false;
  return solveFixpointCnf(cnf);
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("SatHistory");
