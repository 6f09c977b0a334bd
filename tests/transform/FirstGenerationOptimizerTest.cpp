/*
 * Tests CollectPredecessorVisitor, which maps each statement to the statements with an edge into
 * it. It also tests OptimizeControlFlowVisitor: it drops no-ops and unreachable statements, turns
 * complementary assumes after a choice into guarded gotos, merges returns on request and adds an
 * error assertion at a label. Each test compares the describe text of every function and, where it
 * applies, a ProblemStatistics counter.
 */
#include <gtest/gtest.h>

#include <string>

#include "ProgramFixture.h"
#include "support/ProblemStatistics.h"
#include "transform/CollectPredecessorVisitor.h"
#include "transform/OptimizeControlFlowVisitor.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// Edges come from fall-through, goto targets, a thread start's body target and its own next
// statement. The entry goto has no predecessor and so no map entry. The thread end at index 5 has
// the body as its only predecessor.
TEST(CollectPredecessorVisitor, RecordsEveryEdgeBackwards) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *worker = fixture.function("worker");
  IST::ASTGoto *branch = fixture.jump(main);                        // 0
  IST::ASTBase *left = fixture.skip(main);                          // 1
  IST::ASTBase *start = fixture.threadStart(main, worker, nullptr); // 2
  IST::ASTBase *end = fixture.ret(main);                            // 3
  IST::ASTBase *body = fixture.skip(main);                          // 4
  fixture.threadEnd(main);                                          // 5
  P::targets(branch, {left, end});
  start->asThreadStart()->target = body;
  start->setNext(end);

  Internal::CollectPredecessorVisitor collector;
  const auto &predecessors = collector.collect(*main);
  EXPECT_EQ(0u, predecessors.count(branch));
  EXPECT_EQ(Internal::CollectPredecessorVisitor::StatementSet({branch}), predecessors.at(left));
  EXPECT_EQ(Internal::CollectPredecessorVisitor::StatementSet({left}), predecessors.at(start));
  EXPECT_EQ(Internal::CollectPredecessorVisitor::StatementSet({branch, start}), predecessors.at(end));
  EXPECT_EQ(Internal::CollectPredecessorVisitor::StatementSet({start}), predecessors.at(body));
  EXPECT_EQ(Internal::CollectPredecessorVisitor::StatementSet({body}), predecessors.at(main->statements[5]));
}

// Runs the pass and joins "name:" plus describe for every function, in function-list order.
std::string optimize(ProgramFixture &fixture, bool mergeReturns = false, const std::string &label = "") {
  Internal::OptimizeControlFlowVisitor(fixture.program.get()).optimize(mergeReturns, label);
  std::string text;
  for (IST::ASTFunction *function : fixture.program->functions)
    text += function->getName() + ":\n" + describe(*function);
  return text;
}

// A function of only skip and return ends with no statements, and the locations counter reads 0.
TEST(OptimizeControlFlowVisitor, SkipOnlyFunctionEndsEmpty) {
  ProgramFixture fixture;
  IST::ASTFunction *f = fixture.function("f");
  fixture.skip(f);
  fixture.ret(f);
  EXPECT_EQ("f:\n", optimize(fixture));
  EXPECT_EQ(0u, ProblemStatistics::instance()->locations);
}

// assert T, assume * and the goto whose two targets are the same statement all vanish, and so does
// the assignment that only the goto skipped. The locations counter equals the 3 statements left.
TEST(OptimizeControlFlowVisitor, RemovesNoOpsAndUnreachableStatements) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  fixture.assign(main, x, P::t());                        // 0
  fixture.assertion(main, P::t());                        // 1
  fixture.assume(main, P::nondet());                      // 2
  IST::ASTGoto *jump = fixture.jump(main);                // 3
  fixture.assign(main, x, P::f());                        // 4, unreachable
  IST::ASTBase *end = fixture.assertion(main, P::var(x)); // 5
  fixture.ret(main);                                      // 6
  P::targets(jump, {end, end});
  EXPECT_EQ("main:\n"
            "0 ASSIGN x:=T -> 1\n"
            "1 ASSERT x -> 2\n"
            "2 RETURN\n",
            optimize(fixture));
  EXPECT_EQ(3u, ProblemStatistics::instance()->locations);
}

// A choice between assume x and assume !x becomes GOTO x, leading straight to the two bodies, and
// the assumes are gone. It counts as one transformed assertion.
TEST(OptimizeControlFlowVisitor, ComplementaryAssumesBecomeAGuardedGoto) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  IST::ASTGoto *branch = fixture.jump(main);                              // 0
  IST::ASTBase *then = fixture.assume(main, P::var(x));                   // 1
  IST::ASTBase *thenBody = fixture.assign(main, y, P::t());               // 2
  IST::ASTBase *otherwise = fixture.assume(main, IST::negate(P::var(x))); // 3
  fixture.assign(main, y, P::f());                                        // 4
  IST::ASTBase *end = fixture.ret(main);                                  // 5
  P::targets(branch, {then, otherwise});
  thenBody->setNext(end);
  const uint32_t before = ProblemStatistics::instance()->transformedAssertions;
  EXPECT_EQ("main:\n"
            "0 GOTO x [1,2]\n"
            "1 ASSIGN y:=T -> 3\n"
            "2 ASSIGN y:=F -> 3\n"
            "3 RETURN\n",
            optimize(fixture));
  EXPECT_EQ(before + 1, ProblemStatistics::instance()->transformedAssertions);
}

// The shared part x is tested first; where it holds the choice between the
// rest of the two assumes stays, since both may pass (x, y true, z false).
TEST(OptimizeControlFlowVisitor, AssumesSharingAPartTestTheSharedPartFirst) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  IST::Symbol *z = fixture.global("z");
  IST::Symbol *a = fixture.global("a");
  // Trace: where x is false, !(x & z) holds and x & y fails, so GOTO x goes straight to 2. Where x
  // holds, the new choice at 6 picks between assume y and assume !z, appended as statements 4 and
  // 5, and this counts as one partial transformation.
  const IST::ExprPtr xAndZ = IST::makeAnd(P::var(x), P::var(z));
  IST::ASTGoto *branch = fixture.jump(main);                                     // 0
  IST::ASTBase *then = fixture.assume(main, IST::makeAnd(P::var(x), P::var(y))); // 1
  IST::ASTBase *thenBody = fixture.assign(main, a, P::t());                      // 2
  IST::ASTBase *otherwise = fixture.assume(main, IST::negate(xAndZ));            // 3
  fixture.assign(main, a, P::f());                                               // 4
  IST::ASTBase *end = fixture.ret(main);                                         // 5
  P::targets(branch, {then, otherwise});
  thenBody->setNext(end);
  const uint32_t before = ProblemStatistics::instance()->partiallyTransformedAssertions;
  EXPECT_EQ("main:\n"
            "0 GOTO x [6,2]\n"
            "1 ASSIGN a:=T -> 3\n"
            "2 ASSIGN a:=F -> 3\n"
            "3 RETURN\n"
            "4 ASSUME y -> 1\n"
            "5 ASSUME !z -> 2\n"
            "6 GOTO [4,5]\n",
            optimize(fixture));
  EXPECT_EQ(before + 1, ProblemStatistics::instance()->partiallyTransformedAssertions);
}

// In same, both returns give a, so they merge into one RETURN a with no new symbol. In differ, the
// second values b and c differ: a fresh local r1 takes each value on its path, and both paths jump
// to one RETURN a,r1.
TEST(OptimizeControlFlowVisitor, MergesReturnsThroughFreshVariables) {
  ProgramFixture fixture;
  IST::Symbol *a = fixture.global("a");
  IST::Symbol *b = fixture.global("b");
  IST::Symbol *c = fixture.global("c");
  IST::ASTFunction *same = fixture.function("same", 0, 1);
  IST::ASTGoto *branch = fixture.jump(same);
  IST::ASTBase *left = fixture.assign(same, b, P::t());
  fixture.ret(same, {P::var(a)});
  IST::ASTBase *right = fixture.ret(same, {P::var(a)});
  P::targets(branch, {left, right});
  IST::ASTFunction *differ = fixture.function("differ", 0, 2);
  IST::ASTGoto *fork = fixture.jump(differ);
  IST::ASTBase *first = fixture.assign(differ, c, P::t());
  fixture.ret(differ, {P::var(a), P::var(b)});
  IST::ASTBase *second = fixture.ret(differ, {P::var(a), P::var(c)});
  P::targets(fork, {first, second});

  EXPECT_EQ("same:\n"
            "0 GOTO [1,2]\n"
            "1 ASSIGN b:=T -> 2\n"
            "2 RETURN a\n"
            "differ:\n"
            // The walk meets the second return first: it makes the shared one.
            "0 GOTO [1,3]\n"
            "1 ASSIGN c:=T -> 4\n"
            "2 RETURN a,r1\n"
            "3 ASSIGN r1:=c -> 2\n"
            "4 ASSIGN r1:=b -> 2\n",
            optimize(fixture, /*mergeReturns=*/true));
  EXPECT_TRUE(same->symbols.empty());
  ASSERT_EQ(1u, differ->symbols.size());
  EXPECT_EQ("r1", differ->symbols[0]->getName());
}

// The label L is the second of its source's labels, and the run covers both a labelled first
// statement and a labelled second statement. ASSERT F is appended as statement 3 and the edge into
// the labelled statement goes through it. In the entry case, the first assignment moves to the end
// and the assertion becomes statement 0. Either way statementMap sends the labelled source to the
// assertion.
TEST(OptimizeControlFlowVisitor, LabelGetsAnErrorAssertion) {
  for (bool onEntry : {false, true}) {
    SCOPED_TRACE(onEntry);
    ProgramFixture fixture;
    IST::ASTFunction *main = fixture.function("main");
    IST::Symbol *x = fixture.global("x");
    IST::Symbol *y = fixture.global("y");
    NodeStatement *labelled = fixture.source({"other", "L"});
    fixture.assign(main, x, P::t(), onEntry ? labelled : fixture.source());
    IST::ASTBase *target = fixture.assign(main, y, P::var(x), onEntry ? fixture.source() : labelled);
    fixture.ret(main);
    const std::string text = optimize(fixture, /*mergeReturns=*/false, "L");
    if (onEntry)
      EXPECT_EQ("main:\n0 ASSERT F -> 3\n1 ASSIGN y:=x -> 2\n2 RETURN\n3 ASSIGN x:=T -> 1\n", text);
    else
      EXPECT_EQ("main:\n0 ASSIGN x:=T -> 3\n1 ASSIGN y:=x -> 2\n2 RETURN\n3 ASSERT F -> 1\n", text);
    IST::ASTBase *assertion = main->statementMap.at(labelled);
    EXPECT_EQ(IST::ASSERT, assertion->kind);
    EXPECT_EQ(labelled, assertion->getStmt());
    if (!onEntry) {
      EXPECT_EQ(nullptr, target->getStmt());
    }
  }
}

// The skip and the goto back to it fold into GOTO [1], a goto to itself; the return after it can
// no longer be reached and is dropped.
TEST(OptimizeControlFlowVisitor, SelfLoopsKeepTheirStatement) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  fixture.assign(main, x, P::t());
  IST::ASTBase *loop = fixture.skip(main);
  IST::ASTGoto *back = fixture.jump(main);
  fixture.ret(main);
  P::targets(back, {loop});
  EXPECT_EQ("main:\n0 ASSIGN x:=T -> 1\n1 GOTO [1]\n", optimize(fixture));
}

} // namespace
} // namespace TransformTest
