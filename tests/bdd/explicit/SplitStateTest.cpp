// Conversion helpers of split states: the state over every thread's copies
// and the per-thread thread states.

#include "bdd/explicit/SplitState.h"

#include <memory>
#include <vector>
#include <sstream>
#include <string>
#include <stdexcept>

#include <gtest/gtest.h>

#include "bdd/HybridASTBuilder.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;
typedef Bdd::BddSymbolTable::ASTBase PcNode;

namespace {

// Three statements: `l := g` at 0, `g := !l` at 1 and `skip` at 2.
const char *const programText = "decl g;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  g := !l;\n  skip;\nend\n";

// Fixture that builds either the plain or the split builder and makes split states by hand.
class SplitStateTest : public ::testing::Test {
protected:
  // The split builder is held through the plain builder's pointer type, so both kinds are used
  // through one interface. The thread count is set before the build reads it.
  void build(unsigned threads, bool split, const char *text = programText) {
    ModelCheckingOptions::instance().parallel = threads;
    program = TestSupport::buildProgram(text);
    testing::internal::CaptureStdout();
    if (split)
      builder = std::make_unique<Bdd::Concurrent::SplitHybridASTBuilder>(program.get());
    else
      builder = std::make_unique<Bdd::HybridASTBuilder>(program.get());
    builder->build();
    testing::internal::GetCapturedStdout();
    table = builder->getTable();
  }
  // Releases the builder before the program it was built from, then puts back the parser and the
  // thread count.
  void TearDown() override {
    builder.reset();
    program.reset();
    ParseProgram::instance().reset();
    ModelCheckingOptions::instance().parallel = 1;
  }
  PcNode *node(unsigned i) { return table->functions.front()->statements.at(i).get(); }
  Bdd::HybridVariableManager &manager() { return *table->variableManager; }
  // The current copy of the first global in the manager's map; in the default program that is g.
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }
  // The copy of the first function's first symbol (l) belonging to the given thread.
  Bdd::BDD local(unsigned thread) {
    const Internal::InternalSymbolTable::Symbol *l = program->functions.front()->symbols.front();
    return manager().pairOf(l, thread).first;
  }
  // Fills only pcs, globals and per-thread valuations; id, thread, atomic, predecessor and
  // previous keep whatever the default constructor gives them.
  SplitStatePtr splitState(const PcVector &pcs, const Bdd::BDD &globals, const std::vector<Bdd::BDD> &valuations) {
    auto s = std::make_shared<SplitState>();
    s->pcs = pcs;
    s->data = globals;
    s->threadValuations = valuations;
    return s;
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
  Bdd::BddSymbolTable *table = nullptr;
};

} // namespace

// Each thread's valuation is written over thread 0's local copy, and toState renames it onto that
// thread's own copy before conjoining. So thread 1's `!local(0)` becomes `!local(1)`, and the
// result is g & l0 & !l1.
TEST_F(SplitStateTest, ToStateMovesEachValuationOntoItsThreadsCopy) {
  build(3, /*split=*/false);
  SplitStatePtr s =
      splitState({node(1), node(2), nullptr}, global(), {global() & local(0), global() & !local(0), global()});
  // The thread and the predecessor are set here only to show that the converted state drops them
  // when it is not atomic.
  s->thread = 1;
  s->predecessor = splitState({node(1), node(1), nullptr}, global(), {global(), global(), global()});
  StatePtr converted = s->toState();
  EXPECT_EQ(converted->pcs, s->pcs);
  EXPECT_EQ(converted->data, global() & local(0) & !local(1));
  EXPECT_EQ(converted->thread, -1);
  EXPECT_FALSE(converted->atomic);
  EXPECT_EQ(converted->predecessor, nullptr);
  // Inside an atomic section the holder stays part of the control part.
  s->atomic = true;
  converted = s->toState();
  EXPECT_TRUE(converted->atomic);
  EXPECT_EQ(converted->thread, 1);
  // Valuations that disagree on the globals leave no valuation.
  EXPECT_TRUE(splitState({node(0), node(0), node(0)}, manager().bddManager->one(), {global(), !global(), global()})
                  ->toState()
                  ->data.isZero());
}

// Under the split builder, a one-thread state converts unchanged, but a two-thread state throws,
// since toState needs a copy of the locals for each thread.
TEST_F(SplitStateTest, ToStateNeedsACopyOfTheLocalsPerThread) {
  build(2, /*split=*/true);
  const Bdd::BDD one = manager().bddManager->one();
  EXPECT_EQ(splitState({node(0)}, one, {local(0)})->toState()->data, local(0));
  EXPECT_THROW(splitState({node(0), node(0)}, one, {one, one})->toState(), std::runtime_error);
}

// A split state may have more thread slots than the build's thread count; here there are four.
// Threads 0 and 2 both sit at node(2), so their valuations join in one entry. The nullptr program
// counter sorts last.
TEST_F(SplitStateTest, ThreadStatesAreUnitedPerProgramCounter) {
  build(1, /*split=*/true);
  SplitStatePtr s = splitState({node(2), node(0), node(2), nullptr}, manager().bddManager->one(),
                               {global() & local(0), !global(), ~global() & ~local(0), local(0)});
  ThreadStateSet threadStates;
  s->collectThreadStates(threadStates);
  ASSERT_EQ(threadStates.size(), 3u);
  auto entry = threadStates.begin();
  EXPECT_EQ((*entry)->pc, node(0));
  EXPECT_EQ((*entry)->data, !global());
  ++entry;
  EXPECT_EQ((*entry)->pc, node(2));
  EXPECT_EQ((*entry)->data, (global() & local(0)) | (~global() & ~local(0)));
  ++entry;
  EXPECT_EQ((*entry)->pc, nullptr);
  EXPECT_EQ((*entry)->data, local(0));
  // A second state adds to the entries it shares.
  splitState({node(0), nullptr}, global(), {global(), !local(0)})->collectThreadStates(threadStates);
  EXPECT_EQ(threadStates.size(), 3u);
  EXPECT_TRUE((*threadStates.begin())->data.isOne());
  EXPECT_TRUE((*threadStates.rbegin())->data.isOne());
}

TEST_F(SplitStateTest, PrintShowsEachThreadAndOptionallyThePreviousState) {
  build(1, /*split=*/true);
  SplitStatePtr previous = splitState({node(0), node(0)}, global(), {global(), global()});
  // The constructor links the new state to `previous`, the state it was made from.
  SplitStatePtr s = std::make_shared<SplitState>(previous, 1, nullptr);
  EXPECT_EQ(s->previous, previous);
  std::ostringstream plain, withPrevious;
  s->print(plain);
  s->print(withPrevious, /*withPrevious=*/true);
  // The header carries the state's id. Each thread then prints on its own line, a nullptr counter
  // as `<dead>`, and the previous state appears only when asked for.
  const std::string head = "[SPLIT_STATE] (id=" + std::to_string(s->id) + ", 0:<dead>)\nglobals:\n";
  EXPECT_EQ(plain.str().compare(0, head.size(), head), 0) << plain.str();
  EXPECT_NE(plain.str().find("Thread 0: pc=0\n"), std::string::npos) << plain.str();
  EXPECT_NE(plain.str().find("Thread 1: pc=<dead>\n"), std::string::npos) << plain.str();
  EXPECT_EQ(plain.str().find("Previous State"), std::string::npos);
  EXPECT_NE(withPrevious.str().find("\n*** Previous State **\n[SPLIT_STATE] (id=" + std::to_string(previous->id) +
                                    ", 0:0)\n"),
            std::string::npos)
      << withPrevious.str();
}

// An assignment's image is split per value combination of its targets, the
// last target first; the other thread sees the new globals.
TEST_F(SplitStateTest, AssignmentSuccessorsSplitPerTargetValue) {
  // Statement 0 assigns both globals nondeterministically; statement 1 is `assume(g)`.
  build(1, /*split=*/true, "decl g, h;\nvoid main()\nbegin\n  g, h := *, *;\n  assume(g);\nend\n");
  const Bdd::BDD one = manager().bddManager->one();
  const Bdd::BDD g = manager().pairOf(program->globals.symbols[0]).first;
  const Bdd::BDD h = manager().pairOf(program->globals.symbols[1]).first;
  SplitStatePtr s = splitState({node(0), node(0)}, one, {one, one});
  // Steps thread 0 only.
  SplitForwardVisitor visitor(s, 0);
  visitor.run();
  // h, the last target, is split first with true before false, and g within it. So the four
  // successors come in the order h&g, h&~g, ~h&g, ~h&~g.
  const std::vector<Bdd::BDD> expected = {h & g, h & ~g, ~h & g, ~h & ~g};
  ASSERT_EQ(visitor.successorStates.size(), expected.size());
  std::size_t i = 0;
  for (const SplitStatePtr &u : visitor.successorStates) {
    SCOPED_TRACE(i);
    // Thread 0 moves on to the assume and thread 1 stays at the assignment.
    EXPECT_EQ(u->pcs, (PcVector{node(1), node(0)}));
    EXPECT_EQ(u->threadValuations[0], expected[i]);
    // Thread 1's valuation is replaced by the same new globals, since the program has no locals to
    // keep apart.
    EXPECT_EQ(u->threadValuations[1], expected[i]);
    EXPECT_EQ(u->data, expected[i]);
    EXPECT_EQ(u->previous, s);
    ++i;
  }
  // An assumption that fails for the thread's valuation has no successor.
  SplitStatePtr blocked = splitState({node(1), node(0)}, ~g, {~g, one});
  SplitForwardVisitor assume(blocked, 0);
  assume.run();
  EXPECT_TRUE(assume.successorStates.empty());
  // Stepping thread 0 leaves the source state's other valuations as they were.
  EXPECT_TRUE(blocked->threadValuations[1].isOne());
  // Equal thread valuations make states mergeable whatever their globals.
  EXPECT_TRUE(splitState({node(0)}, g, {h})->mergeable(*splitState({node(0)}, ~g, {h})));
  EXPECT_FALSE(splitState({node(0), node(0)}, g, {h, h})->mergeable(*splitState({node(0), node(0)}, g, {~h, g})));
}
