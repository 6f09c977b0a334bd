// Operations of the concurrent engines that no option reaches: the error
// path, the Cartesian engine's frontier dumps and dependency marking, the
// successor statements of a thread's step, the state dump, a thread state
// taking over another's locals, and the Boolean-program trace's goto written
// as a skip and its extra hook.
#include "ConcurrentHarness.h"
#include "support/ProgramText.h"

#include "frontend/NodeStatement.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/concurrent/CartesianPartialOrderReduction.h"
#include "sat/concurrent/ConcurrentSatModelChecker.h"
#include "sat/concurrent/ForwardTransitionVisitor.h"
#include "sat/concurrent/TraceFormatterBooleanProgram.h"
#include "support/ModelCheckingOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Sat;
using namespace Sat::Concurrent;

namespace {

class UnusedConcurrentOperationsTest : public ::testing::Test {
protected:
  // Each test turns the shared quiet flag on and TearDown turns it off, so no other test inherits
  // it.
  void SetUp() override { ModelCheckingOptions::instance().quiet = true; }
  void TearDown() override { ModelCheckingOptions::instance().quiet = false; }

  // Parses the text, prepares it without optimisation, and builds the SAT table. The returned
  // table belongs to the builder and is replaced by the next call. The program member keeps the
  // internal table alive while the builder refers to it.
  SatSymbolTable *build(const char *text) {
    program = TestSupport::buildProgram(text);
    prepareUnoptimised(*program);
    factory = std::make_shared<FormulaFactory>();
    builder = std::make_unique<SatASTBuilder>(program.get(), factory, /*ssaMode=*/false);
    builder->build();
    return builder->getTable();
  }

  // One thread per given statement, every value a fresh input.
  ConcurrentStatePtr stateAt(const std::vector<SatSymbolTable::ASTBase *> &pcs) {
    // newVariable is called once for the globals and once for each thread. Every slot of one
    // vector therefore holds the same variable, and different vectors hold different ones.
    auto state = std::make_shared<ConcurrentState>();
    state->globals =
        std::make_shared<ConcurrentState::Values>(builder->getTable()->globalCount, factory->newVariable());
    state->guard = factory->getTrue();
    for (SatSymbolTable::ASTBase *pc : pcs) {
      ConcurrentState::ThreadState thread;
      thread.pc = pc;
      thread.locals = std::make_shared<ConcurrentState::Values>(pc->function->localCount, factory->newVariable());
      state->threads.push_back(thread);
    }
    return state;
  }

  // Looks a function up by name, and throws logic_error when there is none, so a typo fails the
  // test loudly.
  static SatSymbolTable::Function *named(SatSymbolTable *table, const std::string &name) {
    for (SatSymbolTable::Function *function : table->functions)
      if (function->getName() == name)
        return function;
    throw std::logic_error("no function " + name);
  }

  // Returns the first statement of the given kind, or null. Callers check the result before using
  // it.
  static SatSymbolTable::ASTBase *firstOfKind(SatSymbolTable::Function *function, int32_t kind) {
    for (SatSymbolTable::ASTBase *statement : function->statements)
      if (statement->kind == kind)
        return statement;
    return nullptr;
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::shared_ptr<FormulaFactory> factory;
  std::unique_ptr<SatASTBuilder> builder;
};

// For the failing program, the path starts at the error state and follows prev links to the
// initial state. Its length is therefore the error state's depth plus 1. The initial state has no
// prev and prevThread -1. For the passing program the path is empty.
TEST_F(UnusedConcurrentOperationsTest, ErrorPathRunsBackToTheInitialState) {
  struct Case {
    const char *text;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"decl g; void main() begin g := T; g := !g; assert(g); end", true},
      {"decl g; void main() begin g := T; assert(g); end", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ConcurrentSatModelChecker checker(build(c.text));
    // The engine's console output is captured and discarded.
    testing::internal::CaptureStdout();
    checker.check();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(c.fails, checker.hasFailed());
    const std::vector<const ConcurrentState *> path = checker.errorPath();
    if (!c.fails) {
      EXPECT_TRUE(path.empty());
      continue;
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.size(), path.front()->depth() + 1);
    for (size_t i = 0; i + 1 < path.size(); ++i)
      EXPECT_EQ(path[i + 1], path[i]->prev);
    EXPECT_EQ(nullptr, path.back()->prev);
    EXPECT_EQ(-1, path.back()->prevThread);
  }
}

// Thread 0 writes g, thread 1 (in w) first reads g and then h.
const char *const twoThreadProgram = "decl g; decl h;\n"
                                     "void main() begin g := T; w(); end\n"
                                     "void w() begin decl y; y := g; y := h; end\n";

// Thread 0's g := T writes g and thread 1's y := g reads g, and both of these front states are
// expected to lose extendable. The executed y := h reads only h, which nothing writes, and stays
// extendable.
TEST_F(UnusedConcurrentOperationsTest, FrontierDumpsAndDependencyMarking) {
  SatSymbolTable *table = build(twoThreadProgram);
  SatSymbolTable::Function *main = named(table, "main"), *w = named(table, "w");
  ConcurrentStatePtr start = stateAt({main->statements[0], w->statements[0]});
  ConcurrentStatePtr later = stateAt({main->statements[0], w->statements[1]});
  // Builds a front state whose state is the successor of from in which the given thread has moved
  // to its pc's next statement.
  auto front = [&](const ConcurrentStatePtr &from, int thread) {
    CartesianPartialOrderReduction::FrontState state;
    state.thread = thread;
    state.extendable = true;
    SatSymbolTable::ASTBase *pc = from->threads[thread].pc;
    state.state = std::make_shared<ConcurrentState>(from.get(), thread, pc->getNext());
    return state;
  };
  CartesianPartialOrderReduction::Frontier frontier;
  frontier[0].states.push_back(front(start, 0)); // g := T
  frontier[1].states.push_back(front(start, 1)); // y := g
  frontier[1].states.push_back(front(later, 1)); // y := h
  frontier[1].states.back().executed = true;
  CartesianPartialOrderReduction::markDependencies(frontier);
  EXPECT_FALSE(frontier[0].states.front().extendable);
  EXPECT_FALSE(frontier[1].states.front().extendable);
  EXPECT_TRUE(frontier[1].states.back().extendable);

  std::ostringstream text;
  CartesianPartialOrderReduction::printFrontier(text, frontier);
  // Each "last=" names every thread's function and statement index in that state. For example,
  // thread 0's step moves main from 0 to 1, and thread 1's two steps move w to 1 and to 2.
  EXPECT_EQ("[Frontier]\n"
            "[FrontState] thread=0, executed=no, extendable=no, infinite=no, last=t0:main:1 t1:w:0\n"
            "[Frontier]\n"
            "[FrontState] thread=1, executed=no, extendable=no, infinite=no, last=t0:main:0 t1:w:1\n"
            "[FrontState] thread=1, executed=yes, extendable=yes, infinite=no, last=t0:main:0 t1:w:2\n",
            text.str());
}

// transitions lists the statements that thread 0 can reach in one step from each state. An
// assignment goes to the next statement, a goto to all its targets, and a call to the callee's
// first statement. A return goes to the statement after the call, or nowhere in the first frame,
// and a terminated thread has no successors.
TEST_F(UnusedConcurrentOperationsTest, TransitionsOfAThreadStep) {
  SatSymbolTable *table = build("decl g;\n"
                                "void w() begin decl y; y := g; end\n"
                                "void main() begin decl x; if (g) then x := T; else x := F; fi w(); end\n");
  SatSymbolTable::Function *main = named(table, "main"), *w = named(table, "w");
  SatSymbolTable::ASTBase *branch = firstOfKind(main, SatSymbolTable::GOTO);
  SatSymbolTable::ASTBase *call = firstOfKind(main, SatSymbolTable::CALL);
  SatSymbolTable::ASTBase *mainReturn = firstOfKind(main, SatSymbolTable::RETURN);
  SatSymbolTable::ASTBase *wReturn = firstOfKind(w, SatSymbolTable::RETURN);
  ASSERT_TRUE(branch && call && mainReturn && wReturn);
  ASSERT_EQ(2u, branch->asGoto()->targets.size());

  ConcurrentStatePtr caller = stateAt({call});
  ConcurrentStatePtr inside = stateAt({wReturn});
  // The caller link is what lets w's return continue at the statement after the call in main.
  inside->threads[0].caller = caller.get();
  inside->threads[0].callerThread = 0;
  ConcurrentStatePtr ended = stateAt({mainReturn});
  // A null pc marks the thread as terminated.
  ended->threads[0].pc = nullptr;
  CartesianPartialOrderReduction engine(table);
  typedef std::vector<SatSymbolTable::ASTBase *> Statements;
  struct Case {
    const char *name;
    ConcurrentStatePtr state;
    Statements expected;
  };
  const std::vector<Case> cases = {
      {"assignment", stateAt({w->statements[0]}), {w->statements[0]->getNext()}},
      {"goto", stateAt({branch}), branch->asGoto()->targets},
      {"call", caller, {w->statements.front()}},
      {"return into the caller", inside, {call->getNext()}},
      {"return from the first frame", stateAt({mainReturn}), {}},
      {"terminated thread", ended, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, engine.transitions(*c.state, 0));
  }

  // An abort statement visited by ForwardTransitionVisitor throws instead of listing successors.
  SatSymbolTable::ASTAbort abort(main);
  ForwardTransitionVisitor visitor(*caller, 0);
  try {
    abort.accept(visitor);
    FAIL() << "an abort has no successors to list";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ("Not implemented!", error.what());
  }
}

TEST_F(UnusedConcurrentOperationsTest, StateDumpWithItsThreads) {
  SatSymbolTable *table = build(twoThreadProgram);
  SatSymbolTable::Function *main = named(table, "main"), *w = named(table, "w");
  ConcurrentStatePtr state = stateAt({main->statements[0], w->statements[1]});
  Formula_nodet *free = factory->newVariable();
  state->globals = std::make_shared<ConcurrentState::Values>(ConcurrentState::Values{factory->getTrue(), free});
  state->threads[0].locals = std::make_shared<ConcurrentState::Values>();
  state->threads[1].locals = std::make_shared<ConcurrentState::Values>(1, factory->getFalse());
  // Successor of state in which thread 1 has ended. It prints as <dead> with index=end and
  // prevThread=1, and its locals are still listed.
  ConcurrentState ended(state.get(), 1);
  // Formats a pointer the way operator<< prints it, so the expected text matches the addresses in
  // the dump.
  auto address = [](const void *pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
  };
  std::ostringstream freeText;
  freeText << *free;
  // Globals print one per line: T, then the free variable in its stream form.
  const std::string globals = "T\n" + freeText.str() + "\n";

  std::ostringstream out;
  state->print(out);
  EXPECT_EQ("[CONCURRENTSTATE @" + address(state.get()) +
                "] (pc=t0:main:0 t1:w:1, prevThread=-1, globals=2, guard=T)\n" + globals + "[THREAD @" +
                address(&state->threads[0]) + "] (locals=0, index=0)\n[THREAD @" + address(&state->threads[1]) +
                "] (locals=1, index=1)\n0=F\n\n",
            out.str());

  // A terminated thread has no statement.
  std::ostringstream endedText;
  ended.print(endedText);
  EXPECT_EQ("[CONCURRENTSTATE @" + address(&ended) + "] (pc=t0:main:0 t1:<dead>, prevThread=1, globals=2, guard=T)\n" +
                globals + "[THREAD @" + address(&ended.threads[0]) + "] (locals=0, index=0)\n[THREAD @" +
                address(&ended.threads[1]) + "] (locals=1, index=end)\n0=F\n\n",
            endedText.str());
}

TEST_F(UnusedConcurrentOperationsTest, AssignedLocalsAreSharedUntilWritten) {
  SatSymbolTable *table = build(twoThreadProgram);
  SatSymbolTable::Function *main = named(table, "main"), *w = named(table, "w");
  // Thread 0 in main has no locals; thread 1 in w has y.
  ConcurrentStatePtr state = stateAt({main->statements[0], w->statements[1]});
  // value(i, thread) counts globals first, so index globalCount is w's first local, y.
  const size_t y = table->globalCount;
  Formula_nodet *yValue = state->value(y, 1);
  // After assignLocals both threads hold the same vector, so thread 0 reads y's value through
  // index y.
  state->threads[0].assignLocals(state->threads[1]);
  EXPECT_EQ(state->threads[1].locals, state->threads[0].locals);
  EXPECT_EQ(yValue, state->value(y, 0));

  // A write unshares the writer's vector only.
  state->threads[0].setLocal(0, factory->getTrue());
  EXPECT_NE(state->threads[1].locals, state->threads[0].locals);
  EXPECT_TRUE(state->value(y, 0)->isTrue());
  EXPECT_EQ(yValue, state->value(y, 1));
}

// Labels starting with L plus digits, and the label named in the constructor ("kept"), are kept in
// front of the skip. M1 is dropped. With no labels, the line starts with the tab.
TEST(UnusedTraceFormatterOperations, GotoWrittenAsSkipKeepsItsLabels) {
  struct Case {
    std::vector<std::string> labels;
    const char *expected;
  };
  const std::vector<Case> cases = {
      {{}, "\tskip; // was: goto \n"},
      {{"L7", "M1", "kept"}, "L7:kept:\tskip; // was: goto \n"},
  };
  for (const Case &c : cases) {
    // The goto's target L1 does not appear in the output; only the "was: goto" note is written.
    NodeGoto jump(nullptr, {"L1"});
    jump.labels = c.labels;
    std::ostringstream out;
    TraceFormatterBooleanProgram formatter(out, "kept");
    formatter.printGotoAsSkip(jump);
    EXPECT_EQ(c.expected, out.str());
  }
}

// Calls to extraHook around afterSkip add nothing, so the output is exactly the skip line.
TEST(UnusedTraceFormatterOperations, ExtraHookWritesNothing) {
  std::ostringstream out;
  TraceFormatterBooleanProgram formatter(out, "kept");
  TraceFormatter &hooks = formatter;
  hooks.extraHook();
  NodeSkip skip(nullptr);
  hooks.afterSkip(skip);
  hooks.extraHook();
  EXPECT_EQ("\tskip;\n", out.str());
}

} // namespace
