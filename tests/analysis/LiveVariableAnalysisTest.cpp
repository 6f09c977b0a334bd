/*
 * Tests the live-variable analysis on small hand-built programs. Each test builds globals,
 * functions, locals and statements through HandBuiltProgram, wires jump targets by hand, and runs
 * the block builder and then the analysis through runAnalysis. It then checks statement and
 * function sets by bit index: globals take the low indices and a function's locals follow them, as
 * the trailing index comments show. snapshot flattens every set, so a second run can be compared
 * with the first to show that rerunning changes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"

using namespace AnalysisTest;

namespace {

// List form of a set, compared against what HandBuiltProgram::bits returns; an empty Bits means no
// bit is set.
typedef std::vector<int> Bits;

// Blocks must be built before the analysis reads them. Stdout is captured so that each test can
// check or drop the progress lines instead of printing them.
std::string runAnalysis(IST &program) {
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().build(program);
  Internal::LiveVariableAnalysis(program).run();
  return testing::internal::GetCapturedStdout();
}

// Flattens every function summary, each ended by '|', and every statement set, each ended by ',',
// in the fixed order of these lists. Two snapshots are equal only when every set is equal, which
// is how a second run is checked to change nothing.
std::string snapshot(const IST &program) {
  std::string text;
  for (const IST::ASTFunction *f : program.functions) {
    for (const IST::VariableSet *set : {&f->use, &f->def, &f->ref, &f->mod}) {
      text += set->toString() + "|";
    }
    for (const IST::ASTBase *s : f->statements)
      for (const IST::VariableSet *set :
           {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut, &s->localLiveIn, &s->localLiveOut,
            &s->mod, &s->ref, &s->cumulatedMod, &s->read, &s->write, &s->readInfty, &s->writeInfty, &s->atomicRead,
            &s->atomicWrite}) {
        text += set->toString() + ",";
      }
  }
  return text;
}

// The statements are x := g, then goto y with targets y := x and assert x, then a thread end. With
// one global and two locals, every full statement set has width 3 and every access set has width
// 1.
TEST(LiveVariableAnalysis, LoopFreeFunctionWithBranch) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g"); // 0
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x"); // 1
  IST::Symbol *y = HandBuiltProgram::local(f, "y"); // 2
  HandBuiltProgram::assign(f, {{x, HandBuiltProgram::var(g)}});
  auto *branch = HandBuiltProgram::jump(f, HandBuiltProgram::var(y));
  auto *s2 = HandBuiltProgram::assign(f, {{y, HandBuiltProgram::var(x)}});
  auto *s3 = HandBuiltProgram::assertion(f, HandBuiltProgram::var(x));
  HandBuiltProgram::end(f);
  branch->targets = {s2, s3};

  // A run prints one line per stage, in this order.
  EXPECT_EQ(runAnalysis(*p.program), "Phase 1... done.\nPhase 2... done.\nComputing mod-ref-sets... done.\n"
                                     "Computing read-write-sets... done.\n");
  EXPECT_TRUE(f->lifeVarInit);
  // There is one row per statement in program order. localLiveIn and localLiveOut are checked
  // against the same columns as liveIn and liveOut, since with no call or thread start the two
  // agree. Trace for goto y: liveOut is the union of its targets' liveIn, {1} and {1}, so {1};
  // liveIn is use {2} ∪ ({1} − def {}) = {1, 2}; deadOut is the intersection of the targets'
  // deadIn {0, 2}; deadIn is {} ∪ ({0, 2} − {2}) = {0}.
  struct Expected {
    Bits use, def, liveIn, liveOut, deadIn, deadOut, mod, ref, cumulatedMod, read, write, readInfty;
  } expected[] = {
      // x := g
      {{0}, {1}, {0, 2}, {1, 2}, {1}, {0}, {0, 1}, {0}, {0, 1}, {0}, {0}, {0}},
      // goto y
      {{2}, {}, {1, 2}, {1}, {0}, {0, 2}, {}, {0, 2}, {0, 1}, {}, {}, {}},
      // y := x
      {{1}, {2}, {1}, {1}, {0, 2}, {0, 2}, {1, 2}, {0, 1, 2}, {0, 1, 2}, {}, {}, {}},
      // assert x
      {{1}, {}, {1}, {}, {0, 2}, {0, 1, 2}, {}, {0, 1, 2}, {0, 1, 2}, {}, {}, {}},
      // thread end: nothing live after it, everything dead
      {{}, {}, {}, {}, {0, 1, 2}, {0, 1, 2}, {}, {0, 1, 2}, {0, 1, 2}, {}, {}, {}},
  };
  for (std::size_t i = 0; i < f->statements.size(); ++i) {
    // Tags any failure below with the statement index.
    SCOPED_TRACE(i);
    const IST::ASTBase *s = f->statements[i];
    const Expected &e = expected[i];
    // Sets over all variables hold the global and both locals; the access sets below hold the
    // global alone.
    for (const IST::VariableSet *set : {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut,
                                        &s->localLiveIn, &s->localLiveOut, &s->mod, &s->ref, &s->cumulatedMod})
      EXPECT_EQ(set->size(), 3u);
    for (const IST::VariableSet *set :
         {&s->read, &s->write, &s->readInfty, &s->writeInfty, &s->atomicRead, &s->atomicWrite})
      EXPECT_EQ(set->size(), 1u);
    EXPECT_EQ(HandBuiltProgram::bits(s->use), e.use);
    EXPECT_EQ(HandBuiltProgram::bits(s->def), e.def);
    EXPECT_EQ(HandBuiltProgram::bits(s->liveIn), e.liveIn);
    EXPECT_EQ(HandBuiltProgram::bits(s->liveOut), e.liveOut);
    EXPECT_EQ(HandBuiltProgram::bits(s->localLiveIn), e.liveIn);
    EXPECT_EQ(HandBuiltProgram::bits(s->localLiveOut), e.liveOut);
    EXPECT_EQ(HandBuiltProgram::bits(s->deadIn), e.deadIn);
    EXPECT_EQ(HandBuiltProgram::bits(s->deadOut), e.deadOut);
    EXPECT_EQ(HandBuiltProgram::bits(s->mod), e.mod);
    EXPECT_EQ(HandBuiltProgram::bits(s->ref), e.ref);
    EXPECT_EQ(HandBuiltProgram::bits(s->cumulatedMod), e.cumulatedMod);
    EXPECT_EQ(HandBuiltProgram::bits(s->read), e.read);
    EXPECT_EQ(HandBuiltProgram::bits(s->write), e.write);
    EXPECT_EQ(HandBuiltProgram::bits(s->readInfty), e.readInfty);
  }
  // The function summary covers globals only. g is read at entry before anything assigns it, so
  // use is {0}. No global is assigned first, so def is empty.
  EXPECT_EQ(HandBuiltProgram::bits(f->use), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(f->def), Bits());
  EXPECT_EQ(f->use.size(), 1u);
  EXPECT_EQ(HandBuiltProgram::bits(f->mod), Bits()); // no return
  EXPECT_EQ(HandBuiltProgram::bits(f->ref), Bits());

  // Running the analysis again on the already analysed program must leave every set as it was.
  const std::string first = snapshot(*p.program);
  runAnalysis(*p.program);
  EXPECT_EQ(snapshot(*p.program), first);
}

// main calls f, asserts g, calls a function with no statements and returns; f assigns g := h and
// returns. g is 0, h is 1 and main's local x is 2.
TEST(LiveVariableAnalysis, CallsUseCalleeSummaries) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g"); // 0
  IST::Symbol *h = p.global("h"); // 1
  IST::ASTFunction *main = p.function();
  HandBuiltProgram::local(main, "x");
  IST::ASTFunction *f = p.function();
  IST::ASTFunction *empty = p.function();
  auto *call = HandBuiltProgram::call(main, f);
  auto *check = HandBuiltProgram::assertion(main, HandBuiltProgram::var(g));
  auto *callEmpty = HandBuiltProgram::call(main, empty);
  auto *mainReturn = HandBuiltProgram::ret(main);
  HandBuiltProgram::assign(f, {{g, HandBuiltProgram::var(h)}});
  auto *fReturn = HandBuiltProgram::ret(f);

  runAnalysis(*p.program);
  // The callee assigns g before anything reads it and reads h.
  EXPECT_EQ(HandBuiltProgram::bits(f->use), Bits({1}));
  EXPECT_EQ(HandBuiltProgram::bits(f->def), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(f->mod), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(f->ref), Bits({1}));
  // Trace of the call's out-set: f's return has liveOut {1} and the next statement reads g, so
  // ({1} ∪ {0}) minus f's def {0} gives {1}, which is then joined with f's use {1}.
  EXPECT_EQ(HandBuiltProgram::bits(call->liveOut), Bits({1}));
  EXPECT_EQ(HandBuiltProgram::bits(call->liveIn), Bits({1}));
  EXPECT_EQ(HandBuiltProgram::bits(fReturn->liveOut), Bits({1}));
  // Main is never called: nothing is live after its return.
  EXPECT_EQ(HandBuiltProgram::bits(mainReturn->liveOut), Bits());
  EXPECT_EQ(HandBuiltProgram::bits(mainReturn->localLiveOut), Bits());
  EXPECT_EQ(HandBuiltProgram::bits(mainReturn->deadIn), Bits());
  // A call of a function without statements acts like a skip.
  EXPECT_EQ(HandBuiltProgram::bits(callEmpty->liveOut), Bits());
  // The statement after a call carries the callee's mod and ref; the call itself does not.
  EXPECT_EQ(HandBuiltProgram::bits(call->cumulatedMod), Bits());
  // check joins its own empty mod, the call's empty cumulatedMod and f's mod {0, 1}, taken in
  // because its predecessor is a call.
  EXPECT_EQ(HandBuiltProgram::bits(check->cumulatedMod), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(check->ref), Bits({0, 1}));
  // Future accesses reach into the callee but never back out of a return.
  EXPECT_EQ(HandBuiltProgram::bits(call->readInfty), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(call->writeInfty), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(fReturn->readInfty), Bits());
  // Only the assertion's own read of g appears here; nothing later in main adds a global.
  EXPECT_EQ(HandBuiltProgram::bits(check->readInfty), Bits({0}));
}

// f's enforce clause is z | w, with x at 0, z at 1 and w at 2. An assignment to a variable of the
// clause takes all of the clause's variables into use and mod; an assignment to any other variable
// takes none.
TEST(LiveVariableAnalysis, EnforceClauseJoinsAssignmentsThatTouchIt) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x"); // 0
  IST::Symbol *z = HandBuiltProgram::local(f, "z"); // 1
  IST::Symbol *w = HandBuiltProgram::local(f, "w"); // 2
  f->enforce = IST::makeOr(HandBuiltProgram::var(z), HandBuiltProgram::var(w));
  auto *touching = HandBuiltProgram::assign(f, {{z, IST::constTrue()}});
  auto *other = HandBuiltProgram::assign(f, {{x, IST::constTrue()}});
  // x := T constrain (x' | !x): primed occurrences of assigned variables are no use.
  auto *constrained = HandBuiltProgram::assign(
      f, {{x, IST::constTrue()}}, IST::makeOr(HandBuiltProgram::var(x, true), IST::negate(HandBuiltProgram::var(x))));
  HandBuiltProgram::ret(f);
  runAnalysis(*p.program);
  EXPECT_EQ(HandBuiltProgram::bits(touching->use), Bits({1, 2}));
  EXPECT_EQ(HandBuiltProgram::bits(touching->mod), Bits({1, 2}));
  EXPECT_EQ(HandBuiltProgram::bits(other->use), Bits());
  EXPECT_EQ(HandBuiltProgram::bits(constrained->use), Bits({0}));
  // mod holds x alone, since no variable of the enforce clause is assigned.
  EXPECT_EQ(HandBuiltProgram::bits(constrained->mod), Bits({0}));
}

// main starts worker and runs an atomic section that assigns g. It then runs a second section
// holding a jump on g whose two targets are an empty section, assumes g and returns. worker
// assigns h and ends. g is 0 and h is 1.
TEST(LiveVariableAnalysis, ThreadsAndAtomicSections) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g"); // 0
  IST::Symbol *h = p.global("h"); // 1
  IST::ASTFunction *main = p.function();
  IST::ASTFunction *worker = p.function();
  auto *start = HandBuiltProgram::start(main, worker, nullptr);
  auto *begin1 = HandBuiltProgram::atomicBegin(main);
  HandBuiltProgram::assign(main, {{g, IST::constTrue()}});
  auto *end1 = HandBuiltProgram::atomicEnd(main);
  auto *begin2 = HandBuiltProgram::atomicBegin(main);
  auto *guarded = HandBuiltProgram::jump(main, HandBuiltProgram::var(g));
  auto *emptyBegin = HandBuiltProgram::atomicBegin(main);
  HandBuiltProgram::atomicEnd(main);
  auto *assume = HandBuiltProgram::assume(main, HandBuiltProgram::var(g));
  HandBuiltProgram::ret(main);
  // Both targets are the empty section's begin, so the second section runs on to the end that
  // follows it.
  guarded->targets = {emptyBegin, emptyBegin};
  HandBuiltProgram::assign(worker, {{h, IST::constFalse()}});
  auto *workerEnd = HandBuiltProgram::end(worker);

  runAnalysis(*p.program);
  // The started thread's future accesses count for the starting statement.
  EXPECT_EQ(HandBuiltProgram::bits(start->readInfty), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(start->writeInfty), Bits({0, 1}));
  // The start itself reads nothing. Its readInfty and writeInfty gather g from the rest of main
  // and h from worker's entry.
  EXPECT_EQ(HandBuiltProgram::bits(start->read), Bits());
  // Atomic begins take the accesses of their section only.
  EXPECT_EQ(HandBuiltProgram::bits(begin1->read), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(begin1->write), Bits({0}));
  // An atomic end keeps nothing of what follows it, which is how each section stops at its end.
  EXPECT_EQ(HandBuiltProgram::bits(end1->atomicRead), Bits());
  // A guard's and an assumption's globals count as read and written.
  EXPECT_EQ(HandBuiltProgram::bits(begin2->read), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(begin2->write), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(assume->write), Bits({0}));
  // No statement lies between this begin and its end, so its section accesses nothing.
  EXPECT_EQ(HandBuiltProgram::bits(emptyBegin->read), Bits());
  EXPECT_EQ(HandBuiltProgram::bits(emptyBegin->write), Bits());
  // A thread end: nothing live after it, every variable dead.
  EXPECT_EQ(HandBuiltProgram::bits(workerEnd->localLiveOut), Bits());
  EXPECT_EQ(HandBuiltProgram::bits(workerEnd->deadOut), Bits({0, 1}));
}

// The started thread runs after its start: what it may read first is live
// at the start, even where the starter assigns it first; only what both
// threads assign first is dead there.
TEST(LiveVariableAnalysis, ThreadStartKeepsTheStartedThreadsReadsLive) {
  // g is 0 and h is 1. main starts worker, assigns g and h together and returns; worker asserts g,
  // assigns h and ends.
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g"); // 0
  IST::Symbol *h = p.global("h"); // 1
  IST::ASTFunction *main = p.function();
  IST::ASTFunction *worker = p.function();
  auto *start = HandBuiltProgram::start(main, worker, nullptr);
  HandBuiltProgram::assign(main, {{g, IST::constTrue()}, {h, IST::constTrue()}});
  HandBuiltProgram::ret(main);
  HandBuiltProgram::assertion(worker, HandBuiltProgram::var(g));
  HandBuiltProgram::assign(worker, {{h, IST::constFalse()}});
  HandBuiltProgram::end(worker);

  runAnalysis(*p.program);
  EXPECT_EQ(HandBuiltProgram::bits(start->liveIn), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(start->liveOut), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(start->localLiveIn), Bits({0}));
  // deadOut is main's next deadIn {0, 1} intersected with worker's entry deadIn {1}, where g is
  // read first; the result is {1}.
  EXPECT_EQ(HandBuiltProgram::bits(start->deadOut), Bits({1}));
  // main's summaries come from its entry, the start: use is what is live there and def is what is
  // dead there.
  EXPECT_EQ(HandBuiltProgram::bits(main->use), Bits({0}));
  EXPECT_EQ(HandBuiltProgram::bits(main->def), Bits({1}));
}

// f either calls k or returns, and k assigns g := h and calls f back. The two functions are
// mutually recursive, so their summaries must settle through the cycle.
TEST(LiveVariableAnalysis, RecursionConverges) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g");
  IST::Symbol *h = p.global("h");
  IST::ASTFunction *main = p.function();
  IST::ASTFunction *f = p.function();
  IST::ASTFunction *k = p.function();
  HandBuiltProgram::call(main, f);
  HandBuiltProgram::ret(main);
  auto *branch = HandBuiltProgram::jump(f);
  auto *callK = HandBuiltProgram::call(f, k);
  auto *fReturn = HandBuiltProgram::ret(f);
  branch->targets = {callK, fReturn};
  HandBuiltProgram::assign(k, {{g, HandBuiltProgram::var(h)}});
  HandBuiltProgram::call(k, f);
  HandBuiltProgram::ret(k);
  runAnalysis(*p.program);
  // f's return follows the call of k, and k's return follows the call of f, so each function takes
  // the other's mod.
  EXPECT_EQ(HandBuiltProgram::bits(f->mod), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(k->mod), Bits({0, 1}));
  EXPECT_EQ(HandBuiltProgram::bits(f->ref), Bits({1}));
  // main's return follows the call of f, so it carries f's mod.
  EXPECT_EQ(HandBuiltProgram::bits(main->statements[1]->cumulatedMod), Bits({0, 1}));
}

} // namespace
