// The Cartesian engine's ample hook and its commutation probe.

#include "bdd/explicit/HybridCartesianModelChecker.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/LiveVariableAnalysis.h"
#include "analysis/SetCycleInformation.h"
#include "bdd/HybridASTBuilder.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;
typedef Bdd::BddSymbolTable T;
typedef Bdd::BddSymbolTable::ASTBase PcNode;

namespace {

const char *const programText = "decl g, h;\n"
                                "void main()\n"
                                "begin\n"
                                "  decl l;\n"
                                "  l := T;\n"       // 0: local only
                                "  g := T;\n"       // 1
                                "  g := F;\n"       // 2
                                "  g := !g;\n"      // 3
                                "  g := g | T;\n"   // 4
                                "  h := g;\n"       // 5
                                "  assume(g);\n"    // 6
                                "  atomic_begin;\n" // 7
                                "  atomic_end;\n"   // 8
                                "  if g then skip; fi\n"
                                "  skip;\n"
                                "end\n";

// Fixture that builds the ten-statement program for a given thread count and hands out its
// statement nodes and states over every valuation.
class CartesianHooksTest : public ::testing::Test {
protected:
  // The thread count goes into the options singleton before anything is built, and the cycle and
  // liveness analyses run over the parsed program before the builder. Stdout is captured around
  // the build only to keep it out of the test output.
  void build(unsigned threads) {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = threads;
    program = TestSupport::buildProgram(programText);
    testing::internal::CaptureStdout();
    Internal::SetCycleInformation cycles(*program);
    cycles.run();
    Internal::LiveVariableAnalysis liveness(*program);
    liveness.run();
    builder = std::make_unique<Bdd::HybridASTBuilder>(program.get());
    builder->build();
    testing::internal::GetCapturedStdout();
    table = builder->getTable();
    // The builder's statement list must line up with the positions in the program text: nine plain
    // statements, then the `if` as a GOTO at position 9. Every case table below indexes nodes by
    // these positions.
    const std::vector<int> kinds = {T::ASSIGN, T::ASSIGN, T::ASSIGN,       T::ASSIGN,     T::ASSIGN,
                                    T::ASSIGN, T::ASSUME, T::ATOMIC_BEGIN, T::ATOMIC_END, T::GOTO};
    for (std::size_t i = 0; i < kinds.size(); ++i)
      ASSERT_EQ(node(static_cast<unsigned>(i))->kind, kinds[i]) << "statement " << i;
  }
  // The options and the parser are process-wide singletons, so every test puts back the defaults
  // it may have changed: one thread, no partial-order mode.
  void TearDown() override {
    builder.reset();
    program.reset();
    ParseProgram::instance().reset();
    ModelCheckingOptions::instance().parallel = 1;
    ModelCheckingOptions::instance().porMode = ModelCheckingOptions::POR_NONE;
  }
  // Uses `at`, so a position past the statement list throws instead of reading out of range.
  PcNode *node(unsigned i) { return table->functions.front()->statements.at(i).get(); }
  // Returns the first SKIP in list order, or nullptr when the function has none.
  PcNode *skipNode() {
    for (const auto &n : table->functions.front()->statements)
      if (n->kind == T::SKIP)
        return n.get();
    return nullptr;
  }
  // A state whose data is the BDD one, so every valuation of g, h and the locals is allowed. It
  // has no predecessor, and its thread is -1.
  StatePtr state(const PcVector &pcs) {
    return std::make_shared<State>(pcs, table->variableManager->bddManager->one(), StatePtr(), -1);
  }

  // The program owns the internal symbol table. The builder owns the BDD table that `table` points
  // into, so `table` is only valid until TearDown resets the builder.
  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
  Bdd::BddSymbolTable *table = nullptr;
};

} // namespace

// The hook answers true only under POR_CAR_AMPLE, POR_AMPLE and POR_AMPLE_PER, and even there only
// for a thread whose next step cannot interfere with the other thread's.
TEST_F(CartesianHooksTest, AmpleHookAnswersOnlyInTheAmpleModes) {
  build(2);
  typedef ModelCheckingOptions M;
  struct Case {
    M::PorMode_t mode;
    // `second` uses -1 for a terminated thread, which becomes a nullptr program counter, and -2
    // for the node that skipNode returns.
    int first, second; // statement positions, -1 terminated, -2 the last skip
    int thread;
    bool ample;
  };
  // Example: pcs 0,1 for thread 0 puts thread 0 at `l := T`, which touches only its own local.
  // That is ample in the three ample modes and not ample otherwise. In the 6,-2 cases, thread 0 at
  // `assume(g)` is not ample because it blocks when g is false, while thread 1 at the skip is
  // ample.
  const std::vector<Case> cases = {
      {M::POR_CAR, 0, 1, 0, false}, // the runner's mode: never
      {M::POR_NONE, 0, 1, 0, false},       {M::POR_PER, 0, 1, 0, false},
      {M::POR_CAR_AMPLE, 0, 1, 0, true}, // touches only its own local
      {M::POR_AMPLE, 0, 1, 0, true},       {M::POR_AMPLE_PER, 0, 1, 0, true},
      {M::POR_CAR_AMPLE, 5, 1, 0, false},                                       // reads g, which the other writes later
      {M::POR_CAR_AMPLE, 5, 1, 1, false},                                       // writes g, which the other reads
      {M::POR_CAR_AMPLE, 6, -2, 0, false},                                      // blocks where g is false
      {M::POR_CAR_AMPLE, 6, -2, 1, true},  {M::POR_CAR_AMPLE, 7, -2, 0, false}, // opens an atomic section
      {M::POR_CAR_AMPLE, 0, -1, 0, false},                                      // the only enabled thread
  };
  for (const Case &c : cases) {
    // The mode prints as its enum's integer value.
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " pcs " + std::to_string(c.first) + "," + std::to_string(c.second) +
                 " thread " + std::to_string(c.thread));
    // The static hook takes no mode argument, so each case's mode is written to the singleton
    // before the call.
    ModelCheckingOptions::instance().porMode = c.mode;
    // The -1 check must come first, so that only -2 maps to skipNode and every other value is a
    // position.
    PcNode *second = c.second == -1 ? nullptr : (c.second == -2 ? skipNode() : node(c.second));
    EXPECT_EQ(HybridCartesianModelChecker::isAmpleThread(state({node(c.first), second}), c.thread,
                                                         /*cycleCheck=*/true),
              c.ample);
  }
}

// Under POR_CAR_AMPLE, thread 0 at the local-only `l := T` is ample. Expanding therefore moves
// only thread 0 and counts one invisible transition.
TEST_F(CartesianHooksTest, AmpleExpansionStepsOneThreadAndKeepsItsFronts) {
  build(2);
  HybridCartesianModelChecker checker(table);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  ModelCheckingOptions::instance().porMode = ModelCheckingOptions::POR_CAR_AMPLE;
  // ProblemStatistics is a shared singleton that other tests also increment, so only the
  // difference from this snapshot is checked.
  const uint32_t invisible = statistics.invisibleTransitions;
  auto expansion = checker.expand(state({node(0), node(1)}));
  EXPECT_TRUE(expansion.first);
  EXPECT_EQ(statistics.invisibleTransitions, invisible + 1);
  // `count` is used rather than `operator[]`, so that checking for thread 1 does not insert an
  // empty entry for it.
  ASSERT_EQ(expansion.second.count(1), 0u);
  ASSERT_EQ(expansion.second[0].fronts.size(), 1u);
  const HybridCartesianModelChecker::FrontState &front = expansion.second[0].fronts.front();
  EXPECT_FALSE(front.executed);
  // Thread 0 went from position 0 to position 1; thread 1 stayed at 1. The front is not yet marked
  // executed.
  EXPECT_EQ(front.last->pcs, (PcVector{node(1), node(1)}));
  std::ostringstream dump;
  // Each program counter prints as t<thread>:<function>:<position>, matching the pcs checked just
  // above.
  HybridCartesianModelChecker::printFrontier(expansion.second, dump);
  EXPECT_EQ(dump.str(), "[Frontier]\n[FrontState] thread=0, executed=no, extendable=yes, infinite=no, "
                        "last=t0:main:1 t1:main:1\n");

  // Without the hook both threads move, and thread 0 runs ahead.
  ModelCheckingOptions::instance().porMode = ModelCheckingOptions::POR_CAR;
  // A second checker is built after the mode switch back to POR_CAR.
  HybridCartesianModelChecker plain(table);
  auto full = plain.expand(state({node(0), node(1)}));
  // `operator[]` would insert an empty entry if thread 1 were missing, so the emptiness check
  // alone shows whether thread 1 got fronts.
  EXPECT_FALSE(full.second[1].fronts.empty());
}

// The probe runs both orders of two statements and counts the pair only when both orders give the
// same result. In these cases a pair at one position lands in the same-pc counter, and a pair at
// two positions in the other-pc counter.
TEST_F(CartesianHooksTest, CommutationProbeCountsDependentStatementsThatCommute) {
  build(2);
  HybridCartesianModelChecker checker(table);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  struct Case {
    unsigned a, b;
    // The expected increase of each counter for one probe, not the counters' absolute values.
    uint32_t samePc, otherPc;
  };
  // Example {1,4}: `g := T; g := g | T` and `g := g | T; g := T` both leave g true, so the
  // other-pc counter grows by one. In {1,2}, g ends as whichever write came last, so nothing is
  // counted.
  const std::vector<Case> cases = {
      {1, 1, 1, 0}, // g := T twice
      {3, 3, 1, 0}, // g := !g twice
      {1, 2, 0, 0}, // the last write wins
      {1, 4, 0, 1}, // both orders leave g true
      {1, 3, 0, 0}, // the flip comes before or after the write
      {6, 2, 0, 0}, // g := F first leaves assume(g) without a successor
      {0, 1, 0, 0}, // independent: not probed
      {9, 1, 0, 0}, // a goto: not probed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    // Both counters are read before each probe so that each case is checked on its own.
    const uint32_t same = statistics.independentStmtsSamePc, other = statistics.independentStmtsOtherPc;
    checker.commutationProbe(node(c.a), node(c.b));
    EXPECT_EQ(statistics.independentStmtsSamePc - same, c.samePc);
    EXPECT_EQ(statistics.independentStmtsOtherPc - other, c.otherPc);
  }
}

// With one thread there is no second copy to interleave with, so even `g := T` against itself,
// which counts with two threads, leaves the counter unchanged.
TEST_F(CartesianHooksTest, CommutationProbeNeedsTwoThreadCopies) {
  build(1);
  HybridCartesianModelChecker checker(table);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  const uint32_t same = statistics.independentStmtsSamePc;
  checker.commutationProbe(node(1), node(1));
  EXPECT_EQ(statistics.independentStmtsSamePc, same);
}
