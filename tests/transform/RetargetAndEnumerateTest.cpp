/*
 * Tests two passes on hand-built functions. RetargetStmtVisitor is driven over the statements with
 * a replacement map, and its effect on successor links, goto target lists and thread start targets
 * is checked. EnumerateStatements reorders a function's statement list; the order helper maps the
 * new list back to original positions and checks that each statement's number equals its new
 * index. The remaining tests cover a loop, unreachable code, a 50001-statement chain and the text
 * dump of one order node.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ProgramFixture.h"
#include "ir/RetargetStmtVisitor.h"
#include "transform/EnumerateStatements.h"

namespace TransformTest {
namespace {

// Links after building: a->b, b->jump, x->start, start->last, then x->a from setNext. The map
// a->x, x->a is applied once per reference, so a target a becomes x and not a again.
TEST(RetargetStmtVisitor, RedirectsEveryReferenceOnce) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTBase *a = fixture.skip(main);
  IST::ASTBase *b = fixture.skip(main);
  IST::ASTGoto *jump = fixture.jump(main);
  ProgramFixture::targets(jump, {a, b, a});
  IST::ASTBase *x = fixture.skip(main);
  IST::ASTThreadStart *start = fixture.threadStart(main, nullptr, a);
  IST::ASTBase *last = fixture.ret(main);
  x->setNext(a);

  // a -> x chains on to x -> a, which must not be followed.
  Internal::RetargetStmtVisitor retarget({{a, x}, {x, a}, {last, last}});
  // Each statement is visited exactly once; the duplicate a in the jump's list is still rewritten
  // at both places.
  for (IST::ASTBase *statement : main->statements)
    statement->accept(retarget);

  EXPECT_EQ(std::vector<IST::ASTBase *>({x, b, x}), jump->targets);
  EXPECT_EQ(b, a->getNext());
  EXPECT_EQ(x, x->getNext());
  EXPECT_EQ(x, start->target);
  EXPECT_EQ(last, start->getNext()); // mapped to itself
}

// An empty map must leave the description unchanged. With b->a, start's successor b becomes a
// while its null target stays null.
TEST(RetargetStmtVisitor, EmptyMapAndThreadStartWithoutTarget) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTBase *a = fixture.skip(main);
  IST::ASTThreadStart *start = fixture.threadStart(main, main, nullptr);
  IST::ASTBase *b = fixture.skip(main);
  IST::ASTBase *last = fixture.ret(main);
  const std::string before = describe(*main);

  Internal::RetargetStmtVisitor unchanged(Internal::RetargetStmtVisitor::ReplacementMap{});
  for (IST::ASTBase *statement : main->statements)
    statement->accept(unchanged);
  EXPECT_EQ(before, describe(*main));

  Internal::RetargetStmtVisitor retarget(Internal::RetargetStmtVisitor::ReplacementMap{{b, a}});
  start->accept(retarget);
  last->accept(retarget);
  EXPECT_EQ(a, start->getNext());
  EXPECT_EQ(nullptr, start->target);
}

// Statement order after renumbering, as positions in the original list.
static std::vector<size_t> order(const IST::ASTFunction &function, const std::vector<IST::ASTBase *> &original) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < function.statements.size(); ++i) {
    IST::ASTBase *statement = function.statements[i];
    // The numbering must match the new list position, not the original one.
    EXPECT_EQ(static_cast<int>(i), statement->number);
    for (size_t j = 0; j < original.size(); ++j)
      if (original[j] == statement)
        positions.push_back(j);
  }
  return positions;
}

TEST(EnumerateStatements, StraightLineAndEmptyFunctionsKeepTheirOrder) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *empty = fixture.function("empty");
  IST::Symbol *x = fixture.variable(main, "x");
  fixture.assign(main, x, ProgramFixture::t());
  fixture.skip(main);
  fixture.assertion(main, ProgramFixture::var(x));
  fixture.ret(main);
  const std::vector<IST::ASTBase *> original = main->statements;

  // Runs over the whole program, so the function with no statements is visited too and must stay
  // empty.
  Internal::EnumerateStatements().enumerate(*fixture.program);
  EXPECT_EQ(std::vector<size_t>({0, 1, 2, 3}), order(*main, original));
  EXPECT_TRUE(empty->statements.empty());
}

// Original positions: 0 x:=T, 1 enter, 2 body skip, 3 y:=x, 4 test, 5 out skip, 6 return.
TEST(EnumerateStatements, LoopTestAtTheBottomComesBeforeTheBody) {
  // x := T; goto TEST; BODY: skip; y := x; TEST: goto x ? BODY : OUT; OUT: skip; return
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  IST::Symbol *y = fixture.variable(main, "y");
  fixture.assign(main, x, ProgramFixture::t());
  IST::ASTGoto *enter = fixture.jump(main);
  IST::ASTBase *body = fixture.skip(main);
  fixture.assign(main, y, ProgramFixture::var(x));
  IST::ASTGoto *test = fixture.jump(main, ProgramFixture::var(x));
  IST::ASTBase *out = fixture.skip(main);
  fixture.ret(main);
  ProgramFixture::targets(enter, {test});
  ProgramFixture::targets(test, {body, out});
  const std::vector<IST::ASTBase *> original = main->statements;

  // The expected order puts the test (4) right after the entry jump, then the pairs at equal
  // depth.
  Internal::EnumerateStatements().enumerateFunction(*main);
  // Equal depths (body skip and exit skip; assignment and return) keep list order.
  EXPECT_EQ(std::vector<size_t>({0, 1, 4, 2, 5, 3, 6}), order(*main, original));
  // Nothing is rewired.
  EXPECT_EQ(test, enter->targets[0]);
  // Only the list order and numbers change; successor links and targets are left as built.
  EXPECT_EQ(original[3], body->getNext());
}

// The jump reaches back to head, so head lies on a cycle. It still stays first, and the
// unreachable skip keeps its place between the jump and the return.
TEST(EnumerateStatements, FirstStatementStaysFirstAndUnreachableCodeIsPlacedByDepth) {
  // L: skip; goto L, M; dead: skip (unreachable) ; M: return
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTBase *head = fixture.skip(main);
  IST::ASTGoto *jump = fixture.jump(main);
  IST::ASTBase *unreachable = fixture.skip(main);
  IST::ASTBase *out = fixture.ret(main);
  ProgramFixture::targets(jump, {head, out});
  (void)unreachable;
  const std::vector<IST::ASTBase *> original = main->statements;

  Internal::EnumerateStatements().enumerateFunction(*main);
  // depths: head max, jump 2, unreachable 2 (-> return), return 1.
  EXPECT_EQ(std::vector<size_t>({0, 1, 2, 3}), order(*main, original));
}

// A chain of 50000 skips and a return. It must keep its order, and ASSERT_EQ stops at the first
// mismatch instead of reporting thousands of failures.
TEST(EnumerateStatements, LongChainsNeedNoDeepRecursion) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  const size_t length = 50000;
  for (size_t i = 0; i < length; ++i)
    fixture.skip(main);
  fixture.ret(main);
  std::vector<IST::ASTBase *> original = main->statements;
  Internal::EnumerateStatements().enumerateFunction(*main);
  ASSERT_EQ(length + 1, main->statements.size());
  for (size_t i = 0; i <= length; ++i)
    ASSERT_EQ(original[i], main->statements[i]);
}

// The node's fields are set by hand. The dump embeds the statement's own print output and shows
// the bool visited as 1.
TEST(EnumerateStatementsDump, NodeDump) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTBase *end = fixture.ret(main);
  Internal::EnumerateStatements::OrderStatementNode node;
  node.stmt = end;
  node.visited = true;
  node.depth = 3;
  std::ostringstream dump, own;
  node.dump(dump);
  end->print(own);
  EXPECT_EQ("[OrderStatementNode]\nstmt=" + own.str() + " visited=1, depth=3\n", dump.str());
}

} // namespace
} // namespace TransformTest
