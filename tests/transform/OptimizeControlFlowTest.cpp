/*
 * Tests the control-flow optimiser. It turns a function's statements into a chunk graph (an entry
 * chunk, an exit chunk and chunks of statements linked by pred and succ lists), simplifies that
 * graph and writes it back as a statement list numbered from zero. The table test runs the whole
 * optimize(rewriteReturns, label) on small functions and compares describe() dumps. The other
 * tests check side effects, such as the transformed-assertions counter, parse statement maps and
 * call site lists. Some tests call buildGraph, single passes and writeBack one at a time:
 * buildGraph empties the statement list and clears goto and thread-start targets, and writeBack
 * puts statements back and empties the graph.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "support/ProblemStatistics.h"
#include "transform/OptimizeControlFlowVisitor2.h"

namespace TransformTest {
namespace {

typedef Internal::OptimizeControlFlowVisitor2 Optimizer;
typedef ProgramFixture P;
typedef std::vector<Optimizer::Chunk *> Chunks;

// Copies a ChunkList into a vector so it can be compared with EXPECT_EQ.
static Chunks list(const Optimizer::ChunkList &chunks) { return Chunks(chunks.begin(), chunks.end()); }

// One table row: a name for SCOPED_TRACE, a builder that returns the function to check, the
// expected dump, and the label passed to optimize. The label is empty unless the row sets one.
struct OptimizeCase {
  const char *name;
  std::function<IST::ASTFunction *(ProgramFixture &)> build;
  const char *expected; // describe() of the function after optimize
  const char *label = "";
};

// Whole-function results of optimize(true, label).
TEST(OptimizeControlFlow, RewritesWholeFunctions) {
  const std::vector<OptimizeCase> cases = {
      {"empty function is left alone", [](ProgramFixture &p) { return p.function("main"); }, ""},
      {"skips, true assertions and trivially true assumptions disappear",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.global("x");
         // The skip, assert T, assume T, assume * and assume x | * are removed; assert F, assume F
         // and assume x remain.
         p.skip(main);
         p.assertion(main, P::t());
         p.assume(main, P::t());
         p.assume(main, P::nondet());
         // A disjunction with * is dropped just like a bare *.
         p.assume(main, IST::makeOr(P::var(x), P::nondet()));
         p.assertion(main, P::f());
         p.assume(main, P::f());
         p.assume(main, P::var(x));
         p.ret(main);
         return main;
       },
       "0 ASSERT F -> 1\n1 ASSUME F -> 2\n2 ASSUME x -> 3\n3 RETURN\n"},
      {"a goto to itself stays",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::ASTGoto *self = p.jump(main);
         // A goto whose only target is itself is kept as it is.
         P::targets(self, {self});
         p.ret(main);
         return main;
       },
       "0 GOTO [0]\n"},
      {"two gotos forming a cycle shrink to one goto to itself",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         p.assign(main, x, P::t());
         IST::ASTGoto *first = p.jump(main);
         IST::ASTGoto *second = p.jump(main);
         // The two gotos target each other, so the cycle shrinks to one self-loop after the
         // assignment, and the return that nothing reaches is gone.
         P::targets(first, {second});
         P::targets(second, {first});
         p.ret(main);
         return main;
       },
       "0 ASSIGN x:=T -> 1\n1 GOTO [1]\n"},
      {"a goto cycle at the start of the function",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::ASTGoto *first = p.jump(main);
         IST::ASTGoto *second = p.jump(main);
         // No return here; the cycle alone becomes the whole function.
         P::targets(first, {second});
         P::targets(second, {first});
         return main;
       },
       "0 GOTO [0]\n"},
      {"complementary assumptions after a nondeterministic goto fold into a guard",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.global("x");
         IST::Symbol *y = p.variable(main, "y");
         IST::ASTGoto *choice = p.jump(main);
         IST::ASTBase *then = p.assume(main, P::var(x));
         p.assign(main, y, P::t());
         IST::ASTGoto *toEnd = p.jump(main);
         IST::ASTBase *otherwise = p.assume(main, IST::negate(P::var(x)));
         p.assign(main, y, P::f());
         IST::ASTBase *end = p.ret(main);
         // A nondeterministic goto chooses between assume x and assume !x. The fold turns it into
         // GOTO x with the assumptions removed, and both assignments then lead straight to the
         // return.
         P::targets(choice, {then, otherwise});
         P::targets(toEnd, {end});
         return main;
       },
       "0 GOTO x [1,2]\n1 ASSIGN y:=T -> 3\n2 ASSIGN y:=F -> 3\n3 RETURN\n"},
      {"no fold when a branch is also reached from elsewhere",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.global("x");
         IST::ASTGoto *choice = p.jump(main);
         IST::ASTBase *then = p.assume(main, P::var(x));
         IST::ASTGoto *back = p.jump(main);
         IST::ASTBase *otherwise = p.assume(main, IST::negate(P::var(x)));
         p.ret(main);
         P::targets(choice, {then, otherwise});
         // back also targets both branches, so each branch chunk has two predecessors and the dump
         // keeps both assumptions and the plain gotos.
         P::targets(back, {then, otherwise});
         return main;
       },
       "0 GOTO [1,3]\n1 ASSUME x -> 2\n2 GOTO [1,3]\n3 ASSUME !x -> 4\n4 RETURN\n"},
      {"no fold when the assumptions are not complementary",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.global("x");
         IST::Symbol *y = p.global("y");
         IST::ASTGoto *choice = p.jump(main);
         IST::ASTBase *then = p.assume(main, P::var(x));
         IST::ASTGoto *toEnd = p.jump(main);
         // x and y are not negations of each other, so the goto stays unguarded.
         IST::ASTBase *otherwise = p.assume(main, P::var(y));
         IST::ASTBase *end = p.ret(main);
         P::targets(choice, {then, otherwise});
         P::targets(toEnd, {end});
         return main;
       },
       "0 GOTO [1,2]\n1 ASSUME x -> 3\n2 ASSUME y -> 3\n3 RETURN\n"},
      {"a goto naming one label twice is removed",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         IST::ASTGoto *twice = p.jump(main);
         IST::ASTBase *target = p.assign(main, x, P::t());
         p.ret(main);
         // With one target named twice, the goto is dropped and the assignment follows directly.
         P::targets(twice, {target, target});
         return main;
       },
       "0 ASSIGN x:=T -> 1\n1 RETURN\n"},
      {"code after a goto that nothing reaches is deleted",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         IST::ASTGoto *jump = p.jump(main);
         p.assign(main, x, P::t());
         p.assign(main, x, P::f());
         IST::ASTBase *end = p.ret(main);
         // The jump skips both assignments, and they disappear.
         P::targets(jump, {end});
         return main;
       },
       "0 RETURN\n"},
      {"an unreachable loop stays",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         // The loop body comes after the return, but its head has the back goto as a predecessor,
         // and the dump keeps both statements.
         p.ret(main);
         IST::ASTBase *head = p.assign(main, x, P::t());
         IST::ASTGoto *back = p.jump(main);
         P::targets(back, {head});
         return main;
       },
       "0 RETURN\n1 ASSIGN x:=T -> 2\n2 GOTO [1]\n"},
      {"a loop test is never joined to the statement before it",
       [](ProgramFixture &p) {
         // x := T; while (x) y := x;  as the builder lowers it
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         IST::Symbol *y = p.variable(main, "y");
         p.assign(main, x, P::t());
         IST::ASTGoto *enter = p.jump(main);
         IST::ASTBase *body = p.skip(main);
         p.assign(main, y, P::var(x));
         // A goto with a guard serves as the loop test; both skips disappear.
         IST::ASTGoto *test = p.jump(main, P::var(x));
         IST::ASTBase *out = p.skip(main);
         p.ret(main);
         // x:=T leads to the test at 2, and the body's assignment also leads back to 2, so the
         // test stays a separate statement reached from both.
         P::targets(enter, {test});
         P::targets(test, {body, out});
         return main;
       },
       "0 ASSIGN x:=T -> 2\n1 ASSIGN y:=x -> 2\n2 GOTO x [1,3]\n3 RETURN\n"},
      {"the start of a function is never joined to a chunk before it",
       [](ProgramFixture &p) {
         // L: goto M, N; M: x := T; goto L; N: y := T; return
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         IST::Symbol *y = p.variable(main, "y");
         IST::ASTGoto *head = p.jump(main);
         IST::ASTBase *m = p.assign(main, x, P::t());
         IST::ASTGoto *back = p.jump(main);
         IST::ASTBase *n = p.assign(main, y, P::t());
         p.ret(main);
         P::targets(head, {m, n});
         // back returns to head, so the first goto stays at 0 and the assignment leads back to it.
         P::targets(back, {head});
         return main;
       },
       "0 GOTO [1,2]\n1 ASSIGN x:=T -> 0\n2 ASSIGN y:=T -> 3\n3 RETURN\n"},
      {"the chunk where a started thread begins is kept apart",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         // The jump passes over the thread body, so no edge leads into it; only the start's target
         // keeps it.
         IST::ASTThreadStart *start = p.threadStart(main, nullptr, nullptr);
         IST::ASTGoto *jump = p.jump(main);
         IST::ASTBase *threadBody = p.assign(main, x, P::t());
         p.threadEnd(main);
         IST::ASTBase *end = p.ret(main);
         start->target = threadBody;
         P::targets(jump, {end});
         return main;
       },
       "0 START @2 -> 1\n1 RETURN\n2 ASSIGN x:=T -> 3\n3 THREAD_END\n"},
      {"a removed thread start target moves to the next statement that survives",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         IST::ASTThreadStart *start = p.threadStart(main, nullptr, nullptr);
         p.ret(main);
         // The thread body starts with a skip, which is removed; the start's target moves to the
         // assignment that follows.
         IST::ASTBase *threadBody = p.skip(main);
         p.assign(main, x, P::t());
         p.threadEnd(main);
         start->target = threadBody;
         return main;
       },
       "0 START @2 -> 1\n1 RETURN\n2 ASSIGN x:=T -> 3\n3 THREAD_END\n"},
      {"returns of one function are joined behind the entry chunk",
       [](ProgramFixture &p) {
         IST::ASTFunction *f = p.function("f", 0, 2);
         IST::Symbol *x = p.global("x");
         IST::Symbol *y = p.global("y");
         IST::ASTGoto *choice = p.jump(f, P::var(x));
         // The two returns differ only in the first position. They are joined into RETURN r0,y,
         // with each branch assigning r0, and the joined return is placed at 1, right after the
         // entry's goto.
         IST::ASTBase *first = p.ret(f, {P::t(), P::var(y)});
         IST::ASTBase *second = p.ret(f, {P::f(), P::var(y)});
         P::targets(choice, {first, second});
         return f;
       },
       "0 GOTO x [2,3]\n1 RETURN r0,y\n2 ASSIGN r0:=T -> 1\n3 ASSIGN r0:=F -> 1\n"},
      {"a second position that differs alone needs r1",
       [](ProgramFixture &p) {
         IST::ASTFunction *f = p.function("f", 0, 2);
         IST::Symbol *x = p.global("x");
         IST::ASTGoto *choice = p.jump(f, P::var(x));
         IST::ASTBase *first = p.ret(f, {P::var(x), P::t()});
         // Only the second position differs, so a new symbol r1 is made for it while x stays in
         // the return.
         IST::ASTBase *second = p.ret(f, {P::var(x), IST::negate(P::var(x))});
         P::targets(choice, {first, second});
         return f;
       },
       "0 GOTO x [2,3]\n1 RETURN x,r1\n2 ASSIGN r1:=T -> 1\n3 ASSIGN r1:=!x -> 1\n"},
      {"returns without values leave empty chunks that lead to the joined return",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.global("x");
         IST::ASTGoto *choice = p.jump(main, P::var(x));
         // Both value-less returns leave empty chunks, so both goto targets become the one joined
         // return.
         IST::ASTBase *first = p.ret(main);
         IST::ASTBase *second = p.ret(main);
         P::targets(choice, {first, second});
         return main;
       },
       "0 GOTO x [1,1]\n1 RETURN\n"},
      {"a labelled statement gets a failing assertion before it",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         IST::Symbol *x = p.variable(main, "x");
         p.assign(main, x, P::t());
         // The source carries the labels OTHER and ERROR; with label ERROR, an ASSERT F is put
         // before this assignment.
         p.assign(main, x, P::f(), p.source({"OTHER", "ERROR"}));
         p.ret(main);
         return main;
       },
       "0 ASSIGN x:=T -> 1\n1 ASSERT F -> 2\n2 ASSIGN x:=F -> 3\n3 RETURN\n", "ERROR"},
      {"a labelled skip leaves only the assertion",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         // The labelled skip is itself removed, but the assertion added for it stays.
         p.skip(main, p.source({"ERROR"}));
         p.ret(main);
         return main;
       },
       "0 ASSERT F -> 1\n1 RETURN\n", "ERROR"},
      {"a label that no statement carries adds nothing",
       [](ProgramFixture &p) {
         IST::ASTFunction *main = p.function("main");
         // ERROR2 does not match the label ERROR, so no assertion is added and the skip is simply
         // removed.
         p.skip(main, p.source({"ERROR2"}));
         p.ret(main);
         return main;
       },
       "0 RETURN\n", "ERROR"},
  };
  for (const OptimizeCase &test : cases) {
    SCOPED_TRACE(test.name);
    ProgramFixture fixture;
    IST::ASTFunction *function = test.build(fixture);
    // Each row gets a new fixture and the full optimiser with return rewriting.
    Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, test.label);
    EXPECT_EQ(test.expected, describe(*function));
    // After write-back, each statement's number equals its position in the list.
    for (size_t i = 0; i < function->statements.size(); ++i)
      EXPECT_EQ(static_cast<int>(i), function->statements[i]->number);
  }
}

TEST(OptimizeControlFlow, FoldCountsTransformedAssertions) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::ASTGoto *choice = fixture.jump(main);
  IST::ASTBase *then = fixture.assume(main, P::var(x));
  IST::ASTGoto *toEnd = fixture.jump(main);
  IST::ASTBase *otherwise = fixture.assume(main, IST::negate(P::var(x)));
  IST::ASTBase *end = fixture.ret(main);
  P::targets(choice, {then, otherwise});
  P::targets(toEnd, {end});
  // Taken before optimize, because the fold removes the assumption statement.
  const IST::ExprPtr guard = then->asAssume()->condition;

  // The counter lives in a process-wide instance, so the test checks the increase from its value
  // before the call.
  const auto before = ProblemStatistics::instance()->transformedAssertions;
  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, "");
  EXPECT_EQ(before + 1, ProblemStatistics::instance()->transformedAssertions);
  // The goto's guard is the same expression object as the then-branch condition, not a copy.
  EXPECT_EQ(guard, main->statements[0]->asGoto()->guard); // the very same expression
}

TEST(OptimizeControlFlow, JoinedReturnTakesOverTheParseStatements) {
  ProgramFixture fixture;
  IST::ASTFunction *f = fixture.function("f", 0, 1);
  IST::Symbol *x = fixture.global("x");
  NodeStatement *firstSource = fixture.source();
  NodeStatement *secondSource = fixture.source();
  IST::ASTGoto *choice = fixture.jump(f, P::var(x));
  IST::ASTBase *first = fixture.ret(f, {P::t()}, firstSource);
  IST::ASTBase *second = fixture.ret(f, {P::f()}, secondSource);
  P::targets(choice, {first, second});

  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, "");
  ASSERT_EQ("0 GOTO x [2,3]\n1 RETURN r0\n2 ASSIGN r0:=T -> 1\n3 ASSIGN r0:=F -> 1\n", describe(*f));
  IST::ASTBase *joined = f->statements[1];
  // The joined return has no parse statement of its own; each branch assignment keeps its return's
  // source, and the statementMap sends both sources to the joined return.
  EXPECT_EQ(nullptr, joined->getStmt());
  EXPECT_EQ(firstSource, f->statements[2]->getStmt());
  EXPECT_EQ(secondSource, f->statements[3]->getStmt());
  EXPECT_EQ(joined, f->statementMap.at(firstSource));
  EXPECT_EQ(joined, f->statementMap.at(secondSource));
  // r0 is added as the function's only symbol, with LOCAL kind.
  ASSERT_EQ(1u, f->symbols.size());
  EXPECT_EQ("r0", f->symbols[0]->getName());
  EXPECT_EQ(IST::LOCAL, f->symbols[0]->getKind());
}

// A call in unreachable code disappears from its callee's call sites too:
// the analyses walk that list after the optimiser (it once kept the freed call).
TEST(OptimizeControlFlow, RemovedCallLeavesTheCallSites) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *f = fixture.function("f");
  IST::ASTCall *kept = fixture.call(main, f);
  fixture.ret(main);
  // It follows main's first return, so no path reaches it.
  IST::ASTCall *dead = fixture.call(main, f); // after the return: unreachable
  fixture.ret(main);
  fixture.ret(f);
  ASSERT_EQ(std::vector<IST::ASTCall *>({kept, dead}), f->callSites);
  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, "");
  // Deleting the unreachable call also removes it from f's callSites, leaving main with only the
  // kept call and its return.
  EXPECT_EQ(std::vector<IST::ASTCall *>({kept}), f->callSites);
  EXPECT_EQ(2u, main->statements.size());
}

TEST(OptimizeControlFlow, WithoutRewritingReturnsStay) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::ASTGoto *choice = fixture.jump(main, P::var(x));
  IST::ASTBase *first = fixture.ret(main);
  IST::ASTBase *second = fixture.ret(main);
  P::targets(choice, {first, second});
  // Without return rewriting, the two value-less returns are not joined.
  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/false, "");
  EXPECT_EQ("0 GOTO x [1,2]\n1 RETURN\n2 RETURN\n", describe(*main));
}

TEST(OptimizeControlFlow, LabelMarksTheParseStatementMap) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  NodeStatement *labelled = fixture.source({"ERROR"});
  IST::ASTBase *statement = fixture.assertion(main, P::f(), labelled);
  fixture.ret(main);
  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, "ERROR");
  // The added ASSERT F takes over the labelled parse statement, the original assertion loses it,
  // and the statementMap sends the label's source to the added one.
  ASSERT_EQ("0 ASSERT F -> 1\n1 ASSERT F -> 2\n2 RETURN\n", describe(*main));
  IST::ASTBase *added = main->statements[0];
  EXPECT_EQ(statement, main->statements[1]);
  EXPECT_EQ(labelled, added->getStmt());
  EXPECT_EQ(nullptr, statement->getStmt());
  EXPECT_EQ(added, main->statementMap.at(labelled));
}

// The chunk graph as the builder makes it, and a write-back without any
// step in between that restores the function.
TEST(OptimizeControlFlow, ChunkGraphOfAFunction) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  fixture.assign(main, x, P::t());
  IST::ASTGoto *choice = fixture.jump(main);
  IST::ASTBase *left = fixture.skip(main);
  IST::ASTBase *leftEnd = fixture.ret(main);
  // A thread start with no function whose target is the skip on the left branch.
  IST::ASTThreadStart *start = fixture.threadStart(main, nullptr, left);
  fixture.ret(main);
  P::targets(choice, {left, start});
  (void)leftEnd;
  const std::string before = describe(*main);

  Optimizer optimizer(fixture.program.get());
  optimizer.buildGraph(*main);
  EXPECT_TRUE(main->statements.empty());
  Optimizer::ChunkGraph &graph = optimizer.getGraph();
  // Six statements plus the entry and exit chunks give eight chunks, one per statement in list
  // order, starting after entry and exit.
  ASSERT_EQ(8u, graph.chunks.size());
  const Chunks chunks = graph.chunks;
  EXPECT_EQ(graph.entry, chunks[0]);
  EXPECT_EQ(graph.exit, chunks[1]);
  EXPECT_EQ(Chunks({chunks[2]}), list(graph.entry->succ));
  EXPECT_EQ(Chunks({chunks[3]}), list(chunks[2]->succ));
  EXPECT_EQ(Chunks({chunks[4], chunks[6]}), list(chunks[3]->succ));
  // Both returns (chunks 5 and 7) lead to the exit chunk.
  EXPECT_EQ(Chunks({chunks[5], chunks[7]}), list(graph.exit->pred));
  // The thread start's target is no edge.
  EXPECT_EQ(Chunks({chunks[3]}), list(chunks[4]->pred));
  EXPECT_TRUE(chunks[4]->threadTarget);
  EXPECT_EQ(chunks[4], graph.threadStarts.at(start));
  // While the graph exists, the goto's targets and the start's target and next are cleared; the
  // links live in the chunks.
  EXPECT_EQ(std::vector<IST::ASTBase *>({nullptr, nullptr}), choice->targets);
  EXPECT_EQ(nullptr, start->target);
  EXPECT_EQ(nullptr, start->getNext());

  optimizer.writeBack();
  // A write-back with no pass in between reproduces the original dump and leaves the graph empty.
  EXPECT_EQ(before, describe(*main));
  EXPECT_TRUE(graph.chunks.empty());
}

// The dumps of a chunk and of the graph, with every chunk named by its
// address, neighbours in edge order and statements by number.
TEST(OptimizeControlFlow, ChunkAndGraphDumps) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  fixture.assign(main, x, P::t());
  IST::ASTGoto *choice = fixture.jump(main);
  IST::ASTBase *skip = fixture.skip(main);
  IST::ASTBase *end = fixture.ret(main);
  P::targets(choice, {skip, end});

  Optimizer optimizer(fixture.program.get());
  auto address = [](const void *pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
  };
  std::ostringstream empty;
  optimizer.print(empty);
  EXPECT_EQ("[OPTIMIZECONTROLFLOWVISITOR2@" + address(&optimizer) + "]\nentry: <none>\nexit: <none>\n", empty.str());

  optimizer.buildGraph(*main);
  const Chunks c = optimizer.getGraph().chunks;
  // Four statements plus the entry and exit chunks give six chunks.
  ASSERT_EQ(6u, c.size());
  const std::vector<std::string> a = {address(c[0]), address(c[1]), address(c[2]),
                                      address(c[3]), address(c[4]), address(c[5])};
  // Lists end with a comma after each element, and stmts shows statement numbers. The return
  // chunk's predecessors are the goto and the skip that falls through to it.
  const std::vector<std::string> lines = {
      "[CHUNK@" + a[0] + "] (pred={}, succ={" + a[2] + ",}, stmts={})",
      "[CHUNK@" + a[1] + "] (pred={" + a[5] + ",}, succ={}, stmts={})",
      "[CHUNK@" + a[2] + "] (pred={" + a[0] + ",}, succ={" + a[3] + ",}, stmts={0,})",
      "[CHUNK@" + a[3] + "] (pred={" + a[2] + ",}, succ={" + a[4] + "," + a[5] + ",}, stmts={1,})",
      "[CHUNK@" + a[4] + "] (pred={" + a[3] + ",}, succ={" + a[5] + ",}, stmts={2,})",
      "[CHUNK@" + a[5] + "] (pred={" + a[3] + "," + a[4] + ",}, succ={" + a[1] + ",}, stmts={3,})",
  };
  std::ostringstream chunk;
  c[5]->print(chunk);
  EXPECT_EQ(lines[5], chunk.str());

  std::string expected =
      "[OPTIMIZECONTROLFLOWVISITOR2@" + address(&optimizer) + "]\nentry: " + lines[0] + "\nexit: " + lines[1] + "\n";
  for (const std::string &line : lines)
    expected += line + "\n";
  std::ostringstream graph;
  optimizer.print(graph);
  EXPECT_EQ(expected, graph.str());
  optimizer.writeBack();
}

// A goto that named its target twice is dropped, and the target keeps one
// predecessor entry per name, so it is never joined to the chunk before it.
TEST(OptimizeControlFlow, SingleDestinationKeepsPredecessorEntries) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  IST::Symbol *y = fixture.variable(main, "y");
  fixture.assign(main, y, P::t());
  fixture.assign(main, x, P::f());
  IST::ASTGoto *twice = fixture.jump(main);
  IST::ASTBase *target = fixture.assign(main, x, P::t());
  fixture.ret(main);
  P::targets(twice, {target, target});

  Optimizer optimizer(fixture.program.get());
  optimizer.buildGraph(*main);
  optimizer.removeSkips();
  bool changed = true;
  // Each pass is called to the left of ||, so every pass runs in each round even after an earlier
  // one reported a change; the loop stops after a round in which no pass changed anything.
  while (changed) {
    changed = optimizer.mergeChunks();
    changed = optimizer.removeUnreachableChunks() || changed;
    changed = optimizer.simplifyGotos() || changed;
    changed = optimizer.removeEmptyChunks() || changed;
  }
  Optimizer::ChunkGraph &graph = optimizer.getGraph();
  // The entry chunk absorbed y:=T and x:=F. Its one successor holds x:=T and the return, and lists
  // entry twice as predecessor, once per name in the dropped goto, so the two were not merged.
  ASSERT_EQ(1u, graph.entry->succ.size());
  Optimizer::Chunk *rest = graph.entry->succ[0];
  EXPECT_EQ(2u, graph.entry->stmts.size());
  EXPECT_EQ(Chunks({graph.entry, graph.entry}), list(rest->pred));
  EXPECT_EQ(2u, rest->stmts.size());
  optimizer.writeBack();
  EXPECT_EQ("0 ASSIGN y:=T -> 1\n1 ASSIGN x:=F -> 2\n2 ASSIGN x:=T -> 3\n3 RETURN\n", describe(*main));
}

// A value-returning function may end without a return; jumps into its emptied
// last chunk must still name a statement (writers and engines follow them).
TEST(OptimizeControlFlow, DeadEndKeepsAStatementForItsJumps) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *h = fixture.function("h");
  IST::Symbol *g = fixture.global("g");
  fixture.call(main, h);
  fixture.ret(main);
  // h loops nondeterministically through the assignment to g and otherwise ends in a skip, with no
  // return.
  IST::ASTGoto *loop = fixture.jump(h, P::nondet());
  IST::ASTBase *body = fixture.assign(h, g, P::nondet());
  IST::ASTGoto *back = fixture.jump(h, nullptr);
  IST::ASTBase *end = fixture.skip(h);
  P::targets(loop, {body, end});
  P::targets(back, {loop});
  Optimizer(fixture.program.get()).optimize(/*rewriteReturns=*/true, "");
  // Every goto target in the result names a statement.
  for (IST::ASTBase *statement : h->statements) {
    if (IST::ASTGoto *jump = statement->asGoto()) {
      for (IST::ASTBase *target : jump->targets)
        EXPECT_NE(nullptr, target) << describe(*h);
    }
  }
  ASSERT_FALSE(h->statements.empty());
  // The last statement stays a SKIP with no next statement.
  EXPECT_EQ(IST::SKIP, h->statements.back()->kind) << describe(*h);
  EXPECT_EQ(nullptr, h->statements.back()->getNext());
}

} // namespace
} // namespace TransformTest
