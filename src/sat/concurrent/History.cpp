// The reached-state store of the concurrent engines. A stored state Y covers
// a new state X at the same locations when for every choice of X's inputs
// there are inputs of Y such that X's guard implies Y's and the two agree on
// the variables live at the locations: a 2QBF for the QBF solver chain.
// Constants decide many tests without a solver.
#include "sat/concurrent/History.h"

#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/QBFCache.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"
#include "sat/sequential/FormulaMarks.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace Sat {
namespace Concurrent {

namespace {

void printLetters(const char *head, const std::vector<Formula_nodet *> &values) {
  std::cout << head;
  for (Formula_nodet *value : values)
    std::cout << " " << (value->isTrue() ? "T" : value->isFalse() ? "F" : "?");
  std::cout << "\n";
}

// Adds the pair to `variables` unless both values are constants; false when
// two differing constants decide the test.
bool selectVariable(Formula_nodet *y, Formula_nodet *x, History::Variables &variables) {
  if (y->isConstant() && x->isConstant())
    return y->kind == x->kind;
  variables.emplace_back(y, x);
  return true;
}

// The locals of the frames thread t returns into, as far as they are live
// after the calls (the chains have the same call statements).
bool selectCallerLocals(const ConcurrentState::ThreadState &y, const ConcurrentState::ThreadState &x, size_t globals,
                        History::Variables &variables) {
  const ConcurrentState::ThreadState *yFrame = &y;
  const ConcurrentState::ThreadState *xFrame = &x;
  while (yFrame->caller && xFrame->caller) {
    const ConcurrentState::ThreadState &yCaller = yFrame->caller->threads.at(yFrame->callerThread);
    const ConcurrentState::ThreadState &xCaller = xFrame->caller->threads.at(xFrame->callerThread);
    const SatSymbolTable::ASTBase *after = xCaller.pc ? xCaller.pc->getNext() : nullptr;
    const size_t count = xCaller.locals ? xCaller.locals->size() : 0;
    for (size_t i = 0; i < count; ++i) {
      const size_t index = globals + i;
      if (after && index < after->alive.size() && after->alive.test(index) &&
          !selectVariable(yCaller.locals->at(i), xCaller.locals->at(i), variables))
        return false;
    }
    yFrame = &yCaller;
    xFrame = &xCaller;
  }
  return true;
}

// The compared values: live globals (liveness in y), the live locals of the
// given threads (liveness in x) and of the frames they return into; false
// when constants decide.
bool selectVariables(const ConcurrentState &y, const ConcurrentState &x, int onlyThread,
                     History::Variables &variables) {
  const size_t globals = x.globalCount();
  for (size_t j = 0; j < globals; ++j)
    if (y.isAlive(j, 0) && !selectVariable(y.value(j, 0), x.value(j, 0), variables))
      return false;
  for (size_t t = 0; t < x.threads.size(); ++t) {
    if (onlyThread >= 0 && static_cast<int>(t) != onlyThread)
      continue;
    const auto &locals = x.threads[t].locals;
    const size_t count = locals ? locals->size() : 0;
    for (size_t i = 0; i < count; ++i)
      if (x.isAlive(globals + i, t) && !selectVariable(y.value(globals + i, t), x.value(globals + i, t), variables))
        return false;
    if (x.threads[t].pc && !selectCallerLocals(y.threads.at(t), x.threads[t], globals, variables))
      return false;
  }
  return true;
}

void printComparison(const History::Variables &variables) {
  std::vector<Formula_nodet *> xs, ys;
  for (const auto &pair : variables) {
    ys.push_back(pair.first);
    xs.push_back(pair.second);
  }
  printLetters("X:  ", xs);
  printLetters("Y:  ", ys);
}

} // namespace

History::History(FormulaFactory &factory) : factory(factory) {}

History::~History() = default;

bool History::isCompatible(const ConcurrentState &stored, const ConcurrentState &candidate) {
  if (!stored.hasSameCallChains(candidate))
    return false;
  if (stored.atomic)
    return candidate.atomic && stored.prevThread == candidate.prevThread;
  return !candidate.atomic;
}

bool History::SymmetryLess::operator()(const SymmetryKey &a, const SymmetryKey &b) const {
  StatementLess less;
  for (size_t t = 0; t < a.size() && t < b.size(); ++t) {
    if (std::lexicographical_compare(a[t].begin(), a[t].end(), b[t].begin(), b[t].end(), less))
      return true;
    if (std::lexicographical_compare(b[t].begin(), b[t].end(), a[t].begin(), a[t].end(), less))
      return false;
  }
  return a.size() < b.size();
}

// Threads run the same program: a thread's future depends on its statement,
// its frames and its values, not on its number. Renumbering threads that
// also share their start statement (the key of environment steps) and their
// parking place maps the runs of a state onto those of the renumbered one.
History::SymmetryKey History::symmetryKey(const ConcurrentState &state, std::vector<int> *order) {
  const size_t count = state.threads.size();
  SymmetryKey signatures(count);
  for (size_t t = 0; t < count; ++t) {
    const ConcurrentState::ThreadState &thread = state.threads[t];
    std::vector<SatSymbolTable::ASTBase *> &signature = signatures[t];
    signature = {thread.entry, thread.pc, thread.parked};
    for (const ConcurrentState::ThreadState *frame = &thread; frame->caller;) {
      frame = &frame->caller->threads.at(frame->callerThread);
      signature.push_back(frame->pc);
    }
  }
  std::vector<int> sorted(count);
  for (size_t t = 0; t < count; ++t)
    sorted[t] = static_cast<int>(t);
  StatementLess less;
  auto localsLess = [&](int a, int b) {
    const auto &x = state.threads[a].locals;
    const auto &y = state.threads[b].locals;
    const size_t xs = x ? x->size() : 0, ys = y ? y->size() : 0;
    for (size_t i = 0; i < xs && i < ys; ++i)
      if ((*x)[i]->serial != (*y)[i]->serial)
        return (*x)[i]->serial < (*y)[i]->serial;
    return xs < ys;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
    const auto &x = signatures[a];
    const auto &y = signatures[b];
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), less))
      return true;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), less))
      return false;
    return localsLess(a, b);
  });
  SymmetryKey key;
  key.reserve(count);
  for (int t : sorted)
    key.push_back(std::move(signatures[t]));
  if (order)
    *order = std::move(sorted);
  return key;
}

void History::addState(const ConcurrentStatePtr &state) {
  globalStates[state->locations()].push_back(state);
  symmetricStates[symmetryKey(*state)].push_back(state);
}

bool History::findRenumberedCovering(const StateList &states, const ConcurrentState &u) {
  if (states.empty())
    return false;
  std::vector<int> uOrder, yOrder;
  symmetryKey(u, &uOrder);
  const LocationVector locations = u.locations();
  std::vector<int> pairing(uOrder.size());
  for (const ConcurrentStatePtr &stored : states) {
    if (stored->threads.size() != u.threads.size() || stored->locations() == locations)
      continue;
    symmetryKey(*stored, &yOrder);
    // Thread uOrder[i] of u meets thread yOrder[i] of the stored state.
    for (size_t i = 0; i < uOrder.size(); ++i)
      pairing[uOrder[i]] = yOrder[i];
    const ConcurrentState renumbered(*stored, pairing);
    if (isCompatible(renumbered, u) && subsumes(renumbered, u))
      return true;
  }
  return false;
}

bool History::isReached(const ConcurrentStatePtr &u, ComparedStates &compared) {
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  bool covered = findCovering(globalStates[u->locations()], u, compared);
  if (!covered) {
    auto found = symmetricStates.find(symmetryKey(*u));
    covered = found != symmetricStates.end() && findRenumberedCovering(found->second, *u);
  }
  if (covered) {
    ++statistics.pathsCut;
    return true;
  }
  ++statistics.distinctStates;
  ++statistics.pathsNotCut;
  ++newGlobalStateCount;
  return false;
}

bool History::findCovering(const StateList &list, const ConcurrentStatePtr &u, ComparedStates &compared) {
  for (const ConcurrentStatePtr &stored : list) {
    if (!isCompatible(*stored, *u))
      continue;
    if (subsumes(*stored, *u))
      return true;
    compared[u.get()].push_back(stored);
  }
  return false;
}

bool History::subsumes(const ConcurrentState &y, const ConcurrentState &x) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet) {
    std::cout << "Checking global state fixpoint @ ";
    ConcurrentState::printLocations(std::cout, x.locations()) << "\n";
  }
  if (isTriviallyCovered(y, x))
    return true;
  return coversOnSelected(y, x, -1);
}

bool History::isTriviallyCovered(const ConcurrentState &y, const ConcurrentState &x) {
  if (x.threads.empty())
    return true;
  bool running = false;
  for (size_t t = 0; t < x.threads.size() && t < y.threads.size(); ++t)
    running = running || y.threads[t].pc;
  return !running || x.guard->isFalse();
}

bool History::coversOnSelected(const ConcurrentState &y, const ConcurrentState &x, int onlyThread) {
  Variables variables;
  if (!selectVariables(y, x, onlyThread, variables))
    return false;
  if (variables.empty() && y.guard->isTrue())
    return true;
  if (!ModelCheckingOptions::instance().quiet)
    printComparison(variables);
  // The same nodes on both sides: the stored state's inputs can copy the
  // new state's, and no solver is needed.
  bool identical = y.guard->isTrue() || y.guard == x.guard;
  for (size_t i = 0; identical && i < variables.size(); ++i)
    identical = variables[i].first == variables[i].second;
  if (identical || coversWithSharedInputs(y, x, variables))
    return true;
  return checkInclusion(y, x, variables);
}

// With the inputs both states share taken alike, and every other input of
// either free: when x's guard implies y's and equal values for every such
// choice, y's inputs can copy x's, and y covers x. One SAT test in place of
// the QBF; its failure decides nothing.
bool History::coversWithSharedInputs(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables) {
  std::vector<Formula_nodet *> roots{x.guard, y.guard};
  for (const auto &pair : variables) {
    roots.push_back(pair.first);
    roots.push_back(pair.second);
  }
  Sequential::clearVisitedFrom(roots);
  Cnf cnf;
  const uint32_t xGuard = x.guard->toCnf(cnf);
  std::vector<uint32_t> covered{y.guard->toCnf(cnf)};
  for (const auto &pair : variables)
    covered.push_back(cnf.equivGate(pair.first->toCnf(cnf), pair.second->toCnf(cnf)));
  cnf.addClause({xGuard});
  cnf.addClause({Cnf::negate(cnf.andGateList(covered))});
  MinisatSolver solver;
  return !solver.solve(cnf);
}

// The QBF's inputs of y are all its own (y is encoded apart from x).
bool History::coversByProjection(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables) {
  std::vector<Formula_nodet *> xRoots{x.guard}, yRoots{y.guard};
  for (const auto &pair : variables) {
    yRoots.push_back(pair.first);
    xRoots.push_back(pair.second);
  }
  return Sequential::coversByValueVectors(xRoots, yRoots);
}

bool History::checkInclusion(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables) {
  QCnf query;
  buildInclusionQbf(y, x, variables, query);
  if (query.getNumVars() > Sequential::valueVectorMinVariables && variables.size() <= Sequential::valueVectorMaxValues)
    return coversByProjection(y, x, variables);
  QBFSolver &solver = getQBFSolver();
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    printRunning(std::cout, solver.name(), query) << endLine;
  return solver.solve(query, quiet);
}

void History::buildInclusionQbf(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables,
                                QCnf &query) {
  std::vector<Formula_nodet *> xRoots{x.guard}, yRoots{y.guard};
  for (const auto &pair : variables) {
    yRoots.push_back(pair.first);
    xRoots.push_back(pair.second);
  }
  Sequential::clearVisitedFrom(xRoots);
  std::vector<uint32_t> xLiterals;
  for (Formula_nodet *root : xRoots)
    xLiterals.push_back(root->toCnf(query));
  std::set<uint32_t> universal;
  Sequential::collectNondetLiterals(xRoots, universal);
  Sequential::clearVisitedFrom(yRoots);
  std::vector<uint32_t> yLiterals;
  for (Formula_nodet *root : yRoots)
    yLiterals.push_back(root->toCnf(query));

  std::vector<uint32_t> conjuncts;
  for (size_t i = 1; i < xLiterals.size(); ++i)
    conjuncts.push_back(query.equivGate(yLiterals[i], xLiterals[i]));
  conjuncts.push_back(yLiterals[0]);
  const uint32_t covered = query.andGateList(conjuncts);
  query.addClause({Cnf::negate(xLiterals[0]), covered});

  addCoveragePrefix(query, universal);
}

bool History::checkInclusionWithInputs(const ConcurrentState &y, const ConcurrentState &x, const Variables &variables) {
  if (y.atomic != x.atomic)
    return false;
  return checkInclusion(y, x, variables);
}

void History::recordMerge(const ConcurrentStatePtr &u, const ConcurrentStatePtr &m, const ComparedStates &compared) {
  cacheInclusions(u, compared);
  cacheInclusions(m, compared);
}

// Every stored state s was compared with answered "not covered". That
// answer also holds for s after merges: a merged state keeps every valuation
// it had (its selector can pick the old values). So the recorded answer is
// false; with --ignore-qbf-error a "not covered" may be a failed solver
// call, and nothing is recorded.
void History::cacheInclusions(const ConcurrentStatePtr &s, const ComparedStates &compared) {
  const auto found = compared.find(s.get());
  if (found == compared.end())
    return;
  QBFCache *cache = QBFCache::instance();
  if (!cache || ModelCheckingOptions::instance().ignoreQbfError)
    return;
  for (const ConcurrentStatePtr &stored : found->second) {
    QCnf query;
    buildComparedInclusionQbf(*stored, *s, query);
    if (query.numClauses() <= 1 || cache->lookup(query))
      continue;
    cache->insertRecorded(query, /*answer=*/false);
    ++ProblemStatistics::instance->qbfCacheUpdates;
  }
}

void History::buildComparedInclusionQbf(const ConcurrentState &y, const ConcurrentState &x, QCnf &query) {
  if (isTriviallyCovered(y, x))
    return;
  Variables variables;
  if (!selectVariables(y, x, -1, variables) || (variables.empty() && y.guard->isTrue()) || !isCompatible(y, x))
    return;
  buildInclusionQbf(y, x, variables, query);
}

void History::sizeComparedInclusionQbfs(const ConcurrentStatePtr &s, const ComparedStates &compared) {
  const auto found = compared.find(s.get());
  if (found == compared.end())
    return;
  for (const ConcurrentStatePtr &stored : found->second) {
    QCnf query;
    buildComparedInclusionQbf(*stored, *s, query);
  }
}

void History::clear() {
  globalStates.clear();
  symmetricStates.clear();
  threadStates.clear();
  newGlobalStateCount = 0;
  newThreadStateCount = 0;
}

bool History::checkVerbose(const ConcurrentStatePtr &u, ComparedStates &compared) {
  const bool local = isLocalFixpoint(u);
  const bool global = isReached(u, compared);
  if (!ModelCheckingOptions::instance().quiet)
    std::cout << "Local fixpoint: " << (local ? "yes" : "no") << ", global fixpoint: " << (global ? "yes" : "no")
              << ", #local: " << newThreadStateCount << ", #global: " << newGlobalStateCount << "\n";
  if (local && !global) {
    for (const ConcurrentState::ThreadState &thread : u->threads)
      if (thread.pc && thread.pc->alive.any()) {
        std::cout << "*** Found Candidate! ***\n";
        throw CandidateFoundException();
      }
  }
  return global;
}

bool History::isLocalFixpoint(const ConcurrentStatePtr &u) {
  bool result = true;
  for (size_t t = 0; t < u->threads.size(); ++t)
    if (!isThreadStateReached(threadStates[t], t, u))
      result = false;
  return result;
}

bool History::isThreadStateReached(StatementStates &states, int thread, const ConcurrentStatePtr &u) {
  StateList &list = states[u->threads[thread].pc];
  for (const ConcurrentStatePtr &stored : list)
    if (isCompatible(*stored, *u) && threadSubsumes(*stored, thread, *u))
      return true;
  list.push_back(u);
  ++newThreadStateCount;
  return false;
}

bool History::threadSubsumes(const ConcurrentState &y, int thread, const ConcurrentState &x) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  SatSymbolTable::ASTBase *pc = y.threads.at(thread).pc;
  if (!quiet) {
    std::cout << "Checking local state fixpoint @ t" << thread << ":";
    if (pc)
      std::cout << pc->function->getName() << ":" << pc->number;
    else
      std::cout << "<dead>";
    std::cout << "\n";
  }
  if (!pc || x.guard->isFalse())
    return true;
  return coversOnSelected(y, x, thread);
}

} // namespace Concurrent
} // namespace Sat
