// Trace generators and formatters: sequential replays over hand-made state
// chains, a concurrent replay of the engine's own counterexample, the
// Boolean-program, Mirsk and Bebop formats, and the reached-state graph.
#include "EngineHarness.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/SatASTBuilder.h"
#include "sat/concurrent/ConcurrentSatModelChecker.h"
#include "sat/concurrent/ConcurrentTraceGenerator.h"
#include "sat/concurrent/History.h"
#include "sat/concurrent/TraceFormatterBebop.h"
#include "sat/concurrent/TraceFormatterBooleanProgram.h"
#include "sat/concurrent/TraceFormatterMirsk.h"
#include "sat/concurrent/TraceGenerator.h"
#include "support/ModelCheckingOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Sat;

namespace {

namespace fs = std::filesystem;

// A SAT-side program prepared as the SAT runners prepare it.
class PreparedProgram {
public:
  // The file name carries a process-wide serial number, so every instance writes its own file. The
  // options are applied through setOptions, with the path appended last. Standard output is
  // silenced while the loader and the SAT builder run, and it is restored before the temporary
  // file is deleted. The loaded program and the built table stay in memory after the file is gone.
  explicit PreparedProgram(const std::string &text, const std::vector<std::string> &options = {"--quiet"}) {
    static int serial = 0;
    path = ::testing::TempDir() + "trace_replay_" + std::to_string(++serial) + ".bp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadPreparedProgram opens it.
    std::ofstream(path) << text;
    std::vector<std::string> arguments = options;
    arguments.push_back(path);
    setOptions(arguments);
    std::ostringstream quiet;
    std::streambuf *saved = std::cout.rdbuf(quiet.rdbuf());
    program = loadPreparedProgram(path);
    factory = std::make_shared<FormulaFactory>();
    // ssaMode is false, so the builder produces the plain statement form that the trace generators
    // walk.
    builder = std::make_unique<SatASTBuilder>(program.get(), factory, /*ssaMode=*/false);
    builder->build();
    std::cout.rdbuf(saved);
    std::remove(path.c_str());
  }

  SatSymbolTable &table() { return *builder->getTable(); }
  FormulaFactory &formulas() { return *factory; }

  // The SAT statement made from the source statement with that label.
  SatSymbolTable::ASTBase *labelled(const std::string &label) {
    // Searches every function's SAT statements in table order and maps each one back to its source
    // statement through parseStatement. It returns the first statement whose source carries the
    // label. Statements without a source statement are skipped, and a label found nowhere raises
    // runtime_error.
    for (SatSymbolTable::Function *function : table().functions)
      for (SatSymbolTable::ASTBase *statement : function->statements) {
        const NodeStatement *source = TraceGeneratorBase::parseStatement(statement);
        if (source)
          for (const std::string &candidate : source->labels)
            if (candidate == label)
              return statement;
      }
    throw std::runtime_error("no statement labelled " + label);
  }

  // Declared before the factory and the builder, so it is destroyed after the builder, which was
  // given program.get().
  std::shared_ptr<Internal::InternalSymbolTable> program;

private:
  std::string path;
  std::shared_ptr<FormulaFactory> factory;
  std::unique_ptr<SatASTBuilder> builder;
};

// A sequential state at `pc` with the given values (globals first).
Sequential::SatStatePtr stateAt(SatSymbolTable::ASTBase *pc, std::vector<Formula_nodet *> values) {
  // Values are ordered with the globals first, then the locals of the function that pc belongs to.
  // In this file that is for example {g, x} for main in straightLine.
  auto state = std::make_shared<Sequential::SatState>(pc);
  state->variables = std::make_shared<Sequential::SatState::Variables>(std::move(values));
  return state;
}

// The test program: L1 sets x, an unlabelled skip follows, L2 copies x into g, and L3 asserts !g,
// which fails once g is true.
const char *const straightLine = "decl g;\n"
                                 "void main() begin\n"
                                 "  decl x;\n"
                                 "  L1: x := T;\n"
                                 "  skip;\n"
                                 "  L2: g := x;\n"
                                 "  L3: assert(!g);\n"
                                 "end\n";

class SequentialReplayTest : public ::testing::Test {
protected:
  // The hand-made trace has three states. At L1 both g and x are free variables. At L2, x is true
  // from L1's step while g is still free. At L3 both are true, so the assertion at L3 is violated.
  void SetUp() override {
    built = std::make_unique<PreparedProgram>(straightLine);
    FormulaFactory &f = built->formulas();
    Formula_nodet *freeG = f.newVariable();
    Formula_nodet *freeX = f.newVariable();
    trace = {stateAt(built->labelled("L1"), {freeG, freeX}), stateAt(built->labelled("L2"), {freeG, f.getTrue()}),
             stateAt(built->labelled("L3"), {f.getTrue(), f.getTrue()})};
  }
  // The prepared program's "--quiet" option goes into the shared options singleton, so the flag is
  // reset here and later tests do not inherit it.
  void TearDown() override { ModelCheckingOptions::instance().quiet = false; }

  // Each replay builds a new generator over the same trace and solver. The generator walks the
  // program along the trace and calls into the given formatter.
  void replay(TraceFormatter &formatter) {
    Sequential::TraceGenerator generator(built->table(), trace, solver, formatter);
    generator.run();
  }

  std::unique_ptr<PreparedProgram> built;
  std::vector<Sequential::SatStatePtr> trace;
  MinisatSolver solver;
};

// One Mirsk line is printed for each labelled statement, with the values of the state before that
// step. The unlabelled skip gets no line. Locals are written as function::name. Free values print
// as 0 without showNondet and as * with it, as in the g and x columns of the first two lines.
TEST_F(SequentialReplayTest, MirskLinesShowTheValuesBeforeEachLabelledStep) {
  struct Case {
    bool showNondet;
    const char *expected;
  };
  const Case cases[] = {
      {false, "TRACE t=0 PC=L1 g=0 main::x=0\nTRACE t=0 PC=L2 g=0 main::x=1\nTRACE t=0 PC=L3 g=1 main::x=1\n"},
      {true, "TRACE t=0 PC=L1 g=* main::x=*\nTRACE t=0 PC=L2 g=* main::x=1\nTRACE t=0 PC=L3 g=1 main::x=1\n"},
  };
  // SCOPED_TRACE adds the showNondet value to any failure message from this iteration.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.showNondet);
    std::ostringstream out;
    TraceFormatterMirsk formatter(out, c.showNondet);
    replay(formatter);
    EXPECT_EQ(c.expected, out.str());
  }
}

// Both Boolean-program formatters write the trace as a program whose assume lines fix the values
// after each step. Both outputs end after L2, so the violated assertion at L3 is not written. The
// only difference is that the long formatter keeps the unlabelled skip and the short one drops it.
TEST_F(SequentialReplayTest, BooleanProgramFixesValuesAndStopsBeforeTheViolatedAssertion) {
  const std::string head = "decl g;\n"
                           "void main() begin\n"
                           "decl x;\n"
                           "enforce T;\n"
                           "\tassume (!g & !x); // local initial values for main\n"
                           "\tassume (!g & !x); // local initial values for main\n"
                           "L1:\tx := T;\n"
                           "\tassume (!g & x); // local initial values for main\n";
  // This part follows L1, either directly (short formatter) or after "\tskip;" (long formatter).
  const std::string tail = "L2:\tg := x;\n"
                           "\tassume (g & x); // local initial values for main\n"
                           "end\n\n";
  {
    std::ostringstream out;
    TraceFormatterShortBooleanProgram formatter(out);
    replay(formatter);
    EXPECT_EQ(head + tail, out.str());
  }
  {
    std::ostringstream out;
    TraceFormatterBooleanProgram formatter(out);
    replay(formatter);
    EXPECT_EQ(head + "\tskip;\n" + tail, out.str());
  }
}

// A second L3 state with the same values makes the trace pass L3 once before its final state. The
// formatter writes that passed assertion as an assume with its condition and a "was: assert" note.
TEST_F(SequentialReplayTest, AssertPassedBeforeTheEndBecomesAnAssumption) {
  std::ostringstream out;
  TraceFormatterShortBooleanProgram formatter(out);
  // The assertion passes once before the state that ends the trace.
  trace.push_back(stateAt(built->labelled("L3"), trace.back()->variables->toVector()));
  replay(formatter);
  EXPECT_NE(std::string::npos, out.str().find("L3:\tassume (!g); // was: assert\n")) << out.str();
}

// isUnknown, isTrue and isFalse are evaluated against the generator's current state, which is the
// first state before run. Variable index 1 is x, the second value after the global g, and it is
// free there. Constructing the generator also stores it in the formatter's generator field, as the
// last check shows.
TEST_F(SequentialReplayTest, FormulaTestsReadTheCursorState) {
  std::ostringstream out;
  TraceFormatter formatter;
  Sequential::TraceGenerator generator(built->table(), trace, solver, formatter);
  FormulaFactory &f = built->formulas();
  Formula_nodet *x = f.mkVariable(Formula_nodet::VAR, 1);
  EXPECT_TRUE(generator.isUnknown(x)); // x is free in the first state
  EXPECT_TRUE(generator.isTrue(f.getTrue()));
  EXPECT_TRUE(generator.isFalse(f.mkNot(f.getTrue())));
  EXPECT_EQ(static_cast<TraceGeneratorBase *>(&generator), formatter.generator);
}

// The trace enters f at L9, returns to L2, takes the then-branch to L3, and ends at the failing
// assert at L5. In Mirsk form, the callee's line shows g and f::p instead of main's x, and the
// branch line carries TAKEN=1. In program form the callee gets a numbered copy f_1, and the if
// becomes an assume on its condition.
TEST(SequentialCallReplayTest, CalleesGetNumberedInstancesAndBranchesBecomeAssumptions) {
  PreparedProgram built("decl g;\n"
                        "bool<1> f(p) begin\n"
                        "  L9: return !p;\n"
                        "end\n"
                        "void main() begin\n"
                        "  decl x;\n"
                        "  L1: x := f(g);\n"
                        "  L2: if x then L3: g := T; else L4: g := F; fi\n"
                        "  L5: assert(!g);\n"
                        "end\n");
  FormulaFactory &f = built.formulas();
  // x is unknown before L1 assigns it, so the first Mirsk line shows main::x=* with showNondet on.
  Formula_nodet *free = f.newVariable();
  const std::vector<Sequential::SatStatePtr> trace = {stateAt(built.labelled("L1"), {f.getFalse(), free}),
                                                      stateAt(built.labelled("L9"), {f.getFalse(), f.getFalse()}),
                                                      stateAt(built.labelled("L2"), {f.getFalse(), f.getTrue()}),
                                                      stateAt(built.labelled("L3"), {f.getFalse(), f.getTrue()}),
                                                      stateAt(built.labelled("L5"), {f.getTrue(), f.getTrue()})};
  MinisatSolver solver;
  std::ostringstream mirsk;
  {
    TraceFormatterMirsk formatter(mirsk, /*showNondet=*/true);
    Sequential::TraceGenerator(built.table(), trace, solver, formatter).run();
  }
  // The L5 state is the end of the trace, and its line is printed with g already true.
  EXPECT_EQ("TRACE t=0 PC=L1 g=0 main::x=*\n"
            "TRACE t=0 PC=L9 g=0 f::p=0\n"
            "TRACE t=0 PC=L2 g=0 main::x=1 TAKEN=1\n"
            "TRACE t=0 PC=L3 g=0 main::x=1\n"
            "TRACE t=0 PC=L5 g=1 main::x=1\n",
            mirsk.str());
  std::ostringstream program;
  {
    TraceFormatterShortBooleanProgram formatter(program);
    Sequential::TraceGenerator(built.table(), trace, solver, formatter).run();
  }
  EXPECT_EQ("decl g;\n"
            "bool<1> f_1(p) begin\n"
            "enforce T;\n"
            "\tassume (!g & !p); // local initial values for f\n"
            "L9:\treturn !p;\n"
            "end\n\n"
            "void main() begin\n"
            "decl x;\n"
            "enforce T;\n"
            "\tassume (!g & !x); // local initial values for main\n"
            "\tassume (!g & !x); // local initial values for main\n"
            "L1:\tx := f_1(g);\n"
            "L2:\tassume (x); // was: if-branch \n"
            "L3:\tg := T;\n"
            "\tassume (g & x); // local initial values for main\n"
            "end\n\n",
            program.str());
}

// The while test at L2 appears once for each visit: first with g true, when the body L3 runs, and
// then with g false, when the loop is left for L4.
TEST(SequentialCallReplayTest, LoopIsEnteredAndLeftByTheTracesSteps) {
  PreparedProgram built("decl g;\n"
                        "void main() begin\n"
                        "  L1: g := T;\n"
                        "  L2: while g do L3: g := F; od\n"
                        "  L4: assert(g);\n"
                        "end\n");
  FormulaFactory &f = built.formulas();
  // g is a fresh variable at L1, and with showNondet off it prints as 0 on the first line.
  const std::vector<Sequential::SatStatePtr> trace = {
      stateAt(built.labelled("L1"), {f.newVariable()}), stateAt(built.labelled("L2"), {f.getTrue()}),
      stateAt(built.labelled("L3"), {f.getTrue()}), stateAt(built.labelled("L2"), {f.getFalse()}),
      stateAt(built.labelled("L4"), {f.getFalse()})};
  MinisatSolver solver;
  std::ostringstream out;
  TraceFormatterMirsk formatter(out, /*showNondet=*/false);
  Sequential::TraceGenerator(built.table(), trace, solver, formatter).run();
  EXPECT_EQ("TRACE t=0 PC=L1 g=0\n"
            "TRACE t=0 PC=L2 g=1\n"
            "TRACE t=0 PC=L3 g=1\n"
            "TRACE t=0 PC=L2 g=0\n"
            "TRACE t=0 PC=L4 g=0\n",
            out.str());
}

// With no globals and no locals, no decl line and no assume lines are written. The only state is
// at the failing assert, so main's body holds just "enforce T;".
TEST(SequentialCallReplayTest, ProgramWithoutGlobalsDeclaresNothing) {
  PreparedProgram built("void main() begin\n"
                        "  L1: assert(F);\n"
                        "end\n");
  const std::vector<Sequential::SatStatePtr> trace = {stateAt(built.labelled("L1"), {})};
  MinisatSolver solver;
  std::ostringstream out;
  TraceFormatterShortBooleanProgram formatter(out);
  Sequential::TraceGenerator(built.table(), trace, solver, formatter).run();
  EXPECT_EQ("void main() begin\nenforce T;\nend\n\n", out.str());
}

// Two error paths. In the first, a trace that the program cannot follow makes run throw. In the
// second, visiting an abort statement throws with the visitor's own message.
TEST(TraceReplayErrorTest, AbortAndLostTracesEndWithAnError) {
  PreparedProgram built("decl g;\n"
                        "void other() begin W1: g := T; end\n"
                        "void main() begin L0: other(); L1: g := F; L2: goto L1; end\n");
  MinisatSolver solver;
  TraceFormatter formatter;
  // After L1 the trace goes back into a function the walk has left: the walk
  // circles in the loop without using up a state.
  Formula_nodet *value = built.formulas().getTrue();
  // From L1 the program runs L2's goto back to L1 and never reaches other, so the walk cannot
  // match the W1 states and gives up with an exception.
  std::vector<Sequential::SatStatePtr> trace = {stateAt(built.labelled("L1"), {value}),
                                                stateAt(built.labelled("W1"), {value}),
                                                stateAt(built.labelled("W1"), {value})};
  Sequential::TraceGenerator generator(built.table(), trace, solver, formatter);
  try {
    generator.run();
    FAIL() << "no error";
  } catch (const TraceGeneratorException &error) {
    EXPECT_STREQ("the trace does not follow the program", error.what());
  }

  // The generator is used directly as the visitor of a NodeAbort. A null argument is enough here,
  // since the visit throws before reading the node.
  NodeAbort abort(nullptr);
  try {
    abort.accept(generator);
    FAIL() << "no error";
  } catch (const TraceGeneratorException &error) {
    EXPECT_STREQ("PrintTrace::visit(NodeAbort &node)", error.what());
  }
}

// The engine, with its error state and model kept for the replay.
class RecordingChecker : public Concurrent::ConcurrentSatModelChecker {
public:
  using ConcurrentSatModelChecker::ConcurrentSatModelChecker;
  // From the initial state to the error state, merges resolved by the model.
  std::vector<Concurrent::ConcurrentStatePtr> path() {
    // Walks from errorState back through prev links. At each state, resolveMerge uses the solver's
    // model to pick the concrete state a merged state came from, and the walk continues from that
    // state's prev. Inserting at the front makes the result run from the initial state to the
    // error state, for example [s0, s1, s2] when s2 is the error state.
    std::vector<Concurrent::ConcurrentStatePtr> states;
    for (Concurrent::ConcurrentState *state = errorState.get(); state;) {
      Concurrent::ConcurrentState *chosen = state->resolveMerge(solver);
      // The aliasing constructor with an empty owner gives a non-owning pointer. The returned
      // states stay owned by the checker, which must outlive the vector.
      states.insert(states.begin(), std::shared_ptr<Concurrent::ConcurrentState>(
                                        std::shared_ptr<Concurrent::ConcurrentState>(), chosen));
      state = chosen->prev;
    }
    return states;
  }
  // The solver, which after a failed check holds the model the replay reads values from.
  const SatSolver &model() const { return solver; }
  const Concurrent::History &reached() const { return history; }
};

// Each case runs the engine on a program that fails, replays the engine's own error path as Mirsk
// lines, and then checks the outline of the reached-state graph written by the history.
TEST(ConcurrentReplayTest, MirskLinesOfTheEnginesCounterexample) {
  struct Case {
    const char *name;
    const char *program;
    bool showNondet;
    const char *expected;
  };
  const Case cases[] = {
      // The started worker takes the starter's number 0; main goes on as thread 1.
      {"thread start",
       "decl a, b;\n"
       "void worker() begin\n"
       "  L10: a := T;\n"
       "  L11: b := T;\n"
       "  L12: end_thread;\n"
       "end\n"
       "void main() begin\n"
       "  L1: a, b := F, F;\n"
       "  L2: start_thread worker();\n"
       "  L3: assert(!a | b);\n"
       "  L4: a := F;\n"
       "end\n",
       false,
       "TRACE t=0 PC=L1 a=0 b=0\n"
       "TRACE t=0 PC=L2 a=0 b=0\n"
       "TRACE t=0 PC=L10 a=0 b=0\n"
       "TRACE t=1 PC=L3 a=1 b=0\n"},
      // Inside an atomic section the state names the starter's new number.
      {"atomic start",
       "decl g;\n"
       "void w() begin\n"
       "  L20: assert(!g);\n"
       "end\n"
       "void main() begin\n"
       "  L1: g := F;\n"
       "  L2: atomic_begin;\n"
       "  L3: start_thread w();\n"
       "  L4: g := T;\n"
       "  L5: atomic_end;\n"
       "end\n",
       false,
       "TRACE t=0 PC=L1 g=0\n"
       "TRACE t=0 PC=L2 g=0\n"
       "TRACE t=0 PC=L3 g=0\n"
       "TRACE t=1 PC=L4 g=0\n"
       "TRACE t=1 PC=L5 g=1\n"
       "TRACE t=0 PC=L20 g=1\n"},
      // After the callee the thread goes on at its own continuation.
      {"call",
       "decl g;\n"
       "void set() begin\n"
       "  L20: g := T;\n"
       "end\n"
       "void main() begin\n"
       "  L1: g := F;\n"
       "  L2: set();\n"
       "  L3: assert(!g);\n"
       "end\n",
       true,
       "TRACE t=0 PC=L1 g=*\n"
       "TRACE t=0 PC=L2 g=0\n"
       "TRACE t=0 PC=L20 g=0\n"
       "TRACE t=0 PC=L3 g=1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // "--no-merging" is passed per case along with "--quiet".
    PreparedProgram built(c.program, {"--quiet", "--no-merging"});
    RecordingChecker checker(&built.table());
    std::ostringstream engineOutput;
    // Engine output is captured and thrown away; the buffer is restored before any assertion can
    // leave the loop.
    std::streambuf *saved = std::cout.rdbuf(engineOutput.rdbuf());
    checker.check();
    std::cout.rdbuf(saved);
    // ASSERT_TRUE returns from the whole test, so later cases are not run if one program
    // unexpectedly passes.
    ASSERT_TRUE(checker.hasFailed());
    std::ostringstream out;
    TraceFormatterMirsk formatter(out, c.showNondet);
    Concurrent::ConcurrentTraceGenerator generator(built.table(), checker.model(), formatter, checker.path());
    generator.run();
    EXPECT_EQ(c.expected, out.str());

    std::ostringstream dotty;
    checker.reached().writeDotty(dotty);
    const std::string graph = dotty.str();
    // find returning 0 means the graph begins exactly with this header.
    EXPECT_EQ(0u, graph.find("digraph G {\ncolor=black;orientation=portrait;size=\"7.5,10\";fontsize=20;\n"
                             "subgraph \"cluster\" {\nlabel=\"trace (small caps=new thread state)\";\n"));
    // "}\n}\n" is 4 characters, so rfind equal to size minus 4 means the graph ends with these two
    // closing braces. For a 120-character graph, the last match must start at 116.
    EXPECT_EQ(graph.size() - 4, graph.rfind("}\n}\n"));
    EXPECT_NE(std::string::npos, graph.find(" -> ")) << graph;
  }
}

// Two history entries with the same state produce one node definition. The second state is derived
// from the first, with thread 0 moved to L2 and a second, terminated thread added.
TEST(HistoryDottyTest, StateStoredTwiceIsWrittenOnce) {
  PreparedProgram built("decl g;\nvoid main() begin\n  L1: g := T;\n  L2: g := F;\nend\n");
  FormulaFactory &f = built.formulas();
  auto first = std::make_shared<Concurrent::ConcurrentState>();
  // One global set to true, and a true guard.
  first->globals = std::make_shared<Concurrent::ConcurrentState::Values>(1, f.getTrue());
  first->guard = f.getTrue();
  Concurrent::ConcurrentState::ThreadState thread;
  thread.pc = built.labelled("L1");
  // Two locals, the first false and the last a free variable. The expected node label "T|F?" shows
  // the global, then the false local and the free one.
  thread.locals = std::make_shared<Concurrent::ConcurrentState::Values>(2, f.getFalse());
  thread.locals->back() = f.newVariable();
  first->threads.push_back(thread);
  // Builds the successor of first in which thread 0's pc is L2.
  auto second = std::make_shared<Concurrent::ConcurrentState>(first.get(), 0, built.labelled("L2"));
  // A default ThreadState has no statement, and the node name for this state carries "_dead".
  second->threads.push_back(Concurrent::ConcurrentState::ThreadState()); // a terminated thread
  Concurrent::History history(f);
  history.addState(first);
  history.addState(first);
  history.addState(second);
  std::ostringstream out;
  history.writeDotty(out);
  // Node names are pc_ followed by the statement number and a numeric suffix, which is 1 and 2 in
  // the expected names.
  const std::string firstName = "pc_" + std::to_string(built.labelled("L1")->number) + "_1";
  const std::string secondName = "pc_" + std::to_string(built.labelled("L2")->number) + "_dead_2";
  EXPECT_NE(std::string::npos, out.str().find(firstName + " [shape=Mrecord,fontsize=22,label=\"T|F? pc=" +
                                              std::to_string(built.labelled("L1")->number) + "\"];\n"))
      << out.str();
  EXPECT_NE(std::string::npos, out.str().find(firstName + " -> " + secondName + ";\n")) << out.str();
  // The first edge from firstName must follow directly after a node definition line.
  EXPECT_NE(std::string::npos, out.str().find("\"];\n" + firstName + " -> ")) << out.str();
  // Counts the occurrences of "[shape=". Two definitions for three addState calls shows the
  // repeated state was written once.
  size_t definitions = 0;
  for (size_t at = out.str().find("[shape="); at != std::string::npos; at = out.str().find("[shape=", at + 1))
    ++definitions;
  EXPECT_EQ(2u, definitions);
}

// Bebop files live in a fresh directory per test.
class BebopTest : public ::testing::Test {
protected:
  // Each test gets a numbered directory under the test temp dir. It is removed first, in case an
  // earlier run left it behind. prog.bp holds "input\n", so tests can check that the program file
  // is left unchanged.
  void SetUp() override {
    directory = fs::path(::testing::TempDir()) / ("bebop_" + std::to_string(++serial));
    fs::remove_all(directory);
    fs::create_directories(directory);
    program = (directory / "prog.bp").string();
    std::ofstream(program) << "input\n";
  }
  void TearDown() override { fs::remove_all(directory); }

  // The name map lives at prog.v next to the program. Binary mode keeps "\r\n" endings exactly as
  // given.
  void writeMap(const std::string &text) { std::ofstream(directory / "prog.v", std::ios::binary) << text; }
  static std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static int serial;
  fs::path directory;
  std::string program;
};

int BebopTest::serial = 0;

// Three cases. A program name not ending in ".bp" is refused. A missing map file is reported by
// its derived name none.v. A trace file that resolves to the program file is refused, because
// same.p and same.bp are both links to prog.bp. Afterwards prog.bp still holds its original text.
TEST_F(BebopTest, RejectsUnsafeOrMissingFiles) {
  struct Case {
    std::string file;
    std::string message;
  };
  writeMap("");
  // Both links resolve to prog.bp, so writing the trace to same.p would overwrite the program.
  fs::create_symlink(directory / "prog.bp", directory / "same.p");
  fs::create_symlink(directory / "prog.bp", directory / "same.bp");
  const std::vector<Case> cases = {
      {(directory / "prog.txt").string(),
       "the Bebop trace needs a program file whose name ends in \".bp\": " + (directory / "prog.txt").string()},
      {(directory / "none.bp").string(), "failed to open " + (directory / "none.v").string()},
      {(directory / "same.bp").string(),
       "the Bebop trace file " + (directory / "same.p").string() + " is the program file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    try {
      TraceFormatterBebop formatter(c.file);
      FAIL() << "no error";
    } catch (const TraceFormatterException &error) {
      EXPECT_EQ(c.message, error.what());
    }
  }
  EXPECT_EQ("input\n", read(directory / "prog.bp"));
}

TEST_F(BebopTest, ReadsTheNameMapInGroupsOfThree) {
  // Read in groups of three lines, this gives [g, G, ignored], ["", skipped, ignored], [x, X1,
  // ignored] and [x, X]. The "\r" endings are dropped, the group with an empty name is skipped,
  // the later x entry replaces X1, and the last group needs only two lines.
  writeMap("g\r\nG\r\nignored\n\nskipped\nignored\nx\nX1\nignored\nx\nX\n");
  {
    TraceFormatterBebop formatter(program);
    // The stem is the program path without its ".bp" ending.
    EXPECT_EQ((directory / "prog").string(), formatter.getStem());
    std::ostringstream names;
    formatter.dumpNames(names);
    EXPECT_EQ("g = G\nx = X\n", names.str());
  }
  // Constructing the formatter creates prog.p, which stays empty when no step is printed. The
  // program file is not touched.
  EXPECT_EQ("", read(directory / "prog.p"));
  EXPECT_EQ("input\n", read(directory / "prog.bp"));
}

TEST_F(BebopTest, WritesValueBlocksNewestFirst) {
  // Groups [g, G, -] and [y, "", -]. Only g has a non-empty mapped name, and x has no entry, so
  // only G appears in the expected file, with g's true value written as 1.
  writeMap("g\nG\n-\ny\n\n-\n");
  PreparedProgram built("decl g;\n"
                        "void main() begin\n"
                        "  decl x, y;\n"
                        "  c2bp_i_7: c2bp_b_1: x := T;\n"
                        "  L2: g := x;\n"
                        "  L3: assert(!g);\n"
                        "end\n");
  MinisatSolver solver;
  FormulaFactory &f = built.formulas();
  std::vector<Sequential::SatStatePtr> trace = {
      stateAt(built.labelled("L2"), {f.getTrue(), f.getTrue(), f.getFalse()})};
  {
    TraceFormatterBebop formatter(program);
    Sequential::TraceGenerator generator(built.table(), trace, solver, formatter);
    // setNextStatement chooses the statement that the following printStep describes. L2 has no
    // c2bp label, so its block is empty.
    generator.setNextStatement(TraceGeneratorBase::parseStatement(built.labelled("L2")));
    formatter.printStep(0); // no c2bp label: an empty block
    // The first source statement of main carries c2bp_i_7, and the 7 in the expected file is that
    // label's number.
    generator.setNextStatement(built.labelled("L2")->function->function->parseFunction->statements.front().get());
    formatter.printStep(0);
    generator.setNextStatement(nullptr);
    formatter.printStep(0); // nothing
  }
  // prog.p is read after the formatter's scope has ended.
  EXPECT_EQ("G=1 ;\n7\n// main\n", read(directory / "prog.p"));
}

// The cases show how the name and number helpers parse labels. numberAfterLastUnderscore("a_1_42")
// reads 42, and a name with no underscore gives 0. labelNumber("c2bp_i_7x") gives 7 despite the
// trailing letter, and a label too short for the c2bp form gives 0.
TEST(BebopLabelTest, NamesAndNumbers) {
  EXPECT_TRUE(TraceFormatterBebop::isErrorLabel("SLIC_ERROR"));
  EXPECT_TRUE(TraceFormatterBebop::isStepLabel("L12"));
  EXPECT_FALSE(TraceFormatterBebop::isStepLabel("L"));
  EXPECT_FALSE(TraceFormatterBebop::isStepLabel("L1a"));
  EXPECT_TRUE(TraceFormatterBebop::isCallName("c2bpcall_f"));
  EXPECT_TRUE(TraceFormatterBebop::isCallReturnName("c2bpcallrtb_3"));
  EXPECT_TRUE(TraceFormatterBebop::isReturnStatementName("c2bpreturnstmt1"));
  EXPECT_FALSE(TraceFormatterBebop::isGeneratedName("c2b"));
  EXPECT_EQ(42, TraceFormatterBebop::numberAfterLastUnderscore("a_1_42"));
  EXPECT_EQ(0, TraceFormatterBebop::numberAfterLastUnderscore("plain"));
  EXPECT_EQ(7, TraceFormatterBebop::labelNumber("c2bp_i_7x"));
  EXPECT_EQ(0, TraceFormatterBebop::labelNumber("short"));
}

} // namespace
