// Counterexample bridge and trace text over programs parsed from source and
// built into the internal program; internal step lists are made the way the
// engines make them (one step per state, the thread's next statement).
#include "ir/CounterExample.h"
#include "ir/MirskFormatter.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"
#include "frontend/ParseVariable.h"
#include "ir/InternalASTBuilder.h"

#include "frontend/ParseHelper.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using IST = Internal::InternalSymbolTable;
namespace CE = Internal::CounterExample;

// Fixture over the shared parse program. build checks a text, throws the checker's messages if
// there are any, then runs InternalASTBuilder and keeps its program; TearDown releases that
// program before resetting the parse program.
class CounterExampleTest : public ::testing::Test {
protected:
  void TearDown() override {
    program.reset();
    ParseProgram::instance().reset();
  }

  IST &build(const std::string &text) {
    program.reset();
    std::string errors = checkText(text);
    if (!errors.empty())
      throw std::runtime_error(errors);
    Internal::InternalASTBuilder builder(&ParseProgram::instance());
    builder.build();
    program = builder.getProgram();
    return *program;
  }

  // The internal statement standing for the source statement with that label.
  const IST::ASTBase *at(const std::string &label) const {
    NodeStatement *statement = ParseProgram::instance().lookupLabel(label);
    return program->functionMap.at(statement->function)->statementMap.at(statement);
  }

  // Values every step carries: globals true, locals false.
  CE::ValueMap globalValues() const {
    CE::ValueMap values;
    for (const IST::Symbol *symbol : program->globals.symbols)
      values[symbol] = CE::TRUE;
    return values;
  }

  // A null statement stands for a dead thread and has no locals.
  static CE::ValueMap localValues(const IST::ASTBase *statement) {
    CE::ValueMap values;
    if (statement)
      for (const IST::Symbol *symbol : statement->owner->symbols)
        values[symbol] = CE::FALSE;
    return values;
  }

  // Runs main as the sequential engine would along one path: guarded gotos
  // take the target the next choice names; the path ends after the statement
  // labelled `last`.
  CE::Trace runSequential(const std::vector<size_t> &choices, const std::string &last) const {
    const IST::ASTBase *end = at(last);
    const IST::ASTBase *statement = program->functions.front()->statements.front();
    std::vector<const IST::ASTBase *> returns;
    size_t choice = 0;
    CE::Trace trace;
    while (statement) {
      CE::Step step;
      step.executedThread = 0;
      step.globalValues = globalValues();
      step.threadLocations.push_back({statement, localValues(statement)});
      trace.push_back(step);
      if (statement == end || trace.size() > 200)
        break;
      if (const IST::ASTGoto *jump = statement->asGoto()) {
        // choices.at throws when a path needs more choices than were given.
        statement = jump->guard ? jump->targets.at(choices.at(choice++)) : jump->targets.front();
      } else if (const IST::ASTCall *call = statement->asCall()) {
        returns.push_back(call->getNext());
        statement = call->callee->statements.front();
      } else if (statement->asReturn()) {
        if (returns.empty())
          break;
        statement = returns.back();
        returns.pop_back();
      } else {
        statement = statement->getNext();
      }
    }
    return trace;
  }

  // One step of a hand-made concurrent trace: thread locations by label
  // ("" = dead), executed thread.
  CE::Step concurrentStep(const std::vector<std::string> &labels, int32_t executed) const {
    std::vector<const IST::ASTBase *> statements;
    for (const std::string &label : labels)
      statements.push_back(label.empty() ? nullptr : at(label));
    return stepAt(statements, executed);
  }

  // Every thread gets its own statement's locals, and all steps share the same global values.
  CE::Step stepAt(const std::vector<const IST::ASTBase *> &statements, int32_t executed) const {
    CE::Step step;
    step.executedThread = executed;
    step.globalValues = globalValues();
    for (const IST::ASTBase *statement : statements)
      step.threadLocations.push_back({statement, localValues(statement)});
    return step;
  }

  static std::string name(const NodeStatement *statement) {
    if (!statement)
      return "-";
    // "_" marks an unlabelled statement and "-" marks a dead thread.
    return statement->labels.empty() ? "_" : statement->labels.front();
  }

  // "L2+" for a step at L2 whose branch was taken, "L2-" not taken, "L2"
  // otherwise; with threads, the executed thread in front ("1:L3").
  static std::string describe(const ParseAST::CounterExample::Trace &trace, bool threads = false) {
    std::string text;
    for (const auto &step : trace) {
      if (!text.empty())
        text += " ";
      if (threads)
        text += std::to_string(step.executedThread) + ":";
      // The initial step has executed thread -1, so it is described by thread 0's location.
      int32_t thread = step.executedThread < 0 ? 0 : step.executedThread;
      text += name(step.threadLocations.at(thread).currentStatement);
      if (step.branchTaken == CE::YES)
        text += "+";
      else if (step.branchTaken == CE::NO)
        text += "-";
    }
    return text;
  }

  // With lines set, each TRACE line ends with the statement's source line, written as LINE=n.
  static std::string format(const ParseAST::CounterExample::Trace &trace, bool lines) {
    std::ostringstream out;
    ParseAST::CounterExample::MirskFormatter(&trace, lines).format(out);
    return out.str();
  }

  std::shared_ptr<IST> program;
};

const char *const branchProgram = R"(
decl g;
void main() begin
  decl x, y;
L1: x := g;
L2: if x then
L3:   y := 0;
    else
L4:   y := 1;
    fi
L5: if y then
L6:   skip;
    fi
L7: while x do
L8:   x := *;
    od
L9: assert(y);
end
)";

TEST_F(CounterExampleTest, BranchesAndLoopsShowWhetherTheyWereTaken) {
  struct Case {
    std::vector<size_t> choices; // if L2, if L5, then the loop tests
    std::string expected;
  };
  // Worked first case: L2 takes choice 0, its first target, which shows as "L2+", and L5 takes 0
  // as well. The loop's entry jump is unguarded, so the last choice, 1, is used at the test and
  // exits, showing "L7-". In the third case the test takes 0 twice, running L8 twice, and then
  // takes 1.
  const std::vector<Case> cases = {
      {{0, 0, 1}, "L1 L2+ L3 L5+ L6 L7- L9"},
      {{1, 1, 1}, "L1 L2- L4 L5- L7- L9"},
      {{0, 1, 0, 0, 1}, "L1 L2+ L3 L5- L7+ L8 L7+ L8 L7- L9"},
  };
  build(branchProgram);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, describe(CE::bridgeTrace(*program, runSequential(c.choices, "L9"))));
  }
}

TEST_F(CounterExampleTest, RepeatedInternalStepsCollapseIntoOneSourceStep) {
  build(branchProgram);
  CE::Trace trace = runSequential({0, 0, 1}, "L9");
  // An engine that reports a statement twice (a lowered statement reached in
  // two states) must not show it twice.
  for (auto it = trace.begin(); it != trace.end(); ++it)
    if (it->threadLocations[0].currentStatement == at("L5"))
      it = trace.insert(it, *it), ++it;
  EXPECT_EQ("L1 L2+ L3 L5+ L6 L7- L9", describe(CE::bridgeTrace(*program, trace)));
}

TEST_F(CounterExampleTest, CallsEnterTheCalleeAndReturnAfterTheCall) {
  build(R"(
decl g;
bool flip(a) begin
  decl r;
L5: r := !a;
L6: if r then
L7:   return r;
    fi
L8: return a;
end
void clear() begin
L9: g := 0;
end
void main() begin
  decl x;
L1: x := flip(g);
L2: clear();
L3: x := flip(x);
L4: assert(x);
end
)");
  // The choices feed L6 in the two flip calls: 0 takes the then-branch and returns at L7, while 1
  // skips it and goes to L8. Each call returns to the statement after it, and clear's L9 sits
  // between the two calls.
  EXPECT_EQ("L1 L5 L6+ L7+ L2 L9 L3 L5 L6- L8+ L4", describe(CE::bridgeTrace(*program, runSequential({0, 1}, "L4"))));
}

TEST_F(CounterExampleTest, WalksReturnThroughMutuallyRecursiveCalls) {
  build(R"(
decl g;
void h() begin
L7: f();
end
void f() begin
L5: if g then
L6:   h();
    fi
end
void main() begin
L1: h();
L2: assert(g);
end
)");
  // h calls f, whose first L5 takes choice 0 and calls h again; the second L5 takes 1, and the
  // returns walk back out of both frames to L2.
  EXPECT_EQ("L1 L7 L5+ L6 L7 L5- L2", describe(CE::bridgeTrace(*program, runSequential({0, 1}, "L2"))));
}

TEST_F(CounterExampleTest, TraceLinesCarryValuesTakenMarksAndLines) {
  build(R"(
decl a;
decl b, c;
bool id(p) begin
  decl q;
L5: return p;
end
void main() begin
  decl x, y;
L1: x := id(a);
    if x then
L2:   y := 1;
    fi
L3: assert(y);
end
)");
  std::string expected = "TRACE t=0 PC=L1 a=1 c=1 b=1 main::y=0 main::x=0\n"
                         "TRACE t=0 PC=L5 a=1 c=1 b=1 id::q=0 id::p=0 TAKEN=1\n"
                         "TRACE t=0 PC=L2 a=1 c=1 b=1 main::y=0 main::x=0\n"
                         "TRACE t=0 PC=L3 a=1 c=1 b=1 main::y=0 main::x=0\n";
  auto trace = CE::bridgeTrace(*program, runSequential({0}, "L3"));
  EXPECT_EQ(expected, format(trace, false));
  std::string withLines = format(trace, true);
  EXPECT_NE(std::string::npos, withLines.find("PC=L1 a=1 c=1 b=1 main::y=0 main::x=0 LINE=10\n")) << withLines;
  EXPECT_NE(std::string::npos, withLines.find("TAKEN=1 LINE=6\n")) << withLines;
}

const char *const threadProgram = R"(
decl g;
void worker() begin
  decl w;
L5: w := g;
L6: end_thread;
end
void main() begin
  decl m;
L1: start_thread worker();
L2: g := 0;
L3: start_thread goto L7;
L4: assert(g);
L7: m := 1;
L8: end_thread;
end
)";

TEST_F(CounterExampleTest, ThreadStartsPlaceBothThreadsAndEndedThreadsShowDead) {
  build(threadProgram);
  // Thread 0 starts worker (and runs it); thread 1 continues main after the
  // start; thread 1 then starts at L7 and thread 2 continues after L3.
  CE::Trace trace = {
      concurrentStep({"L1"}, -1),
      concurrentStep({"L5", "L2"}, 0),
      concurrentStep({"L5", "L3"}, 1),
      concurrentStep({"L5", "L7", "L4"}, 1),
      concurrentStep({"L6", "L7", "L4"}, 0),
      concurrentStep({"", "L7", "L4"}, 0),
      concurrentStep({"", "L8", "L4"}, 1),
  };
  auto source = CE::bridgeTrace(*program, trace);
  // Each step is described by the executed thread's location, and the initial step by thread 0's
  // location.
  EXPECT_EQ("-1:L1 0:L5 1:L3 1:L7 0:L6 0:- 1:L8", describe(source, /*threads=*/true));

  // Every step shows where each thread stands.
  std::vector<std::string> where;
  for (const auto &step : source) {
    std::string line;
    for (const auto &location : step.threadLocations)
      line += name(location.currentStatement) + " ";
    where.push_back(line);
  }
  std::vector<std::string> expected = {"L1 ", "L5 L2 ", "L5 L3 ", "L5 L7 L4 ", "L6 L7 L4 ", "- L7 L4 ", "- L8 L4 "};
  EXPECT_EQ(expected, where);

  // The initial step names no thread and prints nothing; each line has the
  // locals of every thread.
  std::string text = format(source, false);
  // find returning 0 means this is the first line. The thread-1 line lists main::m twice because
  // threads 1 and 2 both run main.
  EXPECT_EQ(0u, text.find("TRACE t=0 PC=L5 g=1 worker::w=0 main::m=0\n")) << text;
  EXPECT_NE(std::string::npos, text.find("TRACE t=1 PC=L7 g=1 worker::w=0 main::m=0 main::m=0\n")) << text;
}

TEST_F(CounterExampleTest, StartedThreadContinuesInsideTheStartersCalls) {
  build(R"(
decl g;
void worker() begin
L5: while g do
L6:   g := 0;
    od
end
void helper() begin
L2: start_thread worker();
L3: g := 1;
end
void main() begin
L1: helper();
L4: assert(g);
end
)");
  // worker begins with the generated jump to its loop test (shown at the
  // loop at once), and the new thread returns from helper before the starter
  // reaches a source statement.
  const IST::ASTBase *workerEntry = program->findFunction("worker")->statements.front();
  const IST::ASTBase *helperExit = program->findFunction("helper")->statements.back();
  ASSERT_EQ(nullptr, workerEntry->stmt);
  ASSERT_EQ(nullptr, helperExit->stmt);
  CE::Trace trace = {
      stepAt({at("L1")}, -1),
      stepAt({at("L2")}, 0),
      stepAt({workerEntry, at("L3")}, 0),
      stepAt({workerEntry, helperExit}, 1),
      stepAt({workerEntry, at("L4")}, 1),
      stepAt({at("L5"), at("L4")}, 0),
      stepAt({at("L6"), at("L4")}, 0),
  };
  // Seven internal steps yield five source steps here.
  EXPECT_EQ("-1:L1 0:L2 0:L5+ 1:L4 0:L6", describe(CE::bridgeTrace(*program, trace), /*threads=*/true));
}

TEST_F(CounterExampleTest, LastStepOnAGeneratedStatementShowsTheFailingThread) {
  build(R"(
decl g;
void worker() begin
L5: g := 1;
end
void main() begin
L1: start_thread worker();
L2: assert(!g);
end
)");
  const IST::ASTBase *workerExit = program->findFunction("worker")->statements.back();
  const IST::ASTBase *mainExit = program->functions.front()->statements.back();
  ASSERT_EQ(nullptr, workerExit->stmt);
  ASSERT_EQ(nullptr, mainExit->stmt);
  // Thread 1 continues main after the start and fails the assertion; it
  // never stood at a source statement in an earlier step. The worker's write
  // lands on the generated end of its thread: that step shows it at the write.
  CE::Trace trace = {
      stepAt({at("L1")}, -1),
      stepAt({at("L5"), at("L2")}, 0),
      stepAt({workerExit, at("L2")}, 0),
      stepAt({workerExit, mainExit}, 1),
  };
  auto source = CE::bridgeTrace(*program, trace);
  EXPECT_EQ("-1:L1 0:L5 0:L5 1:L2", describe(source, /*threads=*/true));
  // rfind finds the last TRACE line, which must be thread 1's line at L2.
  EXPECT_NE(std::string::npos, format(source, false).rfind("TRACE t=1 PC=L2 "));
}

// A step onto a callee's generated return is shown by the walk of the
// thread's next move when that move returns at once; else at the statement it
// executed, before the other thread's step.
TEST_F(CounterExampleTest, StepOntoAGeneratedReturnShowsOnce) {
  build(R"(
decl g, h;
void f() begin
L7: g := 1;
end
void worker() begin
L5: h := 1;
end
void main() begin
L1: start_thread worker();
L2: f();
L3: assert(!g);
end
)");
  const IST::ASTBase *fExit = program->findFunction("f")->statements.back();
  const IST::ASTBase *workerExit = program->findFunction("worker")->statements.back();
  ASSERT_EQ(nullptr, fExit->stmt);
  ASSERT_EQ(nullptr, workerExit->stmt);
  // Thread 0 runs the worker, thread 1 continues main.
  const CE::Step started = stepAt({at("L5"), at("L2")}, 0);
  const CE::Step entered = stepAt({at("L5"), at("L7")}, 1);
  const CE::Step wrote = stepAt({at("L5"), fExit}, 1);
  const CE::Step returned = stepAt({at("L5"), at("L3")}, 1);
  const CE::Step other = stepAt({workerExit, fExit}, 0);
  const CE::Step returnedAfter = stepAt({workerExit, at("L3")}, 1);
  struct Case {
    CE::Trace steps;
    const char *expected;
  };
  // In the first case the write is followed directly by the return, so fExit is not shown. In the
  // second case the other thread's step comes between them, so thread 1 is shown at L7 once more
  // before that step.
  const Case cases[] = {
      {{stepAt({at("L1")}, -1), started, entered, wrote, returned}, "-1:L1 0:L5 1:L7 1:L3"},
      {{stepAt({at("L1")}, -1), started, entered, wrote, other, returnedAfter}, "-1:L1 0:L5 1:L7 1:L7 0:L5 1:L3"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, describe(CE::bridgeTrace(*program, c.steps), /*threads=*/true));
}

TEST_F(CounterExampleTest, LastStepOnAGeneratedStatementDoesNotRepeatTheAssertion) {
  build("decl g;\nvoid main() begin\nL1: g := 1;\nL2: assert(!g);\nend\n");
  const IST::ASTBase *mainExit = program->functions.front()->statements.back();
  ASSERT_EQ(nullptr, mainExit->stmt);
  // The assertion shown by the step before is not repeated; one last shown
  // by the initial step (which prints nothing) is.
  struct Case {
    std::vector<const IST::ASTBase *> path;
    const char *expected;
  };
  // In the first case L2 was shown by the step before the exit, so it is not repeated. In the
  // second case the only earlier step is the initial one, so L2 appears twice.
  const Case cases[] = {
      {{at("L1"), at("L2"), mainExit}, "-1:L1 0:L2"},
      {{at("L2"), mainExit}, "-1:L1 -1:L2 0:L2"},
  };
  for (const Case &c : cases) {
    CE::Trace single;
    for (const IST::ASTBase *statement : c.path)
      single.push_back(stepAt({statement}, single.empty() ? -1 : 0));
    EXPECT_EQ(c.expected, describe(CE::bridgeTrace(*program, single), /*threads=*/true));
  }
}

TEST_F(CounterExampleTest, AsyncCallStartsAThread) {
  build(R"(
decl g;
void worker() begin
L5: g := 1;
end
void main() begin
ASYNC_1: worker();
L2: assert(g);
end
)");
  // The ASYNC_1 call was built as a thread start. The initial step is made at L2 to get main's
  // locals and is then moved onto that start.
  const IST::ASTBase *start = program->functions.front()->statements.front();
  ASSERT_EQ(IST::THREAD_START, start->kind);
  CE::Step first = concurrentStep({"L2"}, -1);
  first.threadLocations[0].currentStatement = start;
  CE::Trace trace = {first, concurrentStep({"L5", "L2"}, 0), concurrentStep({"L5", "L2"}, 1)};
  auto source = CE::bridgeTrace(*program, trace);
  // Three internal steps give two source steps, and the last of them still places thread 1 at L2.
  EXPECT_EQ("-1:ASYNC_1 0:L5", describe(source, /*threads=*/true));
  EXPECT_EQ("L2", name(source.back().threadLocations[1].currentStatement));
}

TEST_F(CounterExampleTest, UnreachableStatementIsAnInternalError) {
  struct Case {
    const char *text;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      // Backwards in straight-line code.
      {"void main() begin\nL1: skip;\nL2: skip;\nend\n", {"L2", "L1"}},
      // Past a call that never returns: the search must end despite the
      // loop and the recursion.
      {"void spin() begin\nL5: while T do skip; od\nL6: spin();\nend\n"
       "void main() begin\nL1: spin();\nL2: skip;\nend\n",
       {"L1", "L2"}},
  };
  // Each case places a step at a statement that cannot follow the one before it. The bridge is
  // expected to print the first and last statements to std::cout and to throw.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    build(c.text);
    CE::Trace trace;
    for (const std::string &label : c.labels)
      trace.push_back(concurrentStep({label}, 0));
    std::ostringstream captured;
    // std::cout is redirected into captured so the printed diagnostic can be checked, and it is
    // restored before the assertions.
    std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
    std::string message;
    try {
      CE::bridgeTrace(*program, trace);
    } catch (const std::runtime_error &error) {
      message = error.what();
    }
    std::cout.rdbuf(saved);
    // message stays empty when nothing is thrown, so this check also fails in that case.
    EXPECT_EQ("Internal error: stmt not found!", message);
    EXPECT_EQ(0u, captured.str().find("first [0,'{" + c.labels[0] + ", }'")) << captured.str();
    EXPECT_NE(std::string::npos, captured.str().find("\nlast [0,'{" + c.labels[1] + ", }'")) << captured.str();
  }
}

TEST_F(CounterExampleTest, CallOfAnEmptyInternalFunctionWalksTheSourceCallee) {
  build(R"(
decl g;
void helper() begin
L5: skip;
end
void main() begin
L1: helper();
L2: assert(g);
end
)");
  IST::ASTFunction *helper = program->findFunction("helper");
  std::vector<IST::ASTBase *> saved;
  // Emptying helper's internal statements leaves the bridge only the source callee, from which it
  // still shows L5.
  saved.swap(helper->statements);
  CE::Trace trace = {concurrentStep({"L1"}, 0), concurrentStep({"L2"}, 0)};
  std::string described = describe(CE::bridgeTrace(*program, trace));
  // The statements are swapped back before asserting, so helper holds them again when TearDown
  // frees the program.
  helper->statements.swap(saved);
  EXPECT_EQ("L1 L5 L2", described);
}

// Formatter over hand-made source steps.
TEST_F(CounterExampleTest, FormatterPicksTheFirstLLabelAndPrintsTakenOnlyForYesAndNo) {
  build("decl g;\nvoid main() begin\n  decl x;\nA: L7: x := g;\nL1: L2: skip;\nL3: skip;\nB: skip;\nend\n");
  ParseProgram &parse = ParseProgram::instance();
  const ParseVariable *g = parse.globals.lookupVariable("g");
  const ParseVariable *x = parse.findFunction("main")->lookupVariable("x");
  // Builds a source step directly: one thread at the given statement, g set to value, and x always
  // true.
  auto step = [&](NodeStatement *statement, CE::Taken taken, CE::TruthValue value, int32_t executed = 0) {
    ParseAST::CounterExample::Step result;
    result.executedThread = executed;
    result.branchTaken = taken;
    result.globalValues[g] = value;
    result.threadLocations.push_back({statement, {}});
    result.threadLocations.back().localValues[x] = CE::TRUE;
    return result;
  };
  // Only the first three steps print. PC is the first label starting with L ("L7" ahead of "A",
  // and "L1" of "L1: L2:"); B has no such label, the null statement has no location, and executed
  // thread -1 marks an initial step. UNKNOWN prints as 0, and DELAYED prints no TAKEN.
  ParseAST::CounterExample::Trace trace = {
      step(parse.lookupLabel("L7"), CE::YES, CE::UNKNOWN),
      step(parse.lookupLabel("L1"), CE::NO, CE::TRUE),
      step(parse.lookupLabel("L3"), CE::DELAYED, CE::FALSE),
      step(parse.lookupLabel("B"), CE::YES, CE::TRUE),
      step(nullptr, CE::YES, CE::TRUE),
      step(parse.lookupLabel("L3"), CE::YES, CE::TRUE, /*executed=*/-1),
  };
  EXPECT_EQ("TRACE t=0 PC=L7 g=0 main::x=1 TAKEN=1\n"
            "TRACE t=0 PC=L1 g=1 main::x=1 TAKEN=0\n"
            "TRACE t=0 PC=L3 g=0 main::x=1\n",
            format(trace, false));
  EXPECT_EQ("TRACE t=0 PC=L7 g=0 main::x=1 TAKEN=1 LINE=4\n"
            "TRACE t=0 PC=L1 g=1 main::x=1 TAKEN=0 LINE=5\n"
            "TRACE t=0 PC=L3 g=0 main::x=1 LINE=6\n",
            format(trace, true));
  // A step at B on its own prints nothing, even with lines.
  EXPECT_EQ("", format({step(parse.lookupLabel("B"), CE::YES, CE::TRUE)}, true));
}

TEST_F(CounterExampleTest, DebugPrintersShowStepsAndLocations) {
  build("decl g;\nvoid main() begin\n  decl x;\nL1: x := g;\nA: L2: skip;\nend\n");
  CE::Step step = concurrentStep({"L2", ""}, 1);
  step.branchTaken = CE::NO;
  std::ostringstream internal;
  CE::printTrace(internal, {step});
  // The expected internal form puts the globals on one line by value name, then one line per
  // thread with function, statement number and locals. A dead thread shows as <dead> with no
  // locals, and the taken mark follows the last thread.
  EXPECT_EQ("[COUNTEREXAMPLE]\n[STEP] (executed thread=1)\ng=TRUE \nThread=0\tpc=main:" +
                std::to_string(at("L2")->number) + ":{x=FALSE } \nThread=1\tpc=<dead>:{} taken=NO\n",
            internal.str());

  std::ostringstream source;
  ParseAST::CounterExample::printLocations(source, {{ParseProgram::instance().lookupLabel("L2"), {}}, {nullptr, {}}});
  // Each label is followed by ", " inside the braces, and a null location prints <dead>.
  EXPECT_EQ("{A, L2, }<dead>", source.str());
}

TEST(CounterExampleValues, TextsOfTruthValues) {
  // 7 is none of FALSE, UNKNOWN or TRUE, so each function's fallback text is checked: "?" or
  // ERROR.
  const CE::TruthValue bad = static_cast<CE::TruthValue>(7);
  EXPECT_EQ("0 0 1 ?", CE::formatValue(CE::FALSE) + " " + CE::formatValue(CE::UNKNOWN) + " " +
                           CE::formatValue(CE::TRUE) + " " + CE::formatValue(bad));
  // The nondet form differs only for UNKNOWN, which it prints as "*".
  EXPECT_EQ("0 * 1 ?", CE::formatValueNondet(CE::FALSE) + " " + CE::formatValueNondet(CE::UNKNOWN) + " " +
                           CE::formatValueNondet(CE::TRUE) + " " + CE::formatValueNondet(bad));
  EXPECT_EQ("FALSE UNKNOWN TRUE ERROR", CE::valueName(CE::FALSE) + " " + CE::valueName(CE::UNKNOWN) + " " +
                                            CE::valueName(CE::TRUE) + " " + CE::valueName(bad));
}

} // namespace
