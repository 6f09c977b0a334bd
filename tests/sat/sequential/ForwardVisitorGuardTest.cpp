// Guards of branch successors: a condition repeated along a path leaves the
// guard as it is, so that many branches on one condition keep it small.
#include "SequentialProgramFixture.h"

#include "sat/FormulaFactory.h"
#include "sat/sequential/ForwardVisitor.h"

#include <gtest/gtest.h>

namespace {

TEST(ForwardVisitorGuardTest, RepeatedLiteralConditionKeepsTheGuard) {
  BuiltProgram program{"decl x, y;\nvoid main()\nbegin\n  skip;\nend\n"};
  Sat::Sequential::ForwardVisitor visitor{program.table(), /*noPruning=*/true};
  Sat::FormulaFactory &factory = program.factory();
  Sat::Formula_nodet *x = factory.newVariable();
  Sat::Formula_nodet *y = factory.newVariable();

  Sat::Formula_nodet *notX = visitor.strengthen(factory.getTrue(), factory.mkNot(x));
  // The same negated literal again (a new node for it): the guard stays.
  EXPECT_EQ(visitor.strengthen(notX, factory.mkNot(x)), notX);
  Sat::Formula_nodet *both = visitor.strengthen(notX, y);
  ASSERT_EQ(both->kind, Sat::Formula_nodet::AND);
  EXPECT_EQ(visitor.strengthen(both, y), both);
  // A different literal, or one that is not the last conjunct, strengthens.
  EXPECT_NE(visitor.strengthen(both, factory.mkNot(y)), both);
  EXPECT_NE(visitor.strengthen(both, factory.mkNot(x)), both);
  // Compound conditions are always conjoined.
  Sat::Formula_nodet *either = factory.mkOr(x, y);
  Sat::Formula_nodet *withEither = visitor.strengthen(both, either);
  EXPECT_NE(visitor.strengthen(withEither, either), withEither);
}

} // namespace
