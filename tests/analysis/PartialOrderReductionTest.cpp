/*
 * Exercises the partial-order reduction helpers: enabled threads, ample sets, statement dependence
 * and persistent sets. Each test builds straight-line functions with HandBuiltProgram, runs the
 * cycle, block and live-variable analyses so the statements carry cycle flags and access sets, and
 * only then asks the helpers. A state is a vector with one statement per thread index, where
 * nullptr marks a terminated thread, together with a list of enabled thread indices. AmpleSets
 * narrows that list in place when it finds a set and otherwise leaves it as given.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/AmpleSets.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/EnabledThreads.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/PersistentSets.h"
#include "analysis/SetCycleInformation.h"

using namespace AnalysisTest;
using Internal::Concurrent::AmpleSets;
using Internal::Concurrent::PersistentSets;
using Internal::Concurrent::StatementVector;
using Internal::Concurrent::ThreadList;

namespace {

// Unlike the parsed-program runs this skips the recursion pass; cycle information must exist
// before the blocks are built, and liveness comes after.
void analyse(IST &program) {
  testing::internal::CaptureStdout();
  Internal::SetCycleInformation(program).run();
  Internal::BlockBuilderVisitor().build(program);
  Internal::LiveVariableAnalysis(program).run();
  // The progress output is captured only to keep it off the test log and is thrown away.
  testing::internal::GetCapturedStdout();
}

// One function per thread position, each a straight line ending in a thread end.
struct ThreadsFixture {
  // g and h are globals 0 and 1; f is the first function and local is one of its locals, so tests
  // can build accesses of each kind.
  HandBuiltProgram p;
  IST::Symbol *g;
  IST::Symbol *h;
  IST::ASTFunction *f;
  IST::Symbol *local;
  ThreadsFixture() {
    g = p.global("g");
    h = p.global("h");
    f = p.function();
    local = HandBuiltProgram::local(f, "l");
  }
};

// A null program counter marks a terminated thread; inside an atomic section only the thread named
// by the last argument may run, and none when that thread has terminated.
TEST(EnabledThreads, AtomicSectionsAndTerminatedThreads) {
  int a = 0;
  // Only whether each entry is null counts here; the address of a just gives a non-null pointer.
  std::vector<const int *> pcs = {&a, nullptr, &a};
  EXPECT_EQ(Internal::Concurrent::enabledThreads(pcs, false, 0), ThreadList({0, 2}));
  EXPECT_EQ(Internal::Concurrent::enabledThreads(pcs, true, 2), ThreadList({2}));
  EXPECT_EQ(Internal::Concurrent::enabledThreads(pcs, true, 1), ThreadList());
}

TEST(AmpleSets, InvisibleBeforeIndependentAndBlockedThreadsNeverChosen) {
  ThreadsFixture t;
  // The callee only returns, so a call to it reads and writes no global.
  IST::ASTFunction *callee = t.p.function();
  HandBuiltProgram::ret(callee);
  IST::ASTFunction *f = t.f;
  auto *skipA = HandBuiltProgram::skip(f);
  auto *skipB = HandBuiltProgram::skip(f);
  auto *localCall = HandBuiltProgram::call(f, callee);
  auto *writeG = HandBuiltProgram::assign(f, {{t.g, IST::constTrue()}});
  auto *readH = HandBuiltProgram::assertion(f, HandBuiltProgram::var(t.h));
  auto *blocked = HandBuiltProgram::assume(f, IST::constFalse());
  auto *localAssert = HandBuiltProgram::assertion(f, HandBuiltProgram::var(t.local));
  auto *deadStmt = HandBuiltProgram::dead(f, {t.local});
  HandBuiltProgram::end(f);
  // The analyses run once all statements exist, since they fill in the access sets that compute
  // reads.
  analyse(*t.p.program);

  // statements holds one statement per thread; found and result give the expected answer of
  // compute and the list it should leave behind.
  struct Case {
    const char *name;
    StatementVector statements;
    ThreadList enabled;
    bool found;
    ThreadList result;
  } cases[] = {
      {"two skips: the first", {skipA, skipB}, {0, 1}, true, {0}},
      {"call and skip: the skip is invisible", {localCall, skipB}, {0, 1}, true, {1}},
      {"local-only assertion is invisible", {writeG, localAssert}, {0, 1}, true, {1}},
      // writeG's future accesses are g; the call touches no global.
      {"call independent of a global write", {localCall, writeG}, {0, 1}, true, {0}},
      {"dead statement independent", {deadStmt, writeG}, {0, 1}, true, {0}},
      {"blocked assumption never chosen", {blocked, writeG}, {0, 1}, true, {1}},
      {"blocked assumption alone", {blocked, nullptr}, {0}, false, {0}},
      {"terminated thread never chosen", {nullptr, writeG}, {0, 1}, true, {1}},
      {"empty list", {skipA}, {}, false, {}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // compute rewrites the list, so each case works on a copy; in the cases that find nothing the
    // list comes back unchanged, {0} or empty.
    ThreadList threads = c.enabled;
    EXPECT_EQ(AmpleSets().compute(c.statements, threads), c.found);
    EXPECT_EQ(threads, c.result);
  }

  (void)readH;
  // The caller can say which threads may move in this state.
  std::vector<bool> movable = {false, true};
  ThreadList threads = {0, 1};
  EXPECT_TRUE(AmpleSets().compute(StatementVector{skipA, skipB}, threads, &movable));
  EXPECT_EQ(threads, ThreadList({1}));
}

// Statements on a cycle, or leading into one, fail the cycle proviso, and conflicting accesses
// rule out the other threads.
TEST(AmpleSets, CycleProvisoAndConflicts) {
  ThreadsFixture t;
  IST::ASTFunction *f = t.f;
  auto *head = HandBuiltProgram::skip(f);     // on a cycle
  auto *back = HandBuiltProgram::jump(f);     // jumps to head
  auto *toLoop = HandBuiltProgram::jump(f);   // target on a cycle
  auto *intoLoop = HandBuiltProgram::skip(f); // falls into a cycle
  auto *loop2 = HandBuiltProgram::jump(f);    // self loop
  back->targets = {head};
  toLoop->targets = {head};
  loop2->targets = {loop2};
  IST::ASTFunction *w = t.p.function();
  auto *readG = HandBuiltProgram::assertion(w, HandBuiltProgram::var(t.g));
  HandBuiltProgram::end(w);
  IST::ASTFunction *v = t.p.function();
  auto *writeG = HandBuiltProgram::assign(v, {{t.g, IST::constTrue()}});
  auto *writeGAgain = HandBuiltProgram::assign(v, {{t.g, IST::constFalse()}});
  HandBuiltProgram::end(v);
  analyse(*t.p.program);
  // The rest of the test depends on the back jump having put head on a cycle.
  ASSERT_TRUE(head->onCycle);

  // Covers a loop head, its back jump, a jump into the loop and a skip that falls into the
  // self-looping jump.
  for (IST::ASTBase *s : std::vector<IST::ASTBase *>{head, back, toLoop, intoLoop}) {
    SCOPED_TRACE(s->number);
    // Threads 1 and 2 both write g from here on, so only thread 0 could be chosen.
    ThreadList threads = {0, 1, 2};
    // With no thread usable, compute answers false and leaves all three threads in the list.
    EXPECT_FALSE(AmpleSets().compute(StatementVector{s, writeG, writeGAgain}, threads));
    EXPECT_EQ(threads, ThreadList({0, 1, 2}));
    // Without the cycle check the statement passes.
    EXPECT_TRUE(AmpleSets().isAmpleThread(StatementVector{s, writeG}, threads, 0, /*cycleCheck=*/false));
  }
  // A read of g against a thread that writes g in future: neither test passes.
  ThreadList threads = {0, 1};
  // Thread 0 reads g while thread 1 goes on to write it, so neither thread alone forms an ample
  // set.
  EXPECT_FALSE(AmpleSets().compute(StatementVector{readG, writeGAgain}, threads));

  // A write and a read of the same global depend on each other in both argument orders, while two
  // reads do not.
  EXPECT_TRUE(Internal::Concurrent::isDependent(*writeG, *readG));
  EXPECT_TRUE(Internal::Concurrent::isDependent(*readG, *writeG));
  EXPECT_FALSE(Internal::Concurrent::isDependent(*readG, *readG));
}

// Each group is the closure of one thread under conflict: readers of different globals stay apart,
// and a writer of both pulls them together.
TEST(PersistentSets, GroupsAreClosedUnderConflict) {
  ThreadsFixture t;
  // Thread 0 reads g, thread 1 reads h, thread 2 writes g and h; 0 and 1 do not conflict.
  IST::ASTFunction *a = t.f;
  auto *readsG = HandBuiltProgram::assertion(a, HandBuiltProgram::var(t.g));
  HandBuiltProgram::end(a);
  IST::ASTFunction *b = t.p.function();
  auto *readsH = HandBuiltProgram::assertion(b, HandBuiltProgram::var(t.h));
  HandBuiltProgram::end(b);
  IST::ASTFunction *c = t.p.function();
  auto *writesBoth = HandBuiltProgram::assign(c, {{t.g, IST::constTrue()}, {t.h, IST::constTrue()}});
  HandBuiltProgram::end(c);
  IST::ASTFunction *d = t.p.function();
  auto *readsGToo = HandBuiltProgram::assertion(d, HandBuiltProgram::var(t.g));
  HandBuiltProgram::end(d);
  analyse(*t.p.program);

  typedef std::vector<PersistentSets::Group> Groups;
  struct Case {
    const char *name;
    StatementVector statements;
    ThreadList enabled;
    Groups groups;
  } cases[] = {
      {"third thread joins the other two", {readsG, readsH, writesBoth}, {0, 1, 2}, {{{0, 1, 2}, {}}}},
      {"readers never conflict", {readsG, readsGToo}, {0, 1}, {{{0}, {1}}, {{1}, {0}}}},
      {"gaps in the thread indices", {readsG, nullptr, readsH, writesBoth}, {0, 2}, {{{0}, {2}}, {{2}, {0}}}},
      {"writer first", {writesBoth, readsH, readsG}, {0, 1, 2}, {{{0, 1, 2}, {}}}},
      {"no threads", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PersistentSets().compute(c.statements, c.enabled), c.groups);
  }
}

// A statement touching only a local conflicts with no other thread, so each thread forms its own
// group.
TEST(PersistentSets, WithoutGlobalsEveryThreadIsAlone) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  auto *assign = HandBuiltProgram::assign(f, {{x, IST::constTrue()}});
  HandBuiltProgram::end(f);
  analyse(*p.program);
  EXPECT_EQ(PersistentSets().compute(StatementVector{assign, assign}, ThreadList{0, 1}).size(), 2u);
  ThreadList threads = {0, 1};
  // Both threads qualify here, and the ample set takes the first one, thread 0.
  EXPECT_TRUE(AmpleSets().compute(StatementVector{assign, assign}, threads));
  EXPECT_EQ(threads, ThreadList({0}));
}

} // namespace
