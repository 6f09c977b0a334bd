/*
 * Tests the inliner, which builds a new program in which calls of other functions are replaced by
 * renamed copies of the callee's body. Each test builds a small program with ProgramFixture, runs
 * inlineAll, and compares the describe() dump of the result's functions, their symbol lists, the
 * parse statements on the copied statements and call sites and thread starts. The cases cover
 * per-callee copy numbering, depth-first handling of nested calls, rejection of recursion, calls
 * of the entry function that stay calls along with enforce assumptions, discarded return
 * positions, and thread starts retargeted into the new program. The fixture's program is only
 * read, so inlining it a second time gives the same result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "transform/InlineFunctionVisitor.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// Returns the program the inliner built; the fixture's own program keeps its functions and
// statements, as the first test checks.
static std::shared_ptr<IST> inlineProgram(ProgramFixture &fixture) {
  Internal::InlineFunctionVisitor inliner(*fixture.program);
  inliner.inlineAll();
  return inliner.getProgram();
}

// Symbol names in list order, so symbol lists compare as plain strings.
static std::vector<std::string> names(const std::vector<IST::Symbol *> &symbols) {
  std::vector<std::string> result;
  for (IST::Symbol *symbol : symbols)
    result.push_back(symbol->getName());
  return result;
}

// main: r := f(x & T); return     f(a): t := a; return t
struct CallExample {
  // main calls f with x & T and stores f's single result in r; f copies its formal a into local t
  // and returns t.
  explicit CallExample(ProgramFixture &p) {
    main = p.function("main");
    f = p.function("f", 1, 1);
    x = p.variable(main, "x");
    r = p.variable(main, "r");
    a = p.variable(f, "a", IST::FORMAL);
    t = p.variable(f, "t");
    callSource = p.source();
    // callSource is attached to the call so the test can check that the copied argument assignment
    // carries it.
    p.call(main, f, {IST::makeAnd(P::var(x), P::t())}, {r}, callSource);
    p.ret(main);
    p.assign(f, t, P::var(a));
    returnSource = p.source();
    p.ret(f, {P::var(t)}, returnSource);
  }
  IST::ASTFunction *main, *f;
  IST::Symbol *x, *r, *a, *t;
  // Parse statements of the call and of f's return, compared against the inlined statements.
  NodeStatement *callSource, *returnSource;
};

TEST(InlineFunctionVisitor, ReplacesACallByTheCalleesBody) {
  ProgramFixture fixture;
  IST::Symbol *g = fixture.global("g");
  CallExample example(fixture);
  std::shared_ptr<IST> result = inlineProgram(fixture);

  // f is not kept as a function of its own in the result; only main remains.
  ASSERT_EQ(1u, result->functions.size());
  IST::ASTFunction *main = result->functions[0];
  EXPECT_EQ("main", main->getName());
  // Traced: the call becomes the argument assignment to the renamed formal (0), nondeterministic
  // initialisation of the copied local (1), the body (2), the return values assigned to the call's
  // results (3), a goto (4) to a SKIP that ends the copy (5), then main's own return.
  EXPECT_EQ("0 ASSIGN f_0_a:=x -> 1\n"
            "1 ASSIGN f_0_t:=* -> 2\n"
            "2 ASSIGN f_0_t:=f_0_a -> 3\n"
            "3 ASSIGN r:=f_0_t -> 4\n"
            "4 GOTO [5]\n"
            "5 SKIP -> 6\n"
            "6 RETURN\n",
            describe(*main));
  // Copied symbols are appended after main's own and are named callee_copy_symbol; the copied
  // formal f_0_a at index 2 keeps the FORMAL kind.
  EXPECT_EQ(std::vector<std::string>({"x", "r", "f_0_a", "f_0_t"}), names(main->symbols));
  EXPECT_EQ(IST::FORMAL, main->symbols[2]->getKind());
  // The argument assignment carries the call's parse statement and the result assignment the
  // return's; the added goto and SKIP carry none.
  EXPECT_EQ(example.callSource, main->statements[0]->getStmt());
  EXPECT_EQ(example.returnSource, main->statements[3]->getStmt());
  EXPECT_EQ(nullptr, main->statements[4]->getStmt());
  EXPECT_EQ(nullptr, main->statements[5]->getStmt());
  // New globals, same order and names; the source program is untouched.
  ASSERT_EQ(1u, result->globals.symbols.size());
  // The result has new global symbol objects with the same name and kind, so it shares no global
  // with the source program.
  EXPECT_NE(g, result->globals.symbols[0]);
  EXPECT_EQ("g", result->globals.symbols[0]->getName());
  EXPECT_EQ(IST::GLOBAL, result->globals.symbols[0]->getKind());
  // The source program still has both functions, and main still has its two statements.
  EXPECT_EQ(2u, fixture.program->functions.size());
  EXPECT_EQ(2u, example.main->statements.size());
}

// Copies are numbered per callee across the whole program: f's two copies are f_0 and f_1, and the
// g copy inside each of them is g_0 and g_1. The symbol list shows depth-first order, since g_0_w
// comes before f_1_v.
TEST(InlineFunctionVisitor, NumbersCopiesPerCalleeAndFollowsCallsDepthFirst) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *f = fixture.function("f");
  IST::ASTFunction *g = fixture.function("g", 0, 2);
  IST::Symbol *x = fixture.variable(main, "x");
  IST::Symbol *fv = fixture.variable(f, "v");
  IST::Symbol *gw = fixture.variable(g, "w");
  fixture.call(main, f);
  fixture.call(main, f);
  fixture.ret(main);
  // f: v, _ := g(); return
  fixture.call(f, g, {}, {fv, nullptr});
  fixture.ret(f);
  // g: w := *; return w, *
  fixture.assign(g, gw, P::nondet());
  fixture.ret(g, {P::var(gw), P::nondet()});
  (void)x;

  std::shared_ptr<IST> result = inlineProgram(fixture);
  IST::ASTFunction *inlined = result->functions[0];
  EXPECT_EQ(std::vector<std::string>({"x", "f_0_v", "g_0_w", "f_1_v", "g_1_w"}), names(inlined->symbols));
  // Per copy of f: SKIP for the empty argument step (0), f_0_v:=* init (1), SKIP for g's argument
  // step (2), g_0_w:=* init (3), g's own w:=* (4), the return assigning only the kept position
  // (5), goto and end SKIP of g (6, 7), then f's value-less return as a goto and SKIP (8, 9).
  // Statements 10 to 19 repeat this for copy 1.
  EXPECT_EQ("0 SKIP -> 1\n"
            "1 ASSIGN f_0_v:=* -> 2\n"
            "2 SKIP -> 3\n"
            "3 ASSIGN g_0_w:=* -> 4\n"
            "4 ASSIGN g_0_w:=* -> 5\n"
            "5 ASSIGN f_0_v:=g_0_w -> 6\n"
            "6 GOTO [7]\n"
            "7 SKIP -> 8\n"
            "8 GOTO [9]\n"
            "9 SKIP -> 10\n"
            "10 SKIP -> 11\n"
            "11 ASSIGN f_1_v:=* -> 12\n"
            "12 SKIP -> 13\n"
            "13 ASSIGN g_1_w:=* -> 14\n"
            "14 ASSIGN g_1_w:=* -> 15\n"
            "15 ASSIGN f_1_v:=g_1_w -> 16\n"
            "16 GOTO [17]\n"
            "17 SKIP -> 18\n"
            "18 GOTO [19]\n"
            "19 SKIP -> 20\n"
            "20 RETURN\n",
            describe(*inlined));
  // Every * of the source becomes a node of its own in every copy.
  const IST::ExprPtr &firstInit = inlined->statements[3]->asAssign()->assignments[0].second;
  const IST::ExprPtr &secondInit = inlined->statements[4]->asAssign()->assignments[0].second;
  const IST::ExprPtr &laterInit = inlined->statements[13]->asAssign()->assignments[0].second;
  // Each * is a new expression node per copy, shared neither between copies nor with g's original
  // statement.
  EXPECT_NE(firstInit, secondInit);
  EXPECT_NE(firstInit, laterInit);
  EXPECT_NE(g->statements[0]->asAssign()->assignments[0].second, secondInit);

  // Inlining again gives the same program.
  EXPECT_EQ(describe(*inlined), describe(*inlineProgram(fixture)->functions[0]));
}

TEST(InlineFunctionVisitor, RejectsRecursionNamingTheFunctionMetAgain) {
  struct Case {
    const char *name;
    bool indirect;
    const char *message;
  };
  for (const Case &test : {Case{"direct", false, "error: recursive calls not allowed: f"},
                           Case{"through g", true, "error: recursive calls not allowed: f"}}) {
    SCOPED_TRACE(test.name);
    ProgramFixture fixture;
    IST::ASTFunction *main = fixture.function("main");
    IST::ASTFunction *f = fixture.function("f");
    IST::ASTFunction *g = fixture.function("g");
    fixture.call(main, f);
    fixture.ret(main);
    // Direct case: f calls itself. Indirect case: f calls g, which calls f back. g's call of f
    // exists in both cases but is reached only in the indirect one.
    fixture.call(f, test.indirect ? g : f);
    fixture.ret(f);
    fixture.call(g, f);
    fixture.ret(g);
    Internal::InlineFunctionVisitor inliner(*fixture.program);
    try {
      inliner.inlineAll();
      // Reached only if inlineAll returns without throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
      // In both cases the message names f, the function that is reached a second time on the call
      // path.
      EXPECT_EQ(std::string(test.message), error.what());
    }
  }
}

// The callee's enforce holds where the call enters it (as without inlining) and
// after every call it makes; the entry function's is the new program's.
TEST(InlineFunctionVisitor, CallsOfTheEntryFunctionStayCallsAndEnforceIsAssumedAfterCalls) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main", 1);
  IST::ASTFunction *f = fixture.function("f");
  IST::Symbol *g1 = fixture.global("g1");
  IST::Symbol *g2 = fixture.global("g2");
  IST::Symbol *p = fixture.variable(main, "p", IST::FORMAL);
  main->enforce = IST::makeAnd(P::var(g1), P::var(g2));
  f->enforce = P::var(g1);
  fixture.call(main, f);
  fixture.assign(main, g1, P::var(p));
  fixture.ret(main);
  // f calls main, the entry function. That call stays a call, and the cycle main→f→main raises no
  // recursion error.
  fixture.call(f, main, {P::var(g2)});
  fixture.ret(f);

  testing::internal::CaptureStdout();
  std::shared_ptr<IST> result = inlineProgram(fixture);
  // The inliner prints this warning on stdout when enforce is set; stdout is captured so that the
  // exact text is checked.
  EXPECT_EQ("Warning: enforce not properly handled right now!\n", testing::internal::GetCapturedStdout());
  IST::ASTFunction *inlined = result->functions[0];
  // Traced: f's argument step (0), f's enforce assumed on entry (1), the kept call (2), f's
  // enforce assumed again after that call (3), f's return as goto and SKIP (4, 5), then main's
  // enforce assumed after its inlined call of f (6), before main's own assignment.
  EXPECT_EQ("0 SKIP -> 1\n"
            "1 ASSUME g1 -> 2\n"
            "2 CALL main -> 3\n"
            "3 ASSUME g1 -> 4\n"
            "4 GOTO [5]\n"
            "5 SKIP -> 6\n"
            "6 ASSUME (g1 & g2) -> 7\n"
            "7 ASSIGN g1:=p constrain 'g1 -> 8\n"
            "8 RETURN\n",
            describe(*inlined));
  // The kept call is the only call site, and its callee is the new main rather than the source
  // one.
  EXPECT_EQ(std::vector<IST::ASTCall *>({inlined->statements[2]->asCall()}), inlined->callSites);
  EXPECT_EQ(inlined, inlined->statements[2]->asCall()->callee);
  // The three added assumptions are all marked fromEnforce.
  EXPECT_TRUE(inlined->statements[1]->asAssume()->fromEnforce);
  EXPECT_TRUE(inlined->statements[3]->asAssume()->fromEnforce);
  EXPECT_TRUE(inlined->statements[6]->asAssume()->fromEnforce);
  EXPECT_EQ("(g1 & g2)", print(inlined->enforce));
}

TEST(InlineFunctionVisitor, ReturnPositionsThatTheCallDiscardsAreNotAssigned) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *f = fixture.function("f", 0, 2);
  IST::Symbol *r = fixture.variable(main, "r");
  IST::ASTGoto *jump = nullptr;
  // The first call keeps only the second return value, into r; the second call discards both.
  fixture.call(main, f, {}, {nullptr, r});
  fixture.call(main, f, {}, {nullptr, nullptr});
  fixture.ret(main);
  jump = fixture.jump(f);
  // f jumps to its return, which gives T and F. The goto's target is set after the return exists.
  IST::ASTBase *end = fixture.ret(f, {P::t(), P::f()});
  P::targets(jump, {end});

  std::shared_ptr<IST> result = inlineProgram(fixture);
  // The copied goto targets the copy's return (1→2). The first copy assigns only r:=F (2). The
  // second copy still has an assignment statement, but with no pairs (7).
  EXPECT_EQ("0 SKIP -> 1\n"
            "1 GOTO [2]\n"
            "2 ASSIGN r:=F -> 3\n"
            "3 GOTO [4]\n"
            "4 SKIP -> 5\n"
            "5 SKIP -> 6\n"
            "6 GOTO [7]\n"
            "7 ASSIGN -> 8\n"
            "8 GOTO [9]\n"
            "9 SKIP -> 10\n"
            "10 RETURN\n",
            describe(*result->functions[0]));
}

TEST(InlineFunctionVisitor, ThreadStartsPointIntoTheNewProgram) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *worker = fixture.function("worker");
  IST::ASTFunction *helper = fixture.function("helper");
  IST::Symbol *x = fixture.variable(main, "x");
  IST::Symbol *y = fixture.variable(worker, "y");
  fixture.threadStart(main, worker, nullptr);
  // A thread start with no function and a target statement inside main.
  IST::ASTThreadStart *local = fixture.threadStart(main, nullptr, nullptr);
  fixture.ret(main);
  IST::ASTBase *threadBody = fixture.assign(main, x, P::t());
  fixture.threadEnd(main);
  // The target is set only once the thread body has been built later in the list.
  local->target = threadBody;
  fixture.call(worker, helper);
  fixture.assign(worker, y, P::t());
  fixture.threadStart(worker, worker, nullptr);
  fixture.ret(worker);
  fixture.ret(helper);

  std::shared_ptr<IST> result = inlineProgram(fixture);
  // worker stays a function because a thread start names it; helper, which is only called, is
  // inlined into worker and does not appear.
  ASSERT_EQ(2u, result->functions.size());
  IST::ASTFunction *newMain = result->functions[0];
  IST::ASTFunction *newWorker = result->functions[1];
  EXPECT_EQ("worker", newWorker->getName());
  // The local start's target is now the copied statement at position 3 of the new main.
  EXPECT_EQ("0 START worker -> 1\n1 START @3 -> 2\n2 RETURN\n3 ASSIGN x:=T -> 4\n4 THREAD_END\n", describe(*newMain));
  EXPECT_EQ(newWorker, newMain->statements[0]->asThreadStart()->function);
  EXPECT_EQ(newMain->statements[3], newMain->statements[1]->asThreadStart()->target);
  EXPECT_EQ("0 SKIP -> 1\n1 GOTO [2]\n2 SKIP -> 3\n3 ASSIGN y:=T -> 4\n4 START worker -> 5\n5 RETURN\n",
            describe(*newWorker));
  // worker's start of itself points at the new worker, not the source one.
  EXPECT_EQ(newWorker, newWorker->statements[4]->asThreadStart()->function);
  EXPECT_EQ(std::vector<std::string>({"y"}), names(newWorker->symbols));
}

} // namespace
} // namespace TransformTest
