// Merging of split-globals states with unboundedly many threads: only
// successors of one state merge, and a merge result is accelerated against
// the ancestors of its partners like any successor. Also the flat slot
// array: covering answers and merge partners stay those of the slot sets,
// the active slot and the queue key follow the slots, and what a state holds
// on to only where something reads it; and, with unboundedly many threads,
// coverage with counters as capacities, acceleration of every grown counter
// and the minimal coverability set of the reached queue.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterQueues.h"
#include "bdd/counter/CounterSplitGlobalsState.h"
#include "bdd/explicit/State.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/ProgramText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
  // Asking first builds the occupied key; a slot added afterwards must count.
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

TEST_F(SplitGlobalsKarpMillerTest, ActiveSlotFollowsInsertionsAndRemovals) {
  auto state = std::make_shared<State>(one(), node(2), one(), 2);
  EXPECT_EQ(state->activePosition(), 0);
  state->addSlot(node(0), one(), 1);
  state->addSlot(node(1), local(), 1);
  ASSERT_EQ(state->slotCount(), 3u);
  EXPECT_EQ(state->activePosition(), 2);
  EXPECT_EQ(state->slotAt(2)->pc, node(2));
  state->removeThreads({State::Slot{node(0), one(), 1}});
  EXPECT_EQ(state->activePosition(), 1);
  EXPECT_EQ(state->slotAt(1)->pc, node(2));
  // A successor whose moving thread joins a slot before the active one.
  auto moved = std::make_shared<State>(state, 1u, one(), node(1), local(), 1);
  ASSERT_EQ(moved->slotCount(), 2u);
  EXPECT_EQ(moved->activePosition(), 0);
  EXPECT_EQ(moved->slotAt(0)->counter, 2);
  EXPECT_EQ(moved->slotAt(1)->counter, 1);
  EXPECT_EQ(moved->thread, 1);
}

TEST_F(SplitGlobalsKarpMillerTest, QueueKeyOrdersCountersWithinAStatement) {
  // Two slots at statement 1 in the order of their locals; the key orders
  // them by counter whichever local comes first.
  struct Case {
    int firstCounter, secondCounter;
  };
  for (const Case &c : {Case{3, 1}, Case{1, 3}, Case{OMEGA, 2}, Case{2, OMEGA}}) {
    SCOPED_TRACE(testing::Message() << c.firstCounter << " " << c.secondCounter);
    auto state = std::make_shared<State>(one(), node(1), local(), c.firstCounter);
    state->addSlot(node(1), !local(), c.secondCounter);
    state->addSlot(node(0), one(), 1);
    State::QueueKey key;
    state->buildQueueKey(key);
    ASSERT_EQ(key.size(), 3u);
    EXPECT_EQ(key[0].pc, node(0));
    EXPECT_TRUE(key[1] < key[2]);
    EXPECT_FALSE(key[2] < key[1]);
    EXPECT_TRUE(State::coversKey(key, key));
    State::QueueKey smaller(key.begin(), key.begin() + 2);
    EXPECT_TRUE(State::coversKey(key, smaller));
    EXPECT_FALSE(State::coversKey(smaller, key));
  }
}

TEST_F(SplitGlobalsKarpMillerTest, PredecessorIsReleasedOnlyWhereTheFunctionStaysKnown) {
  ModelCheckingOptions::instance().unboundedThreads = false;
  auto initial = std::make_shared<State>(one(), node(0), one(), 2);
  auto running = std::make_shared<State>(initial, 0u, node(1), 1);
  auto done = std::make_shared<State>(std::make_shared<State>(running, 0u, nullptr, 1), 0u, nullptr, 1);
  running->releasePredecessor();
  EXPECT_FALSE(running->predecessor);
  EXPECT_EQ(running->predecessorAddress, initial.get());
  EXPECT_EQ(running->firstFunction(), node(0)->function);
  // Every thread has terminated: the function is found through the chain.
  done->releasePredecessor();
  ASSERT_TRUE(done->predecessor);
  EXPECT_EQ(done->firstFunction(), node(0)->function);
  boost::dynamic_bitset<> key;
  done->buildKey(key);
  EXPECT_EQ(key.count(), 1u);
  EXPECT_TRUE(key.test(key.size() - 1));
}

TEST_F(SplitGlobalsKarpMillerTest, MergeKeepsItsInputOnlyForQueueDumps) {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  const bool savedPrint = options.printQueues;
  State::Ptr parent = root();
  State::Ptr a = successor(parent, global()), b = successor(parent, !global());
  for (bool print : {false, true}) {
    options.printQueues = print;
    State::Ptr merged = State::merge(*a, b);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->merged.size(), print ? 1u : 0u);
    EXPECT_EQ(merged->predecessorAddress, parent.get());
  }
  options.printQueues = savedPrint;
}

// With unboundedly many threads a state covers another when its globals and
// slots hold the other's: threads at a statement fit into slots at that
// statement whose locals include theirs and whose counters leave room.
TEST_F(SplitGlobalsKarpMillerTest, UnboundedCoverageComparesCountersAsCapacities) {
  auto make = [&](const Bdd::BDD &globals, std::vector<std::tuple<unsigned, Bdd::BDD, int>> slots) {
    auto state =
        std::make_shared<State>(globals, node(std::get<0>(slots[0])), std::get<1>(slots[0]), std::get<2>(slots[0]));
    for (std::size_t i = 1; i < slots.size(); ++i)
      state->addSlot(node(std::get<0>(slots[i])), std::get<1>(slots[i]), std::get<2>(slots[i]));
    return state;
  };
  const Bdd::BDD l = local(), notL = !local(), any = one(), g = global();
  struct Case {
    const char *what;
    State::Ptr x, y;
    int expected;
  };
  const std::vector<Case> cases = {
      {"itself", make(g, {{1, l, 2}}), make(g, {{1, l, 2}}), 1},
      {"a larger counter", make(g, {{1, l, 2}}), make(g, {{1, l, 3}}), 2},
      {"a smaller counter", make(g, {{1, l, 3}}), make(g, {{1, l, 2}}), 0},
      {"omega takes any count", make(g, {{1, l, 7}}), make(g, {{1, any, OMEGA}}), 2},
      {"omega needs omega", make(g, {{1, l, OMEGA}}), make(g, {{1, l, 9}}), 0},
      {"larger globals", make(g, {{1, l, 1}}), make(any, {{1, l, 1}}), 2},
      {"smaller globals", make(any, {{1, l, 1}}), make(g, {{1, l, 5}}), 0},
      {"an extra slot", make(g, {{1, l, 1}}), make(g, {{1, l, 1}, {2, l, 1}}), 2},
      {"a missing statement", make(g, {{1, l, 1}, {2, l, 1}}), make(g, {{1, l, 4}}), 0},
      {"two slots into one wider", make(g, {{1, l, 1}, {1, notL, 1}}), make(g, {{1, any, 2}}), 2},
      {"two slots into one too small", make(g, {{1, l, 1}, {1, notL, 1}}), make(g, {{1, any, 1}}), 0},
      {"one slot over two", make(g, {{1, l, 2}}), make(g, {{1, l, 1}, {1, any, 1}}), 2},
      {"locals not included", make(g, {{1, any, 1}}), make(g, {{1, l, 3}}), 0},
      {"a fit that may need a reassignment", make(g, {{1, l, 1}, {1, any, 1}}), make(g, {{1, any, 1}, {1, l, 2}}), 2},
      {"no fit however assigned", make(g, {{1, l, 1}, {1, any, 2}}), make(g, {{1, any, 1}, {1, l, 2}}), 0},
      {"wider locals only at another statement", make(g, {{1, l, 1}}), make(g, {{1, notL, 1}, {2, any, OMEGA}}), 0},
      {"omega into wider omega", make(g, {{1, l, OMEGA}, {2, notL, 1}}), make(g, {{1, any, OMEGA}, {2, any, 1}}), 2},
      {"omega split over two narrower omegas", make(g, {{1, any, OMEGA}}), make(g, {{1, l, OMEGA}, {1, notL, OMEGA}}),
       0},
      {"omega locals wider only in a finite slot", make(g, {{1, any, OMEGA}}), make(g, {{1, l, OMEGA}, {1, any, 5}}),
       0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(State::compareUnboundedCoverage(*c.x, *c.y), c.expected) << c.what;

  // Inside an atomic section only a state outside one, or one whose
  // section is held by the same slot, stands in.
  auto holder = make(g, {{1, l, 1}, {2, l, 1}}), other = make(g, {{1, l, 1}, {2, l, 1}});
  auto free = make(g, {{1, l, 1}, {2, l, 2}});
  holder->atomic = other->atomic = true;
  holder->activeSlot = 0;
  other->activeSlot = 1;
  EXPECT_EQ(State::compareUnboundedCoverage(*holder, *free), 2);
  EXPECT_EQ(State::compareUnboundedCoverage(*free, *holder), 0);
  EXPECT_EQ(State::compareUnboundedCoverage(*holder, *other), 0);
  EXPECT_EQ(State::compareUnboundedCoverage(*holder, *holder), 1);
}

TEST_F(SplitGlobalsKarpMillerTest, AccelerationMakesEveryGrownCounterOmega) {
  auto ancestor = std::make_shared<State>(one(), node(1), local(), 1);
  struct Case {
    const char *what;
    std::vector<std::pair<unsigned, int>> extra; // slots added to a copy of the ancestor's
    int grownAt1, at2;                           // expected counters afterwards (0: no slot)
    bool accelerated;
  };
  const std::vector<Case> cases = {
      {"equal", {}, 1, 0, false},
      {"one more at the ancestor's slot", {{1, 1}}, OMEGA, 0, true},
      {"a slot the ancestor lacks", {{2, 1}}, 1, OMEGA, true},
      {"both", {{1, 2}, {2, 3}}, OMEGA, OMEGA, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto state = std::make_shared<State>(one(), node(1), local(), 1);
    for (const auto &slot : c.extra)
      state->addSlot(node(slot.first), local(), slot.second);
    EXPECT_EQ(state->accelerateAgainst(*ancestor), c.accelerated);
    EXPECT_EQ(counterAt(*state, 1), c.grownAt1);
    EXPECT_EQ(counterAt(*state, 2), c.at2);
  }
  // The ancestor's slot missing, or other globals: nothing changes.
  auto lacking = std::make_shared<State>(one(), node(2), local(), 3);
  EXPECT_FALSE(lacking->accelerateAgainst(*ancestor));
  EXPECT_EQ(counterAt(*lacking, 2), 3);
  auto otherGlobals = std::make_shared<State>(global(), node(1), local(), 2);
  EXPECT_FALSE(otherGlobals->accelerateAgainst(*ancestor));
  EXPECT_EQ(counterAt(*otherGlobals, 1), 2);
}

// A section's exit, walked by its holder alone, gets the other threads
// back: their counters add up (omega absorbs), the holder's slot stays the
// active one and the exit follows the entry.
TEST_F(SplitGlobalsKarpMillerTest, SectionExitTakesTheOtherThreadsBack) {
  auto entry = std::make_shared<State>(one(), node(0), one(), OMEGA);
  entry->atomic = true;
  struct Case {
    const char *what;
    int othersAt1; // counter of the others at (statement 1, l); 0: none
    int expectedAt1;
  };
  for (const Case &c : std::vector<Case>{
           {"no other thread there", 0, 1}, {"two others there", 2, 3}, {"unboundedly many there", OMEGA, OMEGA}}) {
    SCOPED_TRACE(c.what);
    State others(one(), node(0), one(), OMEGA);
    if (c.othersAt1 != 0)
      others.addSlot(node(1), local(), c.othersAt1);
    others.addSlot(node(2), !local(), 1);
    // The holder ends at (1, l) with globals g and started a thread at (2, l).
    State part(global(), node(2), local(), 1);
    const auto holder = part.addSlot(node(1), local(), 1);
    part.activeSlot = static_cast<int>(holder - part.slots.begin());
    State::Ptr exit = State::joined(entry, others.slots, part);
    EXPECT_TRUE(exit->globals == global());
    EXPECT_EQ(exit->predecessor, entry);
    EXPECT_EQ(exit->outsideAncestor, entry->outsideAncestor);
    ASSERT_EQ(exit->slotCount(), 4u);
    EXPECT_EQ(counterAt(*exit, 0), OMEGA);
    EXPECT_EQ(counterAt(*exit, 1), c.expectedAt1);
    const State::Slot &active = *exit->slotAt(static_cast<unsigned>(exit->activePosition()));
    EXPECT_EQ(active.pc, node(1));
    EXPECT_TRUE(active.local == local());
    EXPECT_EQ(exit->slotAt(2)->counter + exit->slotAt(3)->counter, 2); // (2, !l) and (2, l) kept apart
  }
}

// Terminated threads leave a state; their thread states are kept, and the
// active slot stays within the slots.
TEST_F(SplitGlobalsKarpMillerTest, FinishedThreadsLeaveWithTheirThreadStates) {
  auto state = std::make_shared<State>(global(), nullptr, local(), 2);
  state->addSlot(nullptr, !local(), OMEGA);
  state->addSlot(node(1), local(), 1);
  state->activeSlot = 2;
  ThreadStateSet finished;
  state->dropFinishedThreads(finished);
  ASSERT_EQ(state->slotCount(), 1u);
  EXPECT_EQ(state->slotAt(0)->pc, node(1));
  EXPECT_EQ(state->activePosition(), 0);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ((*finished.begin())->pc, nullptr);
  EXPECT_TRUE((*finished.begin())->data == global());
  // Nothing to take out: the state stays as it is.
  state->dropFinishedThreads(finished);
  EXPECT_EQ(state->slotCount(), 1u);
}

// The queue of reached states keeps a minimal coverability set: after any
// sequence of offers, every offered state is covered by a stored one, and
// no stored state covers another.
TEST_F(SplitGlobalsKarpMillerTest, ReachedQueueKeepsAMinimalCoverabilitySet) {
  std::mt19937 random(11);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::vector<Bdd::BDD> globals = {one(), global(), !global()};
  const std::vector<Bdd::BDD> locals = {one(), local(), !local()};
  const std::vector<int> counters = {1, 1, 2, 3, OMEGA};
  const std::vector<State::Ptr> parents = {root(), root()};
  CounterSplitGlobalsQueue2 queue(true);
  TrashedStates trashed;
  std::vector<State::Ptr> offered;
  std::size_t removedCount = 0;
  for (int round = 0; round < 400; ++round) {
    auto state = std::make_shared<State>(globals[pick(3)], node(pick(3)), locals[pick(3)], counters[pick(5)]);
    for (unsigned slots = pick(3); slots > 0; --slots)
      state->addSlot(node(pick(3)), locals[pick(3)], counters[pick(5)]);
    state->predecessor = parents[pick(2)];
    offered.push_back(state);
    const bool taken = queue.addState(state, trashed);
    if (taken) {
      EXPECT_NE(State::compareUnboundedCoverage(*state, *queue.lastStored()), 0);
    }
    removedCount += queue.takeRemoved().size();
  }
  std::vector<State::Ptr> stored;
  queue.forEach([&](const State::Ptr &state) { stored.push_back(state); });
  EXPECT_EQ(stored.size(), queue.stateCount());
  for (const State::Ptr &state : offered) {
    bool covered = false;
    for (const State::Ptr &keeper : stored)
      covered = covered || State::compareUnboundedCoverage(*state, *keeper) != 0;
    EXPECT_TRUE(covered);
  }
  for (const State::Ptr &x : stored)
    for (const State::Ptr &y : stored)
      if (x != y) {
        EXPECT_EQ(State::compareUnboundedCoverage(*x, *y), 0);
      }
  EXPECT_GT(removedCount, 10u);
  EXPECT_GT(stored.size(), 3u);
}

} // namespace
