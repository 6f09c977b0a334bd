// Split-globals counter states expanded into explicit-thread states, and the
// slot printers: operations no engine calls.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterSplitGlobalsState.h"
#include "bdd/explicit/State.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Bdd::Concurrent;
// Checks how a split-globals counter state expands into an explicit state with one pc and one
// local copy per thread, and how its slot printers format output. The fixture builds a
// one-function program with global g and local l over three thread copies. Its helpers return
// statement nodes and the BDD variables for g and for each thread's copy of l. Each test builds a
// counter state from a first slot, adds slots, then expands it or prints it.
typedef CounterSplitGlobalsState CounterState;
typedef Bdd::BddSymbolTable::ASTBase Node;

class SplitGlobalsExpansionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedParallel = options.parallel;
    // Three thread copies: the expansion below fills exactly three, and a counter of 4 must be
    // rejected with a message naming 3.
    options.parallel = 3;
    internal = TestSupport::buildProgram("decl g; void main() begin decl l; skip; skip; end");
    builder = std::make_unique<Bdd::HybridASTBuilder>(internal.get());
    // Build output is captured and thrown away so it does not clutter the test log.
    testing::internal::CaptureStdout();
    builder->build();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    builder.reset();
    internal.reset();
    // The parser is a process-wide singleton, so it is reset for the next test's program.
    ParseProgram::instance().reset();
    ModelCheckingOptions::instance().parallel = savedParallel;
  }
  Node *node(unsigned i) { return builder->getTable()->functions.front()->statements.at(i).get(); }
  Bdd::HybridVariableManager &manager() { return *builder->getTable()->variableManager; }
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }
  // Thread index picks which copy of l is returned, so local(0), local(1) and local(2) are
  // separate variables.
  Bdd::BDD local(unsigned thread) {
    return manager().pairOf(internal->functions.front()->symbols.front(), thread).first;
  }

  unsigned savedParallel = 1;
  std::shared_ptr<Internal::InternalSymbolTable> internal;
  std::unique_ptr<Bdd::HybridASTBuilder> builder;
};

// Two threads at statement 0 with l true, one at statement 1 with l false:
// the first thread of each slot comes first, then the further ones.
TEST_F(SplitGlobalsExpansionTest, ThreadsNumberedSlotFirst) {
  CounterState counter(global(), node(0), local(0), 2);
  counter.addSlot(node(1), !local(0), 1);
  auto predecessor = std::make_shared<State>();
  StatePtr state = counter.toState(predecessor);
  // Trace: slot (0, l, 2) gives thread 0, slot (1, !l, 1) gives thread 1, and the second thread of
  // slot 0 becomes thread 2.
  EXPECT_EQ(PcVector({node(0), node(1), node(0)}), state->pcs);
  EXPECT_TRUE(state->data == (global() & local(0) & !local(1) & local(2)));
  EXPECT_EQ(-1, state->thread);
  EXPECT_FALSE(state->atomic);
  EXPECT_EQ(predecessor, state->predecessor);

  StateSet set;
  EXPECT_TRUE(counter.insertAsState(set, nullptr));
  // The same expansion inserted again is reported as not new.
  EXPECT_FALSE(counter.insertAsState(set, nullptr));
  CounterState other(!global(), node(0), local(0), 2);
  other.addSlot(node(1), !local(0), 1);
  // Only the globals differ, so the insert reports a change, yet the set keeps one state whose
  // data no longer constrains g.
  EXPECT_TRUE(other.insertAsState(set, nullptr));
  ASSERT_EQ(1u, set.size());
  EXPECT_TRUE((*set.begin())->data == (local(0) & !local(1) & local(2)));
}

TEST_F(SplitGlobalsExpansionTest, OnlyFiniteCountsWithinTheThreadCopies) {
  struct Case {
    const char *name;
    int counter;
    const char *error;
  };
  const std::vector<Case> cases = {
      {"omega", CounterState::OMEGA, "cannot expand a counter state with unboundedly many threads"},
      {"more threads than copies", 4, "cannot expand 4 threads over 3 thread copies"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CounterState counter(global(), node(0), local(0), c.counter);
    try {
      counter.toState(nullptr);
      // Reached only when toState did not throw.
      ADD_FAILURE() << "expanded";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(c.error), error.what());
    }
  }
}

TEST_F(SplitGlobalsExpansionTest, SlotPrinters) {
  struct Case {
    Node *pc;
    int counter;
    const char *slot;
    const char *queueSlot;
  };
  const std::vector<Case> cases = {
      {node(1), 2, "[SLOT] (pc=1)\n", "[QUEUESLOT] (pc=1, counter=2)\n"},
      {node(0), CounterState::OMEGA, "[SLOT] (pc=0)\n", "[QUEUESLOT] (pc=0, counter=<omega>)\n"},
      {nullptr, 3, "[SLOT] (pc=<dead>)", "[QUEUESLOT] (pc=<dead>, counter=3)"},
  };
  for (const Case &c : cases) {
    std::ostringstream slot, queueSlot;
    CounterState::Slot{c.pc, local(0), c.counter}.print(slot);
    CounterState::QueueSlot{c.pc, c.counter}.print(queueSlot);
    EXPECT_EQ(c.slot, slot.str());
    EXPECT_EQ(c.queueSlot, queueSlot.str());
  }
}

} // namespace
