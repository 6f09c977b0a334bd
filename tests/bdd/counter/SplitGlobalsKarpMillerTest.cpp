// Merging of split-globals states with unboundedly many threads: only
// successors of one state merge, and a merge result is accelerated against
// the ancestors of its partners like any successor. Also the flat slot
// array: covering answers and merge partners stay those of the slot sets,
// the active slot and the queue key follow the slots, and what a state holds
// on to only where something reads it; and the queue that tracks coverage
// answers as the plain walk does.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterQueues.h"
#include "bdd/counter/CounterSplitGlobalsState.h"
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

// The queue of reached states tracks coverage and takes shortcuts (only the
// own leaf when every state holds the same finite number of threads,
// indexed merge partners, quiet re-offers); offered the same states, it
// must answer, count and store as the plain queue does.
TEST_F(SplitGlobalsKarpMillerTest, TrackingQueueAgreesWithThePlainWalk) {
  std::mt19937 random(11);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::vector<Bdd::BDD> globals = {one(), global(), !global()};
  const std::vector<Bdd::BDD> locals = {one(), local(), !local()};
  auto finiteRoot = std::make_shared<State>(one(), node(0), one(), 4);
  const std::vector<State::Ptr> parents = {root(), finiteRoot};
  // Mostly four threads in one to three slots; now and then three threads
  // or an omega slot, which turn the shortcut off while they are stored.
  auto makeState = [&] {
    unsigned slots = 1 + pick(3), threads = pick(25) == 0 ? 3 : 4;
    const bool omega = pick(25) == 0;
    std::vector<int> counters(slots, 1);
    for (unsigned extra = slots; extra < threads; ++extra)
      ++counters[pick(slots)];
    auto state = std::make_shared<State>(globals[pick(3)], node(pick(3)), locals[pick(3)], counters[0]);
    for (unsigned i = 1; i < slots; ++i)
      state->addSlot(node(pick(3)), locals[pick(3)], counters[i]);
    if (omega)
      state->addSlot(node(pick(3)), locals[pick(3)], OMEGA);
    state->predecessor = parents[pick(2)];
    return state;
  };
  auto describe = [](const CounterSplitGlobalsQueue2 &queue) {
    std::ostringstream text;
    queue.forEach([&](const State::Ptr &state) {
      text << state->globals.id() << " " << state->predecessor.get() << ":";
      for (const State::Slot &slot : state->slots)
        text << " " << slot.pc << "/" << slot.local.id() << "/" << slot.counter;
      text << "\n";
    });
    return text.str();
  };
  uint32_t &subsumed = ProblemStatistics::instance->subsumedStates;
  CounterSplitGlobalsQueue2 tracked(true), plain(true);
  tracked.trackCoverage();
  TrashedStates trashedTracked, trashedPlain;
  struct Offered {
    State::Ptr state, coverer;
    std::size_t mark;
  };
  std::vector<Offered> offered;
  int quietOffers = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    State::Ptr state;
    bool quiet = false;
    if (!offered.empty() && pick(3) == 0) {
      const Offered &again = offered[pick(static_cast<unsigned>(offered.size()))];
      quiet =
          again.coverer && tracked.stillCoversQuietly(*again.state, again.coverer, again.mark,
                                                      CounterSplitGlobalsQueue2::hasOneSlotPerStatement(*again.state));
      state = again.state->copyWithId(again.state->id);
    } else {
      state = makeState();
    }
    const std::string before = describe(plain);
    uint32_t start = subsumed;
    const bool plainAnswer = plain.addState(state, trashedPlain);
    const uint32_t plainSubsumed = subsumed - start;
    if (quiet) {
      ++quietOffers;
      EXPECT_FALSE(plainAnswer);
      EXPECT_EQ(plainSubsumed, 1u);
      EXPECT_EQ(describe(plain), before);
    }
    start = subsumed;
    EXPECT_EQ(tracked.addState(state, trashedTracked), plainAnswer);
    EXPECT_EQ(subsumed - start, plainSubsumed);
    EXPECT_EQ(describe(tracked), describe(plain));
    EXPECT_EQ(tracked.size(), plain.size());
    offered.push_back(Offered{state, tracked.quietCoverer(), tracked.insertionMark()});
  }
  EXPECT_GT(quietOffers, 20);
}

TEST_F(SplitGlobalsKarpMillerTest, CoverSignatureNeverTurnsDownACover) {
  std::mt19937 random(5);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  // Enough distinct BDDs over a few variables that some stay unnumbered, and
  // unions of earlier ones, which lie above them.
  Bdd::Manager &bdds = *manager().bddManager;
  const unsigned variables = std::min(6u, bdds.variableCount());
  std::vector<Bdd::BDD> pool = {bdds.zero(), one(), global(), !global(), local(), !local()};
  while (pool.size() < 90) {
    Bdd::BDD cube = one();
    for (unsigned v = 0; v < variables; ++v)
      if (pick(2))
        cube &= pick(2) ? bdds.var(v) : !bdds.var(v);
    pool.push_back(pick(3) == 0 ? pool[pick(static_cast<unsigned>(pool.size()))] | cube : cube);
  }
  const std::vector<int> counters = {1, 2, 4, 5, OMEGA};
  std::vector<State::Ptr> states;
  for (int i = 0; i < 300; ++i) {
    // Few BDDs per state family, so that covers happen.
    auto bdd = [&] { return pool[pick(4) == 0 ? pick(static_cast<unsigned>(pool.size())) : pick(8)]; };
    auto state = std::make_shared<State>(bdd(), node(pick(3)), bdd(), counters[pick(5)]);
    for (unsigned slots = pick(4); slots > 0; --slots)
      state->addSlot(node(pick(3)), bdd(), counters[pick(5)]);
    if (pick(5) == 0) {
      state->atomic = true;
      state->activeSlot = static_cast<int>(pick(state->slotCount()));
    }
    states.push_back(state);
  }
  // Signatures taken one by one, as a queue meets the states: numbering a
  // later state's locals may make an earlier signature stale.
  InclusionIndex globals, locals;
  std::vector<CoverSignature> signatures;
  for (const State::Ptr &state : states)
    signatures.emplace_back(*state, globals, locals);
  int covers = 0, turnedDown = 0;
  for (std::size_t y = 0; y < states.size(); ++y) {
    if (signatures[y].generation != locals.generation())
      signatures[y] = CoverSignature(*states[y], globals, locals);
    for (std::size_t x = 0; x < states.size(); ++x) {
      const bool mayCover = CoverSignature::mayCover(signatures[x], signatures[y], globals);
      if (states[x]->mayBeCoveredBy(*states[y]) && State::compareCoverage(*states[x], *states[y]) != 0) {
        ++covers;
        EXPECT_TRUE(mayCover) << "state " << y << " covers state " << x;
      } else if (!mayCover) {
        ++turnedDown;
      }
    }
  }
  EXPECT_GT(covers, 300);
  EXPECT_GT(turnedDown, 60000) << "the words should turn most pairs down";
}

} // namespace
