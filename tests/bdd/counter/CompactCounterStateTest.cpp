// Compact counter states: sorting exchanges copies with the slots, folding
// takes only independent duplicates, insertion keeps every slot's locals, the
// atomic holder follows its slot through normalisation, and the state dump.

#include "bdd/counter/CompactCounterState.h"

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CompactCounterModelChecker.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;

namespace {

class CompactCounterStateTest : public ::testing::Test {
protected:
  typedef CompactCounterState::Slot Slot;

  void SetUp() override {
    // parallel is set before the build, which gives the variable manager three thread copies (0 to
    // 2) of the locals. TearDown sets it back to 1.
    ModelCheckingOptions::instance().parallel = 3;
    program = TestSupport::buildProgram("decl g;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  g := !l;\n"
                                        "  skip;\n  skip;\nend\n");
    builder = std::make_unique<Bdd::HybridASTBuilder>(program.get());
    builder->build();
    table = builder->getTable();
  }
  void TearDown() override {
    // The builder is reset before the program because it was given a raw pointer to it.
    builder.reset();
    program.reset();
    ModelCheckingOptions::instance().parallel = 1;
  }
  Node *node(unsigned i) { return table->functions.front()->statements.at(i).get(); }
  Bdd::HybridVariableManager &manager() { return *table->variableManager; }
  // BDD variable of the first local of thread copy `copy`; the program declares only l.
  Bdd::BDD local(unsigned copy) { return manager().threadVariables[copy].localVariables.begin()->second.first; }
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }
  // Slot initializers read {count, pc, index, last}. The constructor's own slots are replaced by
  // the given ones.
  CompactCounterState::Ptr state(const std::vector<Slot> &slots, const Bdd::BDD &data) {
    auto s = std::make_shared<CompactCounterState>(3u, node(0), data);
    s->slots = slots;
    return s;
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
  Bdd::BddSymbolTable *table = nullptr;
};

} // namespace

TEST_F(CompactCounterStateTest, SortingMovesEachSlotsLocalsWithIt) {
  // Slot 0 sits at statement 3 and owns copy 0 (l=1); slot 1 sits at statement 1 and owns copy 1
  // (l=0). Sorting puts statement 1 first and renumbers it as index 0, and the data swaps the
  // copies so each slot keeps its own value.
  auto s = state({{1, node(3), 0, false}, {2, node(1), 1, false}}, local(0) & !local(1));
  s->sortSlots();
  ASSERT_EQ(s->slots.size(), 2u);
  EXPECT_EQ(s->slots[0].pc, node(1));
  EXPECT_EQ(s->slots[0].count, 2u);
  EXPECT_EQ(s->slots[0].index, 0u);
  EXPECT_EQ(s->slots[1].pc, node(3));
  EXPECT_TRUE(s->data == ((!local(0)) & local(1)));
}

TEST_F(CompactCounterStateTest, FoldsOnlyIndependentDuplicates) {
  struct Case {
    const char *name;
    Bdd::BDD data;
    std::size_t slots;
    Bdd::BDD folded;
  };
  // Both slots are at statement 2, with counts 1 and 2. They fold into one slot of count 3 only
  // when the two copies carry the same constraint independently of each other; xor ties the copies
  // together, and different constants disagree. A folded result keeps copy 0's constraint.
  const std::vector<Case> cases = {
      {"equal constants", local(0) & local(1), 1, local(0)},
      {"both tied to a global", (local(0).xnor(global())) & (local(1).xnor(global())), 1, local(0).xnor(global())},
      {"correlated copies", local(0) ^ local(1), 2, local(0) ^ local(1)},
      {"different constants", local(0) & !local(1), 2, local(0) & !local(1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = state({{1, node(2), 0, false}, {2, node(2), 1, false}}, c.data);
    s->foldSlots();
    ASSERT_EQ(s->slots.size(), c.slots);
    EXPECT_TRUE(s->data == c.folded);
    if (c.slots == 1) {
      EXPECT_EQ(s->slots[0].count, 3u);
    }
  }
}

TEST_F(CompactCounterStateTest, InsertedSlotGetsAFreeCopyAndOthersKeepTheirLocals) {
  // Statement 2 sorts between statements 1 and 3, so the new slot takes position 1. The old second
  // slot moves to index 2, its l=0 moves to copy 2, and copy 1 is left unconstrained.
  auto s = state({{1, node(1), 0, false}, {1, node(3), 1, false}}, local(0) & !local(1));
  EXPECT_EQ(s->insertSlot(node(2)), 1u);
  ASSERT_EQ(s->slots.size(), 3u);
  EXPECT_EQ(s->slots[1].pc, node(2));
  EXPECT_TRUE(s->slots[1].last);
  EXPECT_EQ(s->slots[2].index, 2u);
  EXPECT_TRUE(s->data == (local(0) & !local(2)));
}

TEST_F(CompactCounterStateTest, AtomicHolderFollowsItsSlotThroughSortingAndFolding) {
  // The holder moved last (slot 2) to statement 1, where an independent
  // duplicate waits: sorting puts it at position 1, folding into position 0.
  auto s =
      state({{1, node(1), 0, false}, {1, node(2), 1, false}, {1, node(1), 2, true}}, local(0) & local(1) & local(2));
  s->atomic = true;
  s->normalize();
  ASSERT_EQ(s->slots.size(), 2u);
  EXPECT_EQ(s->holder, 0);
  EXPECT_EQ(s->slots[0].count, 2u);
  // The holder is at statement 3 in slot 0; sorting puts the statement-1 slot first, so the holder
  // ends at position 1.
  auto t = state({{1, node(3), 0, true}, {1, node(1), 1, false}}, local(0) & !local(1));
  t->atomic = true;
  t->normalize();
  EXPECT_EQ(t->holder, 1);
  EXPECT_EQ(t->slots[1].pc, node(3));
}

TEST_F(CompactCounterStateTest, MergeAndCoverage) {
  auto a = state({{1, node(1), 0, false}, {1, node(2), 1, false}}, local(0) & local(1));
  auto b = state({{1, node(1), 0, false}, {1, node(2), 1, false}}, local(0));
  // a's data implies b's, so a lies within b but not the other way round. That is why merge(b, a)
  // returns null and merge(a, b) yields b's data.
  EXPECT_TRUE(CompactCounterState::isCoveredBy(*a, *b));
  EXPECT_FALSE(CompactCounterState::isCoveredBy(*b, *a));
  EXPECT_EQ(CompactCounterState::merge(b, a, /*fold=*/true), nullptr);
  auto merged = CompactCounterState::merge(a, b, /*fold=*/true);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(merged->data == local(0));
  EXPECT_EQ(merged->merged.size(), 1u);
  // Atomic states are covered only by a state outside atomic sections or
  // with the same holder.
  a->atomic = true;
  a->holder = 0;
  b->atomic = true;
  b->holder = 1;
  // Holders 0 and 1 differ, so a cannot be covered. Once b leaves the atomic section it can cover
  // a, but a non-atomic b is not covered by an atomic a.
  EXPECT_FALSE(a->mayBeCoveredBy(*b));
  b->atomic = false;
  EXPECT_TRUE(a->mayBeCoveredBy(*b));
  EXPECT_FALSE(b->mayBeCoveredBy(*a));
}

// A merge that folds moves the result to another key; the reached states
// must still cover the partner's own key, or the search never ends.
TEST_F(CompactCounterStateTest, ReachedStillCoversAStateWhoseMergeFolded) {
  CompactCounterModelChecker checker(table);
  auto slots = [this] { return std::vector<Slot>{{1, node(2), 0, false}, {1, node(2), 1, false}}; };
  auto differ = state(slots(), local(0) ^ local(1));
  auto agree = state(slots(), local(0).xnor(local(1)));
  EXPECT_TRUE(checker.add(differ));
  EXPECT_TRUE(checker.add(agree)); // merged: any locals, folded into one slot of two
  // Re-adding either state returns false, since the reached set already covers it.
  EXPECT_FALSE(checker.add(state(slots(), local(0) ^ local(1))));
  EXPECT_FALSE(checker.add(state(slots(), local(0).xnor(local(1)))));
}

TEST_F(CompactCounterStateTest, UnfoldingGivesEveryThreadTheSlotsLocals) {
  // One slot of count 3 at statement 1 with l=1 on copy 0; unfolding gives three threads at that
  // statement, each with l=1.
  auto s = state({{3, node(1), 0, false}}, local(0));
  StatePtr unfolded = s->toState(nullptr);
  ASSERT_EQ(unfolded->pcs.size(), 3u);
  for (Node *pc : unfolded->pcs)
    EXPECT_EQ(pc, node(1));
  EXPECT_TRUE(unfolded->data == (local(0) & local(1) & local(2)));
}

// The state dump, which no engine prints: the slots, the globals, each
// slot's copy of the variables, every manager variable, then the previous
// state without its own predecessor.
TEST_F(CompactCounterStateTest, PrintShowsSlotsValuationsAndThePreviousState) {
  // Data one leaves every variable unconstrained, so the previous state prints "-" throughout.
  auto previous = std::make_shared<CompactCounterState>(3u, node(0), manager().bddManager->one());
  auto s = state({{2, node(2), 0, false}, {1, node(3), 1, false}}, global() & local(0) & !local(1));
  s->predecessor = previous;
  // One character per manager variable, '-' when unconstrained, with g, l0 and l1 fixed at their
  // top variables.
  std::string cube(manager().bddManager->variableCount(), '-');
  cube[global().topVar()] = '1';
  cube[local(0).topVar()] = '1';
  cube[local(1).topVar()] = '0';
  std::ostringstream out;
  s->print(out, /*full=*/true);
  EXPECT_EQ(out.str(), "[COMPACT COUNTER STATE] (id=" + std::to_string(s->id) +
                           ", #slots=2)\n[SLOT] (index=0, count=2, last=false, pc=2)\n\n"
                           "[SLOT] (index=1, count=1, last=false, pc=3)\n\nglobals:\n\tg=1\n"
                           "\nThread 0: pc=2\n\tg=1, l=1\n\nThread 1: pc=3\n\tg=1, l=0\nvars=\n" +
                           cube +
                           "\n\n*** Previous State **\n[COMPACT COUNTER STATE] (id=" + std::to_string(previous->id) +
                           ", #slots=1)\n[SLOT] (index=0, count=3, last=false, pc=0)\n\nglobals:\n\tg=-\n"
                           "\nThread 0: pc=0\n\tg=-, l=-\nvars=\n" +
                           std::string(cube.size(), '-') + "\n\n*********************\n");
}

TEST_F(CompactCounterStateTest, InitZeroConstrainsOnlyTheFirstSlotsCopy) {
  // initZero is switched on only around initialState and off again right after, so later tests see
  // the default.
  ModelCheckingOptions::instance().initZero = true;
  CompactCounterModelChecker checker(table);
  CompactStatePtr initial = checker.initialState(3);
  ModelCheckingOptions::instance().initZero = false;
  ASSERT_EQ(initial->slots.size(), 1u);
  EXPECT_EQ(initial->slots[0].count, 3u);
  EXPECT_EQ(initial->slots[0].pc, node(0));
  // Copies 1 and 2 are free: a thread placed there inherits its slot's locals.
  EXPECT_TRUE(initial->data == ((!global()) & (!local(0))));
}
