// Plain and symbolic counter states and their visitors: sorting with the
// data's thread copies, slots, set orders, merging, expansion, printing, the
// two successor cases of a symbolic slot, and the visitors' errors.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterForwardVisitor.h"
#include "bdd/counter/CounterVariantModelChecker.h"
#include "bdd/counter/CounterState.h"
#include "bdd/counter/SymbolicCounterForwardVisitor.h"
#include "bdd/counter/SymbolicCounterState.h"
#include "bdd/explicit/State.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/ProgramText.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef Internal::InternalSymbolTable IST;
using namespace Bdd::Concurrent;

// Statements 0..9 are skips; 10 assumes l, 11 asserts g, 12 returns, 13
// starts a thread, 14 is a goto to itself.
const char *const program =
    "decl g; void main() begin decl l; skip; skip; skip; skip; skip; skip; skip; skip; skip; skip; "
    "assume(l); assert(g); return; L: start_thread goto L; M: goto M; end";

class CounterVariantStateTest : public ::testing::Test {
protected:
  // The builder is reset before `internal`, because it was built from internal.get().
  void TearDown() override {
    builder.reset();
    internal.reset();
    ParseProgram::instance().reset();
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = savedParallel;
    options.unboundedThreads = savedUnbounded;
  }
  void SetUp() override {
    savedParallel = ModelCheckingOptions::instance().parallel;
    savedUnbounded = ModelCheckingOptions::instance().unboundedThreads;
  }
  // Sets the thread count, builds `program` and runs the builder with its output discarded.
  // unboundedThreads is true only during build(); it is set back to false afterwards, since the
  // checkers reject runs with unbounded threads.
  template <class Builder> void build(unsigned threads) {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = threads;
    options.unboundedThreads = true; // lets the builder keep the thread start
    internal = TestSupport::buildProgram(program);
    builder = std::make_unique<Builder>(internal.get());
    testing::internal::CaptureStdout();
    builder->build();
    testing::internal::GetCapturedStdout();
    options.unboundedThreads = false;
  }
  // Statement i of main in the builder's table; at() throws for an index past the last statement.
  Bdd::BddSymbolTable::ASTBase *node(unsigned i) {
    return builder->getTable()->functions.front()->statements.at(i).get();
  }
  Bdd::HybridVariableManager &manager() { return *builder->getTable()->variableManager; }
  // Current-state variable of main's only local in the given thread copy.
  Bdd::BDD local(unsigned copy) { return manager().pairOf(internal->functions.front()->symbols.front(), copy).first; }
  // Current-state variable of the first global; the program declares only g.
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }
  Bdd::BDD one() { return manager().bddManager->one(); }

  // A pc of -1 stands for a terminated thread (null pc). normalize() then sorts the threads and
  // groups them into slots, as the tests below check.
  CounterState::Ptr plainState(const std::vector<int> &pcs, const Bdd::BDD &data) {
    auto state = std::make_shared<CounterState>();
    for (int pc : pcs) {
      CounterState::ThreadEntry entry;
      entry.pc = pc < 0 ? nullptr : node(static_cast<unsigned>(pc));
      state->threads.push_back(entry);
    }
    state->data = data;
    state->normalize();
    return state;
  }
  // pcs[0] goes to the constructor as the first slot. Every further slot i gets copy index i, so
  // the data must use the matching variable copies. pcs must not be empty.
  SymbolicCounterState::Ptr symbolicState(const std::vector<int> &pcs, const Bdd::BDD &data) {
    auto state =
        std::make_shared<SymbolicCounterState>(pcs[0] < 0 ? nullptr : node(static_cast<unsigned>(pcs[0])), data);
    for (std::size_t i = 1; i < pcs.size(); ++i) {
      SymbolicCounterState::Slot slot;
      slot.pc = pcs[i] < 0 ? nullptr : node(static_cast<unsigned>(pcs[i]));
      slot.index = static_cast<int32_t>(i);
      state->slots.push_back(slot);
    }
    return state;
  }
  Bdd::BDD counter(unsigned copy, unsigned value) { return manager().counterEquals(copy, value, false); }

  std::shared_ptr<IST> internal;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
  unsigned savedParallel = 1;
  bool savedUnbounded = false;
};

// Returns the message of a runtime_error thrown by `run`, or an empty string if none is thrown.
// Other exception types pass through.
std::string runtimeError(const std::function<void()> &run) {
  try {
    run();
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "";
}

} // namespace

// Sorting keeps threads with equal pcs in their order and moves each thread's local with it.
// Threads 1 (3, F), 2 (3, T), 0 (7, T) and 3 (9, F) become positions 0 to 3, which gives ~l0 & l1
// & l2 & ~l3.
TEST_F(CounterVariantStateTest, PlainThreadsSortWithTheirCopiesAndFormSlots) {
  build<Bdd::HybridASTBuilder>(4);
  // Threads at 7, 3, 3, 9 with locals T, F, T, F.
  CounterState::Ptr state = plainState({7, 3, 3, 9}, local(0) & ~local(1) & local(2) & ~local(3));
  std::vector<int> pcs;
  for (const CounterState::ThreadEntry &entry : state->threads)
    pcs.push_back(entry.pc->number);
  EXPECT_EQ(pcs, (std::vector<int>{3, 3, 7, 9}));
  EXPECT_EQ(state->data, ~local(0) & local(1) & local(2) & ~local(3));
  ASSERT_EQ(state->slots.size(), 3u);
  EXPECT_EQ(state->slots[0].count, 2);
  EXPECT_EQ(state->slots[0].pc, node(3));
  EXPECT_EQ(state->slots[0].first, 0u);
  EXPECT_EQ(state->slots[0].last, 1u);
  EXPECT_EQ(state->slots[1].pc, node(7));
  EXPECT_EQ(state->slots[1].first, 2u);
  EXPECT_EQ(state->slots[2].pc, node(9));
  EXPECT_EQ(state->slots[2].last, 3u);
}

// Set order reads only the sorted pcs and the atomic holder, so {2, 1} with other data counts as a
// duplicate of {1, 2}. The same pcs with an atomic holder form a new entry.
TEST_F(CounterVariantStateTest, PlainSetOrderReadsSortedPcsAndAtomicHolderOnly) {
  build<Bdd::HybridASTBuilder>(2);
  CounterState::Set set;
  EXPECT_TRUE(set.insert(plainState({1, 2}, local(0))).second);
  EXPECT_FALSE(set.insert(plainState({2, 1}, !local(1))).second);
  CounterState::Ptr atomic = plainState({1, 2}, one());
  atomic->atomic = true;
  atomic->thread = 0;
  EXPECT_TRUE(set.insert(atomic).second);
  EXPECT_TRUE(CounterState::compare()(plainState({1, 2}, one()), plainState({1, -1}, one())));

  // The queue merges data under equal keys. local(0) then !local(0) merge to true, which counts as
  // a merge each time. local(1) adds nothing, so addState returns false, yet it still counts as
  // merged, giving +2 in all.
  NonMergingStateQueue queue;
  uint32_t merged = ProblemStatistics::instance->statesMerged;
  EXPECT_TRUE(queue.addState(plainState({1, 2}, local(0))));
  EXPECT_TRUE(queue.addState(plainState({1, 2}, !local(0))));
  EXPECT_FALSE(queue.addState(plainState({1, 2}, local(1))));
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_TRUE((*queue.states.begin())->data.isOne());
  EXPECT_EQ(ProblemStatistics::instance->statesMerged, merged + 2);
}

// {-1, 0} sorts the dead thread after pc 0, and the printout ends right after that dead slot, with
// no newline after it.
TEST_F(CounterVariantStateTest, PlainPrintStopsAtATerminatedLastSlot) {
  build<Bdd::HybridASTBuilder>(2);
  std::ostringstream out;
  plainState({-1, 0}, one())->print(out);
  EXPECT_EQ(out.str(), "[COUNTER STATE] (#slots=2)\n\n[SLOT] (pc=0)\n[SLOT] (pc=<dead>)");
}

// Two threads at the same pc give a single State, whose data covers both ways of assigning the
// locals to the threads.
TEST_F(CounterVariantStateTest, PlainToStatesGivesEveryArrangementWithItsOwnLocals) {
  build<Bdd::HybridASTBuilder>(2);
  StateSet states;
  plainState({1, 1}, local(0) & ~local(1))->toStates(states);
  ASSERT_EQ(states.size(), 1u);
  // Both arrangements of the two threads: one local true, the other false.
  EXPECT_EQ((*states.begin())->data, local(0) ^ local(1));
}

// A thread index picks that thread directly, and a slot pointer picks the slot's first thread,
// here 0. After thread 0 moves to 11, it sorts to the last position, so `thread` reads 2.
TEST_F(CounterVariantStateTest, PlainVisitorMovesTheRequestedThread) {
  build<Bdd::HybridASTBuilder>(3);
  CounterState::Ptr state = plainState({10, 10, 10}, local(0) & ~local(1) & local(2));
  // Thread 1 cannot pass assume(l); threads 0 and 2 can.
  CounterForwardVisitor blocked(state, 1u);
  blocked.run();
  EXPECT_TRUE(blocked.successors.empty());
  CounterForwardVisitor first(state, &state->slots[0]);
  EXPECT_EQ(first.mover, 0u);
  first.run();
  ASSERT_EQ(first.successors.size(), 1u);
  const CounterState &next = *first.successors.front();
  EXPECT_EQ(next.threads[0].pc, node(10));
  EXPECT_EQ(next.threads[2].pc, node(11));
  EXPECT_EQ(next.thread, 2); // the moved thread's sorted position
  EXPECT_FALSE(first.errorFound);

  // With g true the assertion holds and the thread goes on. With g unconstrained, g may be false,
  // so an error is reported.
  CounterState::Ptr asserting = plainState({11, 11, 11}, global());
  CounterForwardVisitor holds(asserting, 0u);
  holds.run();
  EXPECT_FALSE(holds.errorFound);
  EXPECT_EQ(holds.successors.size(), 1u);
  CounterForwardVisitor fails(plainState({11, 11, 11}, one()), 0u);
  fails.run();
  EXPECT_TRUE(fails.errorFound);

  // Thread 2 is the one at 12 after sorting; returning leaves it dead.
  CounterForwardVisitor returning(plainState({12, 0, 0}, one()), 2u);
  returning.run();
  ASSERT_EQ(returning.successors.size(), 1u);
  std::ostringstream out;
  returning.successors.front()->print(out);
  EXPECT_NE(out.str().find("[SLOT] (pc=<dead>)"), std::string::npos);

  CounterForwardVisitor starting(plainState({13, 0, 0}, one()), 2u);
  EXPECT_EQ(runtimeError([&] { starting.run(); }), "thread_start not supported!");
}

// Sorting slots 7, dead, 3 gives 3, 7, dead, and the data's copies are permuted to match. Copy 0
// takes old copy 2 (l T, count 2), copy 1 takes old copy 0 (l T, count 1) and copy 2 takes old
// copy 1 (l F, count 1).
TEST_F(CounterVariantStateTest, SymbolicSlotsSortWithTheirCopies) {
  build<Bdd::SymbolicCounterASTBuilder>(3);
  // Slots at 7, dead, 3 in copies 0, 1, 2 with locals T, F, T and counts 1.
  Bdd::BDD data = local(0) & ~local(1) & local(2) & counter(0, 1) & counter(1, 1) & counter(2, 2);
  SymbolicCounterState::Ptr state = symbolicState({7, -1, 3}, data);
  state->sortSlots();
  ASSERT_EQ(state->slots.size(), 3u);
  EXPECT_EQ(state->slots[0].pc, node(3));
  EXPECT_EQ(state->slots[1].pc, node(7));
  EXPECT_EQ(state->slots[2].pc, nullptr);
  EXPECT_EQ(state->data, local(0) & local(1) & ~local(2) & counter(0, 2) & counter(1, 1) & counter(2, 1));

  // These slots are already in order, so sorting with a fresh slot leaves the data as it was. With
  // no fresh slot, mergeFreshSlot reports no merge.
  SymbolicCounterState::Ptr sorted = symbolicState({3, 7, -1}, data);
  Bdd::BDD before = sorted->data;
  sorted->slots[1].fresh = true;
  sorted->sortSlots();
  EXPECT_EQ(sorted->data, before);
  EXPECT_FALSE(symbolicState({3, 7}, data)->mergeFreshSlot());
}

// States with fewer slots come first, then pcs decide, and the data is never compared: neither of
// two states that differ only in data is less than the other.
TEST_F(CounterVariantStateTest, SymbolicSetOrder) {
  build<Bdd::SymbolicCounterASTBuilder>(3);
  SymbolicCounterState::compare less;
  EXPECT_TRUE(less(symbolicState({9}, one()), symbolicState({0, 1}, one())));
  EXPECT_TRUE(less(symbolicState({0, 1}, one()), symbolicState({0, -1}, one())));
  EXPECT_FALSE(less(symbolicState({0, -1}, one()), symbolicState({0, -1}, global())));
  EXPECT_FALSE(less(symbolicState({0, -1}, global()), symbolicState({0, -1}, one())));

  // A second state with the same key is merged into the stored one: g | ~g leaves only the count.
  // The merge returns true and advances nextId by one. Inserting `second` again adds nothing, so
  // it returns false but still counts as merged.
  SymbolicCounterStateSet set;
  SymbolicCounterState::Ptr first = symbolicState({0}, global() & counter(0, 3));
  SymbolicCounterState::Ptr second = symbolicState({0}, ~global() & counter(0, 3));
  EXPECT_TRUE(SymbolicCounterStateSet::insertMerging(set, first));
  int id = SymbolicCounterState::nextId;
  EXPECT_TRUE(SymbolicCounterStateSet::insertMerging(set, second));
  EXPECT_EQ(SymbolicCounterState::nextId, id + 1);
  EXPECT_EQ(first->data, counter(0, 3));
  uint32_t merged = ProblemStatistics::instance->statesMerged;
  EXPECT_FALSE(SymbolicCounterStateSet::insertMerging(set, second));
  EXPECT_EQ(ProblemStatistics::instance->statesMerged, merged + 1);
}

// Both slots are at 5 and their locals are equal (xnor), so the fresh slot merges in: counts 3 + 1
// give 4, one slot is left and its copy 0 becomes `thread`.
TEST_F(CounterVariantStateTest, SymbolicFreshSlotMergesWhenInterchangeable) {
  build<Bdd::SymbolicCounterASTBuilder>(4);
  // Slot 0 at statement 5 holds 3 threads, the fresh slot 1 one more, with
  // the same locals.
  SymbolicCounterState::Ptr state = symbolicState({5, 5}, local(0).xnor(local(1)) & counter(0, 3) & counter(1, 1));
  state->slots[1].fresh = true;
  EXPECT_TRUE(state->mergeFreshSlot());
  ASSERT_EQ(state->slots.size(), 1u);
  EXPECT_EQ(state->data, counter(0, 4));
  EXPECT_EQ(state->thread, 0);

  // Locals that may differ keep the slots apart, even when each slot's could
  // be the other's.
  SymbolicCounterState::Ptr unequal = symbolicState({5, 5}, counter(0, 3) & counter(1, 1));
  unequal->slots[1].fresh = true;
  EXPECT_FALSE(unequal->mergeFreshSlot());
  SymbolicCounterState::Ptr apart = symbolicState({5, 5}, local(0) & ~local(1) & counter(0, 3) & counter(1, 1));
  apart->slots[1].fresh = true;
  EXPECT_FALSE(apart->mergeFreshSlot());
  EXPECT_EQ(apart->slots.size(), 2u);
}

// The fresh slot 2 (pc 4, l F) merges with slot 1 (pc 4, l F): the count becomes 1 + 1 = 2. Copy 1
// is freed, and copy 2's data moves down onto copy 1, so the slot indexes stay contiguous.
TEST_F(CounterVariantStateTest, SymbolicFreedCopyIsCompacted) {
  build<Bdd::SymbolicCounterASTBuilder>(3);
  // Copies 0, 1, 2 at 2, 4, 4: the fresh slot 2 absorbs slot 1, whose copy
  // is freed; old copy 2 moves onto copy 1.
  SymbolicCounterState::Ptr state =
      symbolicState({2, 4, 4}, local(0) & counter(0, 1) & counter(1, 1) & ~local(2) & counter(2, 1) & ~local(1));
  state->slots[2].fresh = true;
  EXPECT_TRUE(state->mergeFreshSlot());
  ASSERT_EQ(state->slots.size(), 2u);
  EXPECT_EQ(state->slots[1].index, 1);
  EXPECT_EQ(state->data, local(0) & counter(0, 1) & ~local(1) & counter(1, 2));
}

// With 2 threads, count 2 gives {1, 1}, and count 1 gives the two arrangements with the other
// thread dead; the vector follows StateSet's iteration order.
TEST_F(CounterVariantStateTest, SymbolicExpansionSplitsOnTheCount) {
  build<Bdd::SymbolicCounterASTBuilder>(2);
  StateSet states;
  symbolicState({1}, counter(0, 1) | counter(0, 2))->toStates(states, 2);
  std::vector<std::vector<int>> pcs;
  for (const StatePtr &state : states) {
    std::vector<int> row;
    for (Bdd::BddSymbolTable::ASTBase *pc : state->pcs)
      row.push_back(pc ? pc->number : -1);
    pcs.push_back(row);
  }
  EXPECT_EQ(pcs, (std::vector<std::vector<int>>{{1, 1}, {1, -1}, {-1, 1}}));

  // Printing with `true` includes the id in the header and prints the globals.
  std::ostringstream out;
  symbolicState({1}, counter(0, 2))->print(out, true);
  EXPECT_EQ(out.str().find("[SYMBOLIC COUNTER STATE] (id="), 0u);
  EXPECT_NE(out.str().find(", #slots=1)\n\nglobals:\n"), std::string::npos);
}

// A slot whose count can only be 1 moves whole to the next statement. A larger count leaves the
// slot with one less and starts a new slot with count 1 at the next statement.
TEST_F(CounterVariantStateTest, SymbolicVisitorMovesOrSplitsByTheCount) {
  build<Bdd::SymbolicCounterASTBuilder>(3);
  // Count 1 everywhere: the slot moves.
  SymbolicCounterState::Ptr alone = symbolicState({0, 5}, counter(0, 1) & counter(1, 2));
  SymbolicCounterForwardVisitor move(alone, 0u);
  move.run();
  ASSERT_EQ(move.successors.size(), 1u);
  EXPECT_EQ(move.successors.front()->slots.size(), 2u);
  EXPECT_EQ(move.successors.front()->slots[0].pc, node(1));

  // Count 3 everywhere: one thread splits off into a new slot.
  SymbolicCounterState::Ptr many = symbolicState({0}, counter(0, 3));
  SymbolicCounterForwardVisitor split(many, 0u);
  split.run();
  ASSERT_EQ(split.successors.size(), 1u);
  const SymbolicCounterState &next = *split.successors.front();
  ASSERT_EQ(next.slots.size(), 2u);
  EXPECT_EQ(next.slots[0].pc, node(0));
  EXPECT_EQ(next.slots[1].pc, node(1));
  // The split-off thread copies its local from copy 0, so the two copies are equal (xnor). Copy 2
  // is quantified away because it belongs to no slot.
  EXPECT_EQ(next.data.exist(manager().threadVariables[2].threadCube),
            counter(0, 2) & counter(1, 1) & local(0).xnor(local(1)));

  // Count 1 or 2: both successors.
  SymbolicCounterState::Ptr either =
      symbolicState({0, 5}, (counter(0, 1) & counter(1, 2)) | (counter(0, 2) & counter(1, 1)));
  SymbolicCounterForwardVisitor both(either, 0u);
  both.run();
  EXPECT_EQ(both.successors.size(), 2u);

  // A goto to itself adds nothing; an assertion that can fail is reported.
  SymbolicCounterForwardVisitor self(symbolicState({14}, counter(0, 3)), 0u);
  self.run();
  EXPECT_TRUE(self.successors.empty());
  SymbolicCounterForwardVisitor failing(symbolicState({11}, counter(0, 3)), 0u);
  failing.run();
  EXPECT_TRUE(failing.error);
  EXPECT_EQ(failing.successors.size(), 1u);

  SymbolicCounterForwardVisitor starting(symbolicState({13}, counter(0, 3)), 0u);
  EXPECT_EQ(runtimeError([&] { starting.run(); }), "thread_start not supported!");
}

// With one thread the count can only be 1, so the slot moves and is never split.
TEST_F(CounterVariantStateTest, SymbolicOneThreadNeverSplits) {
  build<Bdd::SymbolicCounterASTBuilder>(1);
  SymbolicCounterForwardVisitor visitor(symbolicState({0}, counter(0, 1)), 0u);
  visitor.run();
  ASSERT_EQ(visitor.successors.size(), 1u);
  EXPECT_EQ(visitor.successors.front()->slots.size(), 1u);
}

namespace {

// If check() throws, the capture is released before the exception is rethrown, so that later tests
// can capture stdout again.
template <class Checker> std::string checkOutput(Bdd::BddSymbolTable *table) {
  Checker checker(table);
  testing::internal::CaptureStdout();
  try {
    checker.check();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

} // namespace

// Runs the loop body once for each engine, each time with a freshly built 2-thread program. With g
// left open, assert(g) fails, so both engines print VERIFICATION FAILED.
TEST_F(CounterVariantStateTest, EnginesPrintTheirLinesAndVerdict) {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  const bool quiet = options.quiet, printTs = options.printThreadStates;
  for (int symbolic = 0; symbolic < 2; ++symbolic) {
    if (symbolic)
      build<Bdd::SymbolicCounterASTBuilder>(2);
    else
      build<Bdd::HybridASTBuilder>(2);
    options.quiet = false;
    options.printThreadStates = true;
    std::string out = symbolic ? checkOutput<SymbolicCounterModelChecker>(builder->getTable())
                               : checkOutput<PlainCounterModelChecker>(builder->getTable());
    EXPECT_EQ(out.find("Starting counter abstraction symbolic simulation using BDDs...\n"
                       "(Abstract transitions are constructed on-the-fly).\n"
                       "Using static thread creation with 2 threads.\n"
                       "Step 0: reached states = 0, new states = 0, reached thread states = 0, "
                       "new thread states = 0, peakNodeCount = "),
              0u);
    EXPECT_NE(out.find(", reached size = 1, frontier size = 1, elapsed time: "), std::string::npos);
    std::size_t end = out.find("Model diameter = ");
    ASSERT_NE(end, std::string::npos);
    // 17 is the length of "Model diameter = ", so the number starts right after it.
    unsigned diameter = static_cast<unsigned>(std::stoul(out.substr(end + 17)));
    // The statistic is one less than the printed diameter.
    EXPECT_EQ(ProblemStatistics::instance->diameter, diameter - 1);
    EXPECT_NE(out.find("Step " + std::to_string(diameter) + ": reached states = 0"), std::string::npos);
    EXPECT_NE(out.find(", frontier size = 0, elapsed time: "), std::string::npos);
    EXPECT_NE(out.find(", reached global states = 0\nElapsed time: "), std::string::npos);
    EXPECT_NE(out.find("\nThread States:\n\nVERIFICATION FAILED\n"), std::string::npos);

    // In quiet mode the per-step line shrinks to only the peak node count.
    options.quiet = true;
    out = symbolic ? checkOutput<SymbolicCounterModelChecker>(builder->getTable())
                   : checkOutput<PlainCounterModelChecker>(builder->getTable());
    EXPECT_NE(out.find("Step 1:peakNodeCount = "), std::string::npos);

    // Zero threads together with unbounded threads make both engines throw before they check
    // anything.
    options.unboundedThreads = true;
    options.parallel = 0;
    EXPECT_EQ(runtimeError([&] {
                symbolic ? checkOutput<SymbolicCounterModelChecker>(builder->getTable())
                         : checkOutput<PlainCounterModelChecker>(builder->getTable());
              }),
              "unboundedly many threads not supported!");
    options.unboundedThreads = false;
    // Frees the builder before the program it was built from, and resets the parser, so that the
    // next iteration can build from scratch.
    builder.reset();
    internal.reset();
    ParseProgram::instance().reset();
  }
  options.quiet = quiet;
  options.printThreadStates = printTs;
}
