// Concurrent states, the reached-state history's shortcuts and the queues on
// a small two-function program.
#include "ConcurrentHarness.h"
#include "support/ProgramText.h"

#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/SatASTBuilder.h"
#include "sat/Cnf.h"
#include "sat/QBFCache.h"
#include "sat/QCnf.h"
#include "sat/QelimLibSolver.h"
#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/History.h"
#include "sat/concurrent/StateQueue.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Sat;
using namespace Sat::Concurrent;

namespace {

// Each test gets a fresh two-function program and its SAT table. The options changed here are
// restored in `TearDown`, except `quiet`, which is set back to false rather than to its earlier
// value.
class ConcurrentStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.quiet = true;
    // The built-in QBF solver behind the cache, as the engine's default chain.
    savedSolver = options.qbfSolver;
    savedCache = options.qbfCache;
    options.qbfSolver = ModelCheckingOptions::QBF_QELIM;
    options.qbfCache = true;
    // Global g; w copies g into its local y; main copies g into x, calls w, then writes x back to
    // g.
    program = TestSupport::buildProgram("decl g;\n"
                                        "void w() begin decl y; y := g; end\n"
                                        "void main() begin decl x; x := g; w(); g := x; end\n");
    prepareUnoptimised(*program);
    factory = std::make_shared<FormulaFactory>();
    builder = std::make_unique<SatASTBuilder>(program.get(), factory, /*ssaMode=*/false);
    builder->build();
    table = builder->getTable();
    // The tests rely on `functions[0]` being main and `functions[1]` being w, for example in the
    // printed "t0:main:0".
    ASSERT_EQ(2u, table->functions.size());
    for (SatSymbolTable::Function *function : table->functions)
      ASSERT_FALSE(function->statements.empty()) << function->getName();
  }
  void TearDown() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.quiet = false;
    options.qbfSolver = savedSolver;
    options.qbfCache = savedCache;
  }

  // A state with main's first statement in thread 0 and w's in thread 1.
  ConcurrentStatePtr twoThreads() {
    // The state has one global and a true guard. Each thread stands at its function's first
    // statement, and each values vector is built from a count and one new variable. Every call
    // therefore makes new variables, so two states from here share no value nodes.
    auto state = std::make_shared<ConcurrentState>();
    state->globals = std::make_shared<ConcurrentState::Values>(1, factory->newVariable());
    state->guard = factory->getTrue();
    for (SatSymbolTable::Function *function : {table->functions[0], table->functions[1]}) {
      ConcurrentState::ThreadState thread;
      thread.pc = function->statements.front();
      thread.locals = std::make_shared<ConcurrentState::Values>(function->localCount, factory->newVariable());
      state->threads.push_back(thread);
    }
    return state;
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::shared_ptr<FormulaFactory> factory;
  std::unique_ptr<SatASTBuilder> builder;
  SatSymbolTable *table = nullptr;
  ModelCheckingOptions::QBFSolver_t savedSolver = ModelCheckingOptions::QBF_SKIZZO;
  bool savedCache = false;
};

TEST_F(ConcurrentStateTest, CopyUnsharesOnlyTheWrittenVector) {
  ConcurrentStatePtr first = twoThreads();
  // The copy takes a parent, a thread and a pc. `value(1, 0)` reads thread 0's first local, since
  // scope 0 is the globals and scope t+1 is thread t. Writing it gives only the copy its own
  // thread-0 vector; the other vectors stay shared with the parent.
  auto copy = std::make_shared<ConcurrentState>(first.get(), 0, first->threads[0].pc);
  Formula_nodet *before = first->value(1, 0);
  copy->setValue(1, 0, factory->getTrue());
  EXPECT_EQ(before, first->value(1, 0));
  EXPECT_TRUE(copy->value(1, 0)->isTrue());
  EXPECT_EQ(first->globals, copy->globals);
  EXPECT_EQ(first->threads[1].locals, copy->threads[1].locals);
  EXPECT_NE(first->threads[0].locals, copy->threads[0].locals);
}

TEST_F(ConcurrentStateTest, TerminatingCopies) {
  ConcurrentStatePtr first = twoThreads();
  // With -2 the copy keeps every location and records -2 as the previous thread. With a thread
  // index, that thread ends and its pc becomes null.
  ConcurrentState environment(first.get(), -2);
  EXPECT_EQ(first->locations(), environment.locations());
  EXPECT_EQ(-2, environment.prevThread);
  ConcurrentState ended(first.get(), 1);
  EXPECT_EQ(nullptr, ended.threads[1].pc);
  std::ostringstream text;
  ConcurrentState::printLocations(text, ended.locations());
  EXPECT_EQ("t0:main:0 t1:<dead>", text.str());
  // Ending thread 0 too leaves no thread alive. A dead thread still reports its function.
  ConcurrentState allEnded(&ended, 0);
  EXPECT_FALSE(allEnded.isAlive(0, 0));
  EXPECT_EQ(table->functions[1], allEnded.threadFunction(1));
}

TEST_F(ConcurrentStateTest, NewestTrueSelectorResolvesTheMerge) {
  ConcurrentStatePtr receiver = twoThreads();
  ConcurrentStatePtr first = twoThreads(), second = twoThreads();
  receiver->merge(*factory, first);
  receiver->merge(*factory, second);
  for (int firstValue = 0; firstValue < 2; ++firstValue) {
    Cnf cnf;
    Formula_nodet *c1 = receiver->merged.front().selector, *c2 = receiver->merged.back().selector;
    // `toCnf` marks visited nodes, so the marks are cleared before encoding into each new CNF.
    // Otherwise the second round would skip nodes already marked.
    c1->clearVisited();
    c2->clearVisited();
    const uint32_t l1 = c1->toCnf(cnf), l2 = c2->toCnf(cnf);
    // The second selector is forced true and the first takes both values. In both rounds the
    // newest merged state wins, whatever the older selector is.
    cnf.addClause({firstValue ? l1 : Cnf::negate(l1)});
    cnf.addClause({l2});
    MinisatSolver solver;
    ASSERT_TRUE(solver.solve(cnf));
    EXPECT_EQ(second.get(), receiver->resolveMerge(solver));
  }
}

TEST_F(ConcurrentStateTest, HistoryShortcutsAndCompatibility) {
  History history(*factory);
  ConcurrentStatePtr stored = twoThreads();
  stored->setGlobal(0, factory->getTrue());
  ConcurrentStatePtr candidate = twoThreads();
  candidate->setGlobal(0, factory->getFalse());
  // g is live at both threads' first statements: differing constants decide.
  EXPECT_FALSE(history.subsumes(*stored, *candidate));
  candidate->setGlobal(0, factory->getTrue());
  // Copies the stored locals so that the atomic flags and previous threads are all that differ.
  candidate->threads[0].setLocal(0, stored->threads[0].locals->at(0));
  candidate->threads[1].setLocal(0, stored->threads[1].locals->at(0));
  // Inside an atomic section only a state of the same thread may cover.
  stored->atomic = true;
  stored->prevThread = 0;
  candidate->atomic = true;
  candidate->prevThread = 1;
  // Two atomic states are compatible only with the same previous thread. An atomic state and a
  // non-atomic one are never compatible.
  EXPECT_FALSE(History::isCompatible(*stored, *candidate));
  candidate->prevThread = 0;
  EXPECT_TRUE(History::isCompatible(*stored, *candidate));
  candidate->atomic = false;
  EXPECT_FALSE(History::isCompatible(*stored, *candidate));
}

TEST_F(ConcurrentStateTest, MergingQueueMergesAtSameLocations) {
  History history(*factory);
  MergingQueue queue(history, *factory);
  ConcurrentStatePtr a = twoThreads(), b = twoThreads(), c = twoThreads();
  // A dead thread 1 puts c at other locations, so c is queued apart instead of merged.
  c->threads[1].pc = nullptr;
  const uint32_t mergedBefore = ProblemStatistics::instance->statesMerged;
  // `push` returns the queued state the new one was merged into, or null when it was queued as
  // new. Here only b merges, so two states remain and the merge counter rises by one.
  EXPECT_EQ(nullptr, queue.push(a));
  EXPECT_EQ(a, queue.push(b));
  EXPECT_EQ(nullptr, queue.push(c));
  EXPECT_EQ(2u, queue.size());
  EXPECT_EQ(mergedBefore + 1, ProblemStatistics::instance->statesMerged);
  // An atomic state of another thread is no candidate.
  ConcurrentStatePtr atomic = twoThreads();
  atomic->atomic = true;
  atomic->prevThread = 1;
  EXPECT_EQ(nullptr, queue.findMergeCandidate(atomic));
  // The simple queue never merges, so two identical states both stay.
  SimpleQueue simple(history, *factory);
  simple.push(twoThreads());
  simple.push(twoThreads());
  EXPECT_EQ(2u, simple.size());
}

// States inside w reached through different calls (other caller states with
// other values of main's x) merge; the receiver returns into a frame of its
// own whose x follows the selector, and the callers stay as they were.
TEST_F(ConcurrentStateTest, MergeJoinsDifferingCallerFrames) {
  SatSymbolTable::Function *main = table->functions[0], *w = table->functions[1];
  SatSymbolTable::ASTBase *call = nullptr;
  for (SatSymbolTable::ASTBase *statement : main->statements)
    if (statement->asCall())
      call = statement;
  ASSERT_NE(nullptr, call);
  // Each caller stands at main's call with its own constant x.
  auto callerAt = [&](Formula_nodet *x) {
    ConcurrentStatePtr caller = twoThreads();
    caller->threads[0].pc = call;
    caller->threads[0].setLocal(0, x);
    return caller;
  };
  ConcurrentStatePtr callerTrue = callerAt(factory->getTrue()), callerFalse = callerAt(factory->getFalse());
  // The state sits in w in thread 0 and points at its caller's state through a raw pointer. The
  // caller states must therefore outlive it.
  auto inside = [&](const ConcurrentStatePtr &caller) {
    ConcurrentStatePtr state = twoThreads();
    state->threads[0].pc = w->statements.front();
    state->threads[0].locals = std::make_shared<ConcurrentState::Values>(w->localCount, factory->newVariable());
    state->threads[0].caller = caller.get();
    state->threads[0].callerThread = 0;
    return state;
  };
  ConcurrentStatePtr receiver = inside(callerTrue), other = inside(callerFalse);
  // No call in thread 0: another call chain, no candidate.
  ConcurrentStatePtr outside = twoThreads();
  outside->threads[0].pc = w->statements.front();
  // A state in w with no caller frame belongs to another call chain and cannot merge.
  EXPECT_FALSE(receiver->canMergeWith(*outside));
  ASSERT_TRUE(receiver->canMergeWith(*other));

  History history(*factory);
  MergingQueue queue(history, *factory);
  EXPECT_EQ(nullptr, queue.push(receiver));
  EXPECT_EQ(receiver, queue.push(other));
  EXPECT_EQ(1u, queue.size());
  const ConcurrentState *frame = receiver->threads[0].caller;
  ASSERT_NE(nullptr, frame);
  // The merge gives the receiver a new caller frame and leaves both original callers untouched.
  EXPECT_NE(callerTrue.get(), frame);
  const ConcurrentState::ThreadState &merged = frame->threads.at(receiver->threads[0].callerThread);
  EXPECT_EQ(call, merged.pc);
  EXPECT_TRUE(callerTrue->threads[0].locals->at(0)->isTrue());
  EXPECT_TRUE(callerFalse->threads[0].locals->at(0)->isFalse());
  // x after the return is the merged-in caller's value exactly when the
  // selector picks the merged-in state.
  Formula_nodet *selector = receiver->merged.back().selector;
  for (int pick = 0; pick < 2; ++pick) {
    Cnf cnf;
    selector->clearVisited();
    merged.locals->at(0)->clearVisited();
    const uint32_t literal = selector->toCnf(cnf);
    merged.locals->at(0)->toCnf(cnf);
    cnf.addClause({pick ? literal : Cnf::negate(literal)});
    MinisatSolver solver;
    ASSERT_TRUE(solver.solve(cnf));
    Formula_nodet::ValueMemo memo;
    EXPECT_EQ(pick ? 0 : 2, merged.locals->at(0)->evaluate(solver, memo)) << "selector " << pick;
  }
}

// A stored state that a queued state was compared with stays "not covering"
// when another state is merged into the queued one: the history records that
// answer for the merged state, the solver agrees, and the next identical
// query is answered from the record.
TEST_F(ConcurrentStateTest, MergeRecordsProvenNonCoverage) {
  // The cache exists because `SetUp` turns `qbfCache` on.
  QBFCache *cache = QBFCache::instance();
  ASSERT_NE(nullptr, cache);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  History history(*factory);
  ConcurrentStatePtr stored = twoThreads();
  stored->setGlobal(0, factory->getTrue());
  history.addState(stored);
  ConcurrentStatePtr queued = twoThreads(), arriving = twoThreads();
  ComparedStates compared;
  // `isReached` fails and records that queued was compared with the one stored state.
  ASSERT_FALSE(history.isReached(queued, compared));
  ASSERT_EQ(1u, compared[queued.get()].size());
  MergingQueue queue(history, *factory);
  ASSERT_EQ(nullptr, queue.push(queued));
  ASSERT_EQ(queued, queue.push(arriving));

  const uint32_t updates = statistics.qbfCacheUpdates, used = statistics.qbfCacheUpdatesUsed;
  // Because stored did not cover queued, the merged queued state is recorded as not covered by
  // stored. That writes exactly one cache entry, which the cache lookup and the solver then both
  // confirm.
  history.recordMerge(arriving, queued, compared);
  EXPECT_EQ(updates + 1, statistics.qbfCacheUpdates);
  QCnf query;
  history.buildComparedInclusionQbf(*stored, *queued, query);
  ASSERT_GT(query.numClauses(), 1u);
  EXPECT_EQ(std::optional<bool>(false), cache->lookup(query));
  EXPECT_FALSE(QelimLibSolver().solve(query, /*quiet=*/true));

  // Recording again finds the entry and adds nothing.
  history.recordMerge(arriving, queued, compared);
  EXPECT_EQ(updates + 1, statistics.qbfCacheUpdates);
  EXPECT_FALSE(history.subsumes(*stored, *queued));
  EXPECT_EQ(used + 1, statistics.qbfCacheUpdatesUsed);
  // A state nothing was compared with records nothing.
  history.cacheInclusions(twoThreads(), compared);
  EXPECT_EQ(updates + 1, statistics.qbfCacheUpdates);
}

TEST_F(ConcurrentStateTest, MergeRecordsNothingWhenSolverErrorsAreIgnored) {
  // The flag is reset before the expectation, so a failed check cannot leave it set for later
  // tests; `TearDown` does not restore it.
  ModelCheckingOptions::instance().ignoreQbfError = true;
  History history(*factory);
  ConcurrentStatePtr stored = twoThreads(), queued = twoThreads();
  stored->setGlobal(0, factory->getTrue());
  history.addState(stored);
  ComparedStates compared;
  history.isReached(queued, compared);
  queued->merge(*factory, twoThreads());
  const uint32_t updates = ProblemStatistics::instance->qbfCacheUpdates;
  history.recordMerge(queued, queued, compared);
  ModelCheckingOptions::instance().ignoreQbfError = false;
  EXPECT_EQ(updates, ProblemStatistics::instance->qbfCacheUpdates);
}

TEST_F(ConcurrentStateTest, ComparedInclusionQbfOnlyWhereNoShortcutDecides) {
  History history(*factory);
  ConcurrentStatePtr stored = twoThreads(), candidate = twoThreads();
  // `built` says whether a real query comes out, meaning more than one clause. The shortcuts and
  // incompatible atomic flags leave only a trivial query.
  struct Case {
    const char *name;
    Formula_nodet *storedGlobal, *candidateGlobal;
    bool candidateAtomic;
    bool built;
  };
  const std::vector<Case> cases = {
      {"free values", factory->getTrue(), factory->newVariable(), false, true},
      {"differing constants", factory->getTrue(), factory->getFalse(), false, false},
      {"equal constants, no other pair", factory->getTrue(), factory->getTrue(), false, false},
      {"incompatible atomic flags", factory->getTrue(), factory->newVariable(), true, false},
  };
  // Equal constant locals: the global is the only pair left.
  for (const ConcurrentStatePtr &state : {stored, candidate})
    for (ConcurrentState::ThreadState &thread : state->threads)
      for (size_t i = 0; i < thread.locals->size(); ++i)
        thread.setLocal(i, factory->getTrue());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stored->setGlobal(0, c.storedGlobal);
    candidate->setGlobal(0, c.candidateGlobal);
    candidate->atomic = c.candidateAtomic;
    QCnf query;
    history.buildComparedInclusionQbf(*stored, *candidate, query);
    EXPECT_EQ(c.built, query.numClauses() > 1);
  }
  // sizeComparedInclusionQbfs builds and drops the same queries quietly.
  candidate->atomic = false;
  candidate->setGlobal(0, factory->newVariable());
  history.addState(stored);
  ComparedStates compared;
  ASSERT_FALSE(history.isReached(candidate, compared));
  // With `quiet` set by the fixture, sizing the queries prints nothing.
  testing::internal::CaptureStdout();
  history.sizeComparedInclusionQbfs(candidate, compared);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(ConcurrentStateTest, InclusionWithInputsNeverAcrossAtomicFlags) {
  History history(*factory);
  ConcurrentStatePtr stored = twoThreads(), candidate = twoThreads();
  Formula_nodet *input = factory->newVariable();
  stored->setGlobal(0, input);
  candidate->setGlobal(0, factory->mkNot(input));
  const History::Variables variables{{stored->value(0, 0), candidate->value(0, 0)}};
  // The stored global is an input of its own: it can take every value.
  EXPECT_TRUE(history.checkInclusionWithInputs(*stored, *candidate, variables));
  candidate->atomic = true;
  EXPECT_FALSE(history.checkInclusionWithInputs(*stored, *candidate, variables));
  stored->setGlobal(0, factory->getTrue());
  candidate->atomic = false;
  const History::Variables fixed{{stored->value(0, 0), candidate->value(0, 0)}};
  // A stored constant true cannot match not-input for every value of the input.
  EXPECT_FALSE(history.checkInclusionWithInputs(*stored, *candidate, fixed));
}

// The vectors of values each state can take decide coverage as the QBF does:
// the stored state's inputs are its own even where it shares nodes with the
// new one.
TEST_F(ConcurrentStateTest, ProjectionAnswersAsTheQbf) {
  History history(*factory);
  FormulaFactory &f = *factory;
  Formula_nodet *a = f.newVariable(), *b = f.newVariable(), *c = f.newVariable();
  struct Case {
    const char *name;
    Formula_nodet *storedGuard, *candidateGuard;
    std::vector<std::pair<Formula_nodet *, Formula_nodet *>> values; // (stored, candidate)
    bool covered;
  };
  // Values are (stored, candidate) pairs. In "shared node" the stored state must take one value
  // twice while the candidate takes a and not-a, which it cannot. In "guard pins the stored
  // value", guard b forces the stored not-b to false while the candidate a can be true.
  const std::vector<Case> cases{
      {"an own input covers a negation", f.getTrue(), f.getTrue(), {{a, f.mkNot(a)}}, true},
      {"shared node, no shared choice", f.getTrue(), f.getTrue(), {{a, a}, {a, f.mkNot(a)}}, false},
      {"independent values cover a pair", f.getTrue(), f.getTrue(), {{b, c}, {a, f.mkNot(a)}}, true},
      {"guard pins the stored value", b, f.getTrue(), {{f.mkNot(b), a}}, false},
      {"guard pins both alike", b, a, {{b, a}}, true},
      {"a constant the stored state can take", b, f.getTrue(), {{b, f.getTrue()}}, true},
      {"a constant it cannot", b, f.getTrue(), {{f.mkNot(b), f.getTrue()}}, false},
      {"no values, satisfiable stored guard", b, a, {}, true},
      {"no values, unsatisfiable stored guard", f.mkAnd(b, f.mkNot(b)), a, {}, false},
  };
  for (const Case &each : cases) {
    ConcurrentStatePtr stored = twoThreads(), candidate = twoThreads();
    stored->guard = each.storedGuard;
    candidate->guard = each.candidateGuard;
    const History::Variables variables(each.values.begin(), each.values.end());
    // Both the projection shortcut and the QBF-based inclusion must give the case's answer.
    EXPECT_EQ(each.covered, history.coversByProjection(*stored, *candidate, variables)) << each.name;
    EXPECT_EQ(each.covered, history.checkInclusion(*stored, *candidate, variables)) << each.name;
  }
}

TEST_F(ConcurrentStateTest, VerboseCheckReportsAndStopsAtACandidate) {
  History history(*factory);
  ConcurrentStatePtr state = twoThreads();
  ComparedStates compared;
  // `quiet` must be off for the fixpoint report to print.
  ModelCheckingOptions::instance().quiet = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(history.checkVerbose(state, compared));
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, first.find("Local fixpoint: no, global fixpoint: no, #local: 2, #global: 1\n")) << first;
  // Its thread states are stored now, the state itself is not: a candidate.
  testing::internal::CaptureStdout();
  // Once its thread states are stored, the local fixpoint holds but the global one does not. The
  // second check reports this and throws.
  EXPECT_THROW(history.checkVerbose(state, compared), CandidateFoundException);
  const std::string second = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, second.find("Local fixpoint: yes, global fixpoint: no, #local: 2, #global: 2\n"
                                           "*** Found Candidate! ***\n"))
      << second;
  // Registered, the state covers itself.
  history.addState(state);
  ModelCheckingOptions::instance().quiet = true;
  EXPECT_TRUE(history.checkVerbose(state, compared));

  history.clear();
  EXPECT_TRUE(history.getGlobalStates().empty());
  EXPECT_EQ(0u, history.getNewGlobalStateCount());
  EXPECT_EQ(0u, history.getNewThreadStateCount());
  // After `clear`, even the state's own thread states are gone, so no local fixpoint holds.
  EXPECT_FALSE(history.isLocalFixpoint(state));
}

TEST_F(ConcurrentStateTest, MergeCandidateQuery) {
  History history(*factory);
  MergingQueue queue(history, *factory);
  ConcurrentStatePtr queued = twoThreads(), sameLocations = twoThreads(), elsewhere = twoThreads();
  // A dead thread 1 gives different locations and so no candidate.
  elsewhere->threads[1].pc = nullptr;
  EXPECT_FALSE(queue.hasMergeCandidate(sameLocations));
  queue.push(queued);
  EXPECT_TRUE(queue.hasMergeCandidate(sameLocations));
  EXPECT_FALSE(queue.hasMergeCandidate(elsewhere));
  // An atomic state whose previous thread is 1 matches no queued non-atomic state.
  sameLocations->atomic = true;
  sameLocations->prevThread = 1;
  EXPECT_FALSE(queue.hasMergeCandidate(sameLocations));
}

// Two threads started at main's first statement, with main's x given per
// thread: thread t stands at main's statement `at[t]` with x = `x[t]`.
// x is live at the call and at the assignment after it.
TEST_F(ConcurrentStateTest, InterchangeableThreadsCoverInEitherOrder) {
  SatSymbolTable::Function *main = table->functions[0];
  ASSERT_GE(main->statements.size(), 3u);
  // Builds a state from two main threads, both with main's first statement as their entry, true
  // globals and one local x.
  auto state = [&](int first, bool firstX, int second, bool secondX) {
    auto result = std::make_shared<ConcurrentState>();
    result->globals = std::make_shared<ConcurrentState::Values>(1, factory->getTrue());
    result->guard = factory->getTrue();
    for (auto [at, x] : {std::make_pair(first, firstX), std::make_pair(second, secondX)}) {
      ConcurrentState::ThreadState thread;
      thread.pc = main->statements[at];
      thread.entry = main->statements.front();
      thread.locals = std::make_shared<ConcurrentState::Values>(1, x ? factory->getTrue() : factory->getFalse());
      result->threads.push_back(thread);
    }
    return result;
  };
  struct Case {
    const char *name;
    ConcurrentStatePtr candidate;
    bool reached;
  };
  // The stored state has thread 0 at statement 1 with x true and thread 1 at 2 with x false, and
  // is atomic on thread 0 in the atomic round. In the swapped candidate, thread 1 stands at 1, so
  // previous thread 1 matches stored thread 0 and previous thread 0 does not.
  ConcurrentStatePtr otherEntry = state(2, false, 1, true);
  otherEntry->threads[1].entry = main->statements[1];
  ConcurrentStatePtr atomicOther = state(2, false, 1, true);
  atomicOther->atomic = true;
  atomicOther->prevThread = 0;
  ConcurrentStatePtr atomicSame = state(2, false, 1, true);
  atomicSame->atomic = true;
  atomicSame->prevThread = 1;
  const std::vector<Case> cases = {
      {"the same threads swapped", state(2, false, 1, true), true},
      {"swapped, with the values swapped back", state(2, true, 1, false), false},
      {"a thread started elsewhere", otherEntry, false},
      {"inside an atomic section of the other thread", atomicOther, false},
      {"inside an atomic section of the same thread", atomicSame, true},
  };
  for (const bool atomicStored : {false, true})
    for (const Case &test : cases) {
      SCOPED_TRACE(std::string(test.name) + (atomicStored ? ", stored atomic" : ""));
      // Only equal atomic flags are tried: the first three cases against a non-atomic stored
      // state, the last two against an atomic one.
      if (atomicStored != test.candidate->atomic)
        continue;
      History history(*factory);
      ConcurrentStatePtr stored = state(1, true, 2, false);
      stored->atomic = atomicStored;
      stored->prevThread = 0;
      history.addState(stored);
      ComparedStates compared;
      EXPECT_EQ(test.reached, history.isReached(test.candidate, compared));
      // The merging queue finds the same among the states of one step.
      History empty(*factory);
      MergingQueue queue(empty, *factory);
      queue.push(stored);
      EXPECT_EQ(test.reached, queue.coversRenumbered(test.candidate));
      queue.endStep();
      EXPECT_FALSE(queue.coversRenumbered(test.candidate)) << "the step's states are in the history now";
    }
}

} // namespace
