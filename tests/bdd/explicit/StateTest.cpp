// Explicit-PC states: the order on control parts, merging, the symmetric
// closure and the thread-state projection.

#include "bdd/explicit/State.h"

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/HybridASTBuilder.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;

namespace {

// Fixture over a three-thread build: `l := g` at 0, `g := !l` at 1, and skips at 2 and 3. Nodes
// are used as program counters for hand-made states.
class StateTest : public ::testing::Test {
protected:
  // The thread count must be set before building, because the builder creates per-thread copies
  // from it.
  void SetUp() override {
    ModelCheckingOptions::instance().parallel = 3;
    program = TestSupport::buildProgram("decl g;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  g := !l;\n"
                                        "  skip;\n  skip;\nend\n");
    builder = std::make_unique<Bdd::HybridASTBuilder>(program.get());
    builder->build();
    table = builder->getTable();
  }
  void TearDown() override {
    builder.reset();
    program.reset();
    ModelCheckingOptions::instance().parallel = 1;
  }
  Node *node(unsigned i) { return table->functions.front()->statements.at(i).get(); }
  Bdd::HybridVariableManager &manager() { return *table->variableManager; }
  // Every state made here starts non-atomic, with thread -1 and no predecessor.
  StatePtr state(const PcVector &pcs, const Bdd::BDD &data) {
    return std::make_shared<State>(pcs, data, StatePtr(), -1);
  }
  // The current copy of g, the only global.
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
  Bdd::BddSymbolTable *table = nullptr;
};

} // namespace

TEST_F(StateTest, ControlPartsOrderAtomicityHolderAndTerminatedThreads) {
  const Bdd::BDD one = manager().bddManager->one();
  StatePtr a = state({node(1), node(2), nullptr}, one);
  StatePtr b = state({node(1), node(2), nullptr}, one);
  // The thread is set but the state is not atomic, so the two states compare equal: neither is
  // less than the other.
  b->thread = 2;
  EXPECT_FALSE(State::less(*a, *b));
  EXPECT_FALSE(State::less(*b, *a));
  StatePtr atomicA = state({node(1), node(2), nullptr}, one);
  atomicA->atomic = true;
  atomicA->thread = 0;
  StatePtr atomicB = state({node(1), node(2), nullptr}, one);
  atomicB->atomic = true;
  atomicB->thread = 1;
  // A non-atomic state sorts before an atomic one with the same program counters, and atomic
  // states are ordered by holder, so holder 0 comes before holder 1.
  EXPECT_TRUE(State::less(*a, *atomicA));
  EXPECT_TRUE(State::less(*atomicA, *atomicB));
  // A terminated thread sorts after every live statement.
  EXPECT_TRUE(State::less(*state({node(3), node(0), node(0)}, one), *state({node(3), nullptr, node(0)}, one)));
  EXPECT_TRUE(State::less(*state({node(3), node(3), node(0)}, one), *state({nullptr, node(0), node(0)}, one)));
}

// insertOrMerge returns true for a new control part or for data that grows. Adding g again returns
// false. Adding !g merges into the same entry, whose data becomes g | !g, the BDD one.
TEST_F(StateTest, InsertOrMergeReportsGrowthOnly) {
  StateSet set;
  StatePtr first = state({node(0), node(0), node(0)}, global());
  EXPECT_TRUE(StateSet::insertOrMerge(set, first));
  EXPECT_FALSE(StateSet::insertOrMerge(set, state({node(0), node(0), node(0)}, global())));
  EXPECT_TRUE(StateSet::insertOrMerge(set, state({node(0), node(0), node(0)}, !global())));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE((*set.begin())->data.isOne());
}

// One state whose three threads sit at three different nodes closes to 3! = 6 permutations, and
// every pending state is consumed.
TEST_F(StateTest, SymmetricClosureHoldsEveryPermutation) {
  StateSet set;
  std::deque<StatePtr> pending{state({node(0), node(1), node(2)}, manager().bddManager->one())};
  StateSet::mergeFrom(set, pending);
  EXPECT_EQ(set.size(), 6u);
  EXPECT_TRUE(pending.empty());
}

// Threads 0 and 1 at node(2) give a single entry; the terminated thread gives the second, which
// sorts last.
TEST_F(StateTest, ThreadStatesOfThreadsAtOneStatementAreUnited) {
  ThreadStateSet threadStates;
  state({node(2), node(2), nullptr}, global())->collectThreadStates(threadStates);
  ASSERT_EQ(threadStates.size(), 2u);
  EXPECT_EQ((*threadStates.begin())->pc, node(2));
  EXPECT_EQ((*threadStates.rbegin())->pc, nullptr);
}

// The hashed store identifies states exactly as the ordered set does, reports
// growth the same way and lists its states in the set's order.
TEST_F(StateTest, StateStoreAgreesWithOrderedSet) {
  const Bdd::BDD one = manager().bddManager->one();
  std::vector<StatePtr> arrivals;
  // Five counters, nullptr included, so that terminated threads are covered.
  Node *pcs[] = {node(0), node(1), node(2), node(3), nullptr};
  // Every control part of three threads over five counters, atomic or not,
  // arriving twice with data that grows on the second arrival.
  for (int round = 0; round < 2; ++round)
    for (Node *a : pcs)
      for (Node *b : pcs)
        for (Node *c : pcs)
          for (int holder = -1; holder < 3; ++holder) {
            StatePtr s = state({a, b, c}, round == 0 ? global() : one);
            s->atomic = holder >= 0;
            // A non-atomic state gets a thread value derived from its counters (for example a set
            // and c null gives 1). This checks that the stores, like the set, ignore the thread
            // outside atomic sections.
            s->thread = holder >= 0 ? holder : static_cast<int>((a ? 1 : 0) + (c ? 2 : 0));
            arrivals.push_back(s);
          }
  StateSet set;
  StateStore store;
  CompactStateStore compact, keeping;
  // Unlike `compact`, this store keeps the state objects it is given.
  keeping.keepStates();
  // An empty store finds nothing.
  EXPECT_FALSE(store.find(*arrivals.front()));
  for (const StatePtr &s : arrivals) {
    // The store gets its own copy, so the set and the store never share a state object.
    StatePtr copy = std::make_shared<State>(*s);
    StatePtr stored;
    const bool grown = store.insertOrMerge(copy, &stored);
    EXPECT_EQ(grown, StateSet::insertOrMerge(set, s));
    if (grown) {
      EXPECT_EQ(store.find(*s), stored);
    }
    std::size_t index = 0;
    EXPECT_EQ(compact.insertOrMerge(std::make_shared<State>(*s), &index), grown);
    if (grown) {
      EXPECT_EQ(compact.dataOf(index), stored->data);
    }
    // The keeping store holds the first object of each control part.
    StatePtr kept = std::make_shared<State>(*s);
    const std::size_t before = keeping.size();
    EXPECT_EQ(keeping.insertOrMerge(kept, &index), grown);
    if (grown) {
      // The object just inserted is the one kept only when it opened a new control part. Otherwise
      // it was merged into the object kept first.
      EXPECT_EQ(keeping.state(index) == kept, keeping.size() > before);
      EXPECT_EQ(keeping.state(index)->data, stored->data);
    }
  }
  ASSERT_EQ(store.size(), set.size());
  // Each store, listed in its own order, must match the ordered set entry by entry: same control
  // part, same counters, same data.
  for (const std::vector<StatePtr> &ordered : {store.ordered(), compact.ordered(), keeping.ordered()}) {
    ASSERT_EQ(ordered.size(), set.size());
    auto expected = set.begin();
    for (const StatePtr &s : ordered) {
      EXPECT_FALSE(State::less(*s, **expected) || State::less(**expected, *s));
      EXPECT_EQ(s->pcs, (*expected)->pcs);
      EXPECT_EQ(s->data, (*expected)->data);
      ++expected;
    }
  }
}

// A compact record reads back as its control part with its data, and its
// thread states are those of the state it holds, terminated threads too.
TEST_F(StateTest, CompactStoreReadsBackControlPartsAndThreadStates) {
  const Bdd::BDD g = global();
  CompactStateStore store;
  // All three threads are terminated; the record must still read back with its data.
  StatePtr dead = state({nullptr, nullptr, nullptr}, g);
  StatePtr atomic = state({node(2), nullptr, node(2)}, !g);
  atomic->atomic = true;
  atomic->thread = 2;
  for (const StatePtr &s : {dead, atomic})
    EXPECT_TRUE(store.insertOrMerge(s));
  ASSERT_EQ(store.size(), 2u);
  for (std::size_t i = 0; i < store.size(); ++i) {
    const StatePtr &original = i == 0 ? dead : atomic;
    // A state read back from the compact store carries the control part and data, but no
    // predecessor.
    StatePtr back = store.state(i);
    EXPECT_EQ(back->pcs, original->pcs);
    EXPECT_EQ(back->atomic, original->atomic);
    EXPECT_EQ(back->thread, original->thread);
    EXPECT_EQ(back->data, original->data);
    EXPECT_FALSE(back->predecessor);
  }
  ThreadStateSet fromStore, fromStates;
  store.collectThreadStates(manager(), fromStore);
  // The static overload derives thread states from counters and data alone, here for the
  // all-terminated state, so both sides see the same pair of states.
  State::collectThreadStates(dead->pcs, dead->data, manager(), fromStates);
  atomic->collectThreadStates(fromStates);
  ASSERT_EQ(fromStore.size(), fromStates.size());
  for (auto a = fromStore.begin(), b = fromStates.begin(); a != fromStore.end(); ++a, ++b) {
    EXPECT_EQ((*a)->pc, (*b)->pc);
    EXPECT_EQ((*a)->data, (*b)->data);
  }
}
