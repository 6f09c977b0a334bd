// Merging of split-globals states with unboundedly many threads: only
// successors of one state merge, and a merge result is accelerated against
// the ancestors of its partners like any successor. Also the queue summary:
// covering answers and merge partners stay those of the slot sets.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterQueues.h"
#include "bdd/counter/CounterSplitGlobalsState.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Bdd::Concurrent;
typedef CounterSplitGlobalsState State;
const int OMEGA = CounterSplitGlobalsState::OMEGA;

// Statements 0..2 are skips.
const char *const program = "decl g; void main() begin decl l; skip; skip; skip; end";

class SplitGlobalsKarpMillerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedParallel = options.parallel;
    savedUnbounded = options.unboundedThreads;
    savedMerge = options.merge;
    options.parallel = 0;
    options.unboundedThreads = true;
    options.merge = true;
    internal = TestSupport::buildProgram(program);
    builder = std::make_unique<SplitHybridASTBuilder>(internal.get());
    testing::internal::CaptureStdout();
    builder->build();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    builder.reset();
    internal.reset();
    ParseProgram::instance().reset();
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = savedParallel;
    options.unboundedThreads = savedUnbounded;
    options.merge = savedMerge;
  }
  Bdd::BddSymbolTable::ASTBase *node(unsigned i) {
    return builder->getTable()->functions.front()->statements.at(i).get();
  }
  Bdd::HybridVariableManager &manager() { return *builder->getTable()->variableManager; }
  Bdd::BDD one() { return manager().bddManager->one(); }
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }
  Bdd::BDD local() { return manager().pairOf(internal->functions.front()->symbols.front(), 0).first; }

  // Unboundedly many threads at statement 0 and one at statement 1, any
  // globals.
  State::Ptr root() {
    auto state = std::make_shared<State>(one(), node(0), one(), OMEGA);
    state->addSlot(node(1), one(), 1);
    return state;
  }
  // A thread of the omega slot moves to statement 1 and sets the globals.
  State::Ptr successor(const State::Ptr &from, const Bdd::BDD &globals) {
    auto state = std::make_shared<State>(from, 0u, globals, node(1), one(), 1);
    return state;
  }
  int counterAt(const State &state, unsigned pc) {
    for (const State::Slot &slot : state.slots)
      if (slot.pc == node(pc))
        return slot.counter;
    return 0;
  }

  unsigned savedParallel = 1;
  bool savedUnbounded = false, savedMerge = false;
  std::shared_ptr<Internal::InternalSymbolTable> internal;
  std::unique_ptr<SplitHybridASTBuilder> builder;
};

TEST_F(SplitGlobalsKarpMillerTest, OnlySuccessorsOfOneStateMergeWithUnboundedThreads) {
  State::Ptr parent = root(), other = root();
  State::Ptr a = successor(parent, global()), b = successor(parent, !global()), c = successor(other, !global());
  EXPECT_TRUE(State::mayMerge(*a, *b));
  EXPECT_FALSE(State::mayMerge(*a, *c)) << "configurations of another branch would enter the chain";
  ModelCheckingOptions::instance().unboundedThreads = false;
  EXPECT_TRUE(State::mayMerge(*a, *c)) << "with a fixed thread count nothing is accelerated";
}

TEST_F(SplitGlobalsKarpMillerTest, MergeResultIsAcceleratedAgainstItsAncestors) {
  // Each successor alone has other globals than the root, so neither is
  // accelerated; their union has the root's globals and one more thread at
  // statement 1, so it grows the root.
  State::Ptr parent = root();
  State::Ptr a = successor(parent, global()), b = successor(parent, !global());
  a->accelerate();
  b->accelerate();
  EXPECT_EQ(counterAt(*a, 1), 2);
  State::Ptr merged = State::merge(*a, b);
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->globals == one());
  EXPECT_EQ(merged->predecessor, parent);
  EXPECT_EQ(counterAt(*merged, 1), OMEGA);
  EXPECT_EQ(counterAt(*merged, 0), OMEGA);

  ModelCheckingOptions::instance().unboundedThreads = false;
  State::Ptr finite = State::merge(*a, b);
  ASSERT_TRUE(finite);
  EXPECT_EQ(counterAt(*finite, 1), 2);
}

TEST_F(SplitGlobalsKarpMillerTest, CoveringAndMergePartnersFollowTheSlots) {
  State::Ptr parent = root();
  State::Ptr a = successor(parent, global()), b = successor(parent, one());
  EXPECT_EQ(State::compareCoverage(*a, *a), 1);
  EXPECT_EQ(State::compareCoverage(*a, *b), 2);
  EXPECT_EQ(State::compareCoverage(*b, *a), 0);
  EXPECT_TRUE(a->sameSlots(*b));
  // Asking first builds the summary; a slot added afterwards must count.
  auto grown = successor(parent, global());
  EXPECT_EQ(State::compareCoverage(*grown, *a), 1);
  grown->addSlot(node(2), local(), 1);
  EXPECT_FALSE(grown->sameSlots(*a));
  EXPECT_EQ(State::compareCoverage(*grown, *a), 0);
  EXPECT_EQ(State::compareCoverage(*a, *grown), 2);
  // A local valuation included in the partner's is covered; a wider one not.
  auto narrow = successor(parent, global()), wide = successor(parent, global());
  narrow->addSlot(node(2), local(), 1);
  wide->addSlot(node(2), one(), 1);
  EXPECT_EQ(State::compareCoverage(*narrow, *wide), 2);
  EXPECT_EQ(State::compareCoverage(*wide, *narrow), 0);
  // Counters are covered only by equal ones or omega.
  wide->addSlot(node(2), one(), 1);
  EXPECT_EQ(State::compareCoverage(*narrow, *wide), 0);
  wide->addSlot(node(2), one(), OMEGA);
  EXPECT_EQ(State::compareCoverage(*narrow, *wide), 2);
}

TEST_F(SplitGlobalsKarpMillerTest, TrashedSetIsConsultedForMarkedStatesOnly) {
  State::Ptr parent = root();
  State::Ptr a = successor(parent, global()), b = successor(parent, one());
  TrashedStates trashed;
  EXPECT_FALSE(isTrashed(trashed, a));
  markTrashed(trashed, a);
  EXPECT_TRUE(isTrashed(trashed, a));
  EXPECT_FALSE(isTrashed(trashed, b));
  TrashedStates other;
  EXPECT_FALSE(isTrashed(other, a));
}

} // namespace
