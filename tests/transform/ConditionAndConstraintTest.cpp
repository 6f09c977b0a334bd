/*
 * Tests four expression passes on programs built with ProgramFixture. OptimizeConditionVisitor
 * removes `*` from assumptions and rewrites schoose assignments as `*` plus a constraint.
 * ConstraintVisitor records in splitVariables the globals that a statement ties to locals.
 * MarkLabelVisitor puts a failing assertion before a labelled statement. CollectNondetVisitor
 * copies an expression with fresh nondeterministic nodes. Most checks compare the describe text of
 * main after the pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "transform/ConstraintVisitor.h"
#include "transform/MarkLabelVisitor.h"
#include "transform/OptimizeConditionVisitor.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// An assume of `*` becomes T, and `x & *` becomes x. The assertion and the goto guard keep their
// `*`. x := schoose [a,b] becomes x := * with a->'x & (!a & b)->!'x: a forces 'x true, b without a
// forces it false, and otherwise 'x is free. In statement 8 the old constraint 'y = * turns into
// (!'y | 'y), and each schoose adds its pair of clauses. A schoose nested inside `&` (statement 9)
// is left alone.
TEST(OptimizeConditionVisitor, ExpandsAssumptionsAndSchooseAssignments) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *a = fixture.global("a");
  IST::Symbol *b = fixture.global("b");
  IST::Symbol *x = fixture.variable(main, "x");
  IST::Symbol *y = fixture.variable(main, "y");
  fixture.assume(main, P::nondet());
  fixture.assume(main, IST::makeAnd(P::var(x), P::nondet()));
  fixture.assume(main, IST::makeOr(P::var(a), P::var(b)));
  fixture.assertion(main, IST::makeAnd(P::var(x), P::nondet()));
  IST::ASTGoto *nondetGuard = fixture.jump(main, IST::makeOr(P::var(x), P::nondet()));
  IST::ASTGoto *plainGuard = fixture.jump(main, IST::makeAnd(P::var(a), P::var(b)));
  IST::ASTGoto *unguarded = fixture.jump(main);
  fixture.assign(main, x, IST::makeSchoose(P::var(a), P::var(b)));
  fixture.assignAll(
      main, {{x, IST::makeSchoose(P::var(a), P::var(b))}, {y, P::var(a)}, {a, IST::makeSchoose(P::var(b), P::var(x))}},
      IST::makeEq(P::var(y, true), P::nondet()));
  fixture.assign(main, y, IST::makeAnd(P::var(a), IST::makeSchoose(P::var(a), P::var(b))));
  fixture.ret(main);
  // Targets are set only after the return is appended, so statements.back() is the return at index
  // 10.
  for (IST::ASTGoto *jump : {nondetGuard, plainGuard, unguarded})
    P::targets(jump, {main->statements.back(), main->statements.back()});
  // Saved to show that the guard is the same object afterwards, not just equal text.
  const IST::ExprPtr nondetGuardBefore = nondetGuard->guard;

  Internal::OptimizeConditionVisitor(fixture.program.get()).optimize();
  EXPECT_EQ("0 ASSUME T -> 1\n"
            "1 ASSUME x -> 2\n"
            "2 ASSUME (a | b) -> 3\n"
            "3 ASSERT (x & *) -> 4\n"
            "4 GOTO (x | *) [10,10]\n"
            "5 GOTO (a & b) [10,10]\n"
            "6 GOTO [10,10]\n"
            "7 ASSIGN x:=* constrain (a->'x & (!a & b)->!'x) -> 8\n"
            "8 ASSIGN x:=*,y:=a,a:=* constrain ((!'y | 'y) & a->'x & (!a & b)->!'x & b->'a & (!b & x)->!'a) -> 9\n"
            "9 ASSIGN y:=(a & schoose [a,b]) -> 10\n"
            "10 RETURN\n",
            describe(*main));
  // A guard with a nondeterministic choice keeps both branches.
  EXPECT_EQ(nondetGuardBefore, nondetGuard->guard);
}

// One statement to add to main, the names of the globals expected in its splitVariables, and
// whether main's enforce is set to g = l first.
struct ConstraintCase {
  const char *name;
  // Appends one statement to main and returns it.
  std::function<IST::ASTBase *(ProgramFixture &, IST::ASTFunction *)> build;
  std::set<std::string> expected;
  bool mixedEnforce = false; // main's enforce is g = l
};

TEST(ConstraintVisitor, RecordsGlobalsTiedToLocals) {
  // Variables by name: globals g, g1, g2; locals l, l1, l2; formal p.
  struct Vars {
    IST::Symbol *g, *g1, *g2, *l, *l1, *l2, *p;
  };
  // Static so that the capture-free lambdas in the table can reach it; its fields are refilled in
  // each loop pass, because each fixture makes new symbols.
  static Vars v;
  // The table shows these rules. A global is recorded when a statement mixes it with a local, a
  // formal counting as a local. Statements over only globals or only locals record nothing, and so
  // do g := *, assert and return. Under the mixed enforce, every guarded statement and assignment
  // also records g, while the unguarded goto still records nothing.
  const std::vector<ConstraintCase> cases = {
      {"assume g & l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assume(m, IST::makeAnd(P::var(v.g), P::var(v.l))); },
       {"g"}},
      {"assume g1 | g2",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assume(m, IST::makeOr(P::var(v.g1), P::var(v.g2))); },
       {}},
      {"assume l", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assume(m, P::var(v.l)); }, {}},
      {"assume p & g",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assume(m, IST::makeAnd(P::var(v.p), P::var(v.g))); },
       {"g"}},
      {"guarded goto g = l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.jump(m, IST::makeEq(P::var(v.g), P::var(v.l))); },
       {"g"}},
      {"unguarded goto under a mixed enforce",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.jump(m); },
       {},
       true},
      {"assume g1 under enforce g = l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assume(m, P::var(v.g1)); },
       {"g", "g1"},
       true},
      {"guarded goto l under enforce g = l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.jump(m, P::var(v.l)); },
       {"g"},
       true},
      {"g1 := g2 under enforce g = l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.g1, P::var(v.g2)); },
       {"g"},
       true},
      {"g := l", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.g, P::var(v.l)); }, {"g"}},
      {"l := g", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.l, P::var(v.g)); }, {"g"}},
      {"g1 := g2", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.g1, P::var(v.g2)); }, {}},
      {"l1 := l2", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.l1, P::var(v.l2)); }, {}},
      {"g := *", [](ProgramFixture &f, IST::ASTFunction *m) { return f.assign(m, v.g, P::nondet()); }, {}},
      {"g1, l1 := l2, g2",
       [](ProgramFixture &f, IST::ASTFunction *m) {
         return f.assignAll(m, {{v.g1, P::var(v.l2)}, {v.l1, P::var(v.g2)}});
       },
       {"g1", "g2"}},
      {"g1, l1 := g2, l2",
       [](ProgramFixture &f, IST::ASTFunction *m) {
         return f.assignAll(m, {{v.g1, P::var(v.g2)}, {v.l1, P::var(v.l2)}});
       },
       {}},
      {"g := g constrain 'g = l",
       [](ProgramFixture &f, IST::ASTFunction *m) {
         return f.assignAll(m, {{v.g, P::var(v.g)}}, IST::makeEq(P::var(v.g, true), P::var(v.l)));
       },
       {"g"}},
      {"assert g & l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.assertion(m, IST::makeAnd(P::var(v.g), P::var(v.l))); },
       {}},
      {"return g & l",
       [](ProgramFixture &f, IST::ASTFunction *m) { return f.ret(m, {IST::makeAnd(P::var(v.g), P::var(v.l))}); },
       {}},
  };
  for (const ConstraintCase &test : cases) {
    SCOPED_TRACE(test.name);
    ProgramFixture fixture;
    IST::ASTFunction *main = fixture.function("main", 1);
    v.g = fixture.global("g");
    v.g1 = fixture.global("g1");
    v.g2 = fixture.global("g2");
    v.p = fixture.variable(main, "p", IST::FORMAL);
    v.l = fixture.variable(main, "l");
    v.l1 = fixture.variable(main, "l1");
    v.l2 = fixture.variable(main, "l2");
    if (test.mixedEnforce)
      main->enforce = IST::makeEq(P::var(v.g), P::var(v.l));
    IST::ASTBase *statement = test.build(fixture, main);
    // Added after the statement, so that apply must also set constraintInit on a function with no
    // statements.
    IST::ASTFunction *empty = fixture.function("empty");

    Internal::ConstraintVisitor().apply(*fixture.program);
    std::set<std::string> recorded;
    for (IST::Symbol *symbol : statement->splitVariables)
      recorded.insert(symbol->getName());
    EXPECT_EQ(test.expected, recorded);
    EXPECT_TRUE(main->constraintInit);
    EXPECT_TRUE(empty->constraintInit);
  }
}

// A call with a global and a local argument records nothing, while the assume after it records g.
// Applying twice leaves the same sets.
TEST(ConstraintVisitor, CallsRecordNothingAndASecondRunGivesTheSameSets) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *f = fixture.function("f", 2);
  IST::Symbol *g = fixture.global("g");
  IST::Symbol *l = fixture.variable(main, "l");
  fixture.variable(f, "a", IST::FORMAL);
  fixture.variable(f, "b", IST::FORMAL);
  IST::ASTBase *call = fixture.call(main, f, {P::var(g), P::var(l)});
  IST::ASTBase *assume = fixture.assume(main, IST::makeAnd(P::var(g), P::var(l)));
  fixture.ret(main);
  fixture.ret(f);
  Internal::ConstraintVisitor().apply(*fixture.program);
  Internal::ConstraintVisitor().apply(*fixture.program);
  EXPECT_TRUE(call->splitVariables.empty());
  EXPECT_EQ(std::set<IST::Symbol *>({g}), assume->splitVariables);
}

// Labels L, A and ERROR sit on the first two assignments. The empty label and an unknown one
// change nothing. ERROR puts ASSERT F at index 1 and renumbers the rest. The goto back and the
// thread start are moved onto the assertion, and the source statement and statementMap entry move
// from head to it.
TEST(MarkLabelVisitor, PutsAFailingAssertionBeforeTheLabelledStatement) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  NodeStatement *first = fixture.source({"L"});
  NodeStatement *loop = fixture.source({"A", "ERROR"});
  IST::ASTBase *start = fixture.assign(main, x, P::t(), first);
  IST::ASTBase *head = fixture.assign(main, x, P::f(), loop);
  IST::ASTGoto *back = fixture.jump(main);
  IST::ASTThreadStart *thread = fixture.threadStart(main, nullptr, head);
  fixture.ret(main);
  P::targets(back, {head, thread});
  (void)start;

  Internal::MarkLabelVisitor marker(*fixture.program);
  marker.markLabel("");
  marker.markLabel("NOWHERE");
  EXPECT_EQ(5u, main->statements.size());
  marker.markLabel("ERROR");
  EXPECT_EQ("0 ASSIGN x:=T -> 1\n"
            "1 ASSERT F -> 2\n"
            "2 ASSIGN x:=F -> 3\n"
            "3 GOTO [1,4]\n"
            "4 START @1 -> 5\n"
            "5 RETURN\n",
            describe(*main));
  EXPECT_EQ(loop, main->statements[1]->getStmt());
  EXPECT_EQ(nullptr, head->getStmt());
  EXPECT_EQ(main->statements[1], main->statementMap.at(loop));

  // A label on the first statement puts the assertion first.
  marker.markLabel("L");
  // 35 characters are exactly the first two lines: 16 for "0 ASSERT F -> 1\n" and 19 for the
  // assignment line.
  EXPECT_EQ("0 ASSERT F -> 1\n1 ASSIGN x:=T -> 2\n", describe(*main).substr(0, 35));
  EXPECT_EQ(0, main->statements[0]->number);
  // Seven statements now, numbered 0 to 6.
  EXPECT_EQ(6, main->statements.back()->number);
}

} // namespace
} // namespace TransformTest

#include "transform/CollectNondetVisitor.h"

namespace TransformTest {
namespace {

// The result is a copy in which every `*` is a fresh node, not `first`. Folding during the copy
// turns `* & *` into a single `*`, yet all three fresh nodes are listed, the dropped one included.
// An expression without `*` comes back with an empty list.
TEST(CollectNondetVisitor, CopiesWithFreshNondeterministicNodes) {
  ProgramFixture fixture;
  IST::Symbol *x = fixture.global("x");
  const IST::ExprPtr first = P::nondet();
  // Built without folding: a conjunction of two nondeterministic leaves.
  const IST::ExprPtr both = std::make_shared<IST::ExprAnd>(IST::ExprList{P::nondet(), first});
  const IST::ExprPtr source = IST::makeOr(IST::makeAnd(first, P::var(x)), both);
  Internal::CollectNondetVisitor collector(nullptr);

  Internal::CollectNondetVisitor::Collection collection = collector.collect(source);
  EXPECT_EQ("((* & x) | *)", print(collection.expression));
  ASSERT_EQ(3u, collection.nondets.size()); // the dropped second `*` of the last conjunction too
  for (const IST::ExprPtr &node : collection.nondets)
    EXPECT_NE(first, node);
  EXPECT_NE(collection.nondets[0], collection.nondets[1]);

  Internal::CollectNondetVisitor::Collection plain = collector.collect(P::var(x));
  EXPECT_TRUE(plain.nondets.empty());
  EXPECT_EQ("x", print(plain.expression));
}

} // namespace
} // namespace TransformTest
