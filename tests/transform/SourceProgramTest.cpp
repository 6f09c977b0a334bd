// The passes on programs written in the input language and built by the
// front end and the builder of the internal program.
#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "SourceFixture.h"
#include "transform/EnumerateStatements.h"
#include "transform/InlineFunctionVisitor.h"
#include "transform/MarkLabelVisitor.h"
#include "transform/OptimizeControlFlowVisitor2.h"

namespace TransformTest {
namespace {

// Used by two tests. It has a branch, a loop whose body assigns nondet, and an assertion carrying
// the label ERROR.
const char *const structuredProgram = "decl g;\n"
                                      "void main() begin\n"
                                      "  decl x;\n"
                                      "  x := 1;\n"
                                      "  if (x) then g := 0; else g := 1; fi\n"
                                      "  while (g) do g := *; od\n"
                                      "  ERROR: assert(!g);\n"
                                      "end\n";

// With label ERROR, the optimiser places "ASSERT F" at 6, directly before the labelled "ASSERT !g"
// at 7. Skips and unguarded gotos are gone, and constants print as T and F.
TEST(SourcePrograms, OptimizeStructuredCode) {
  SourceFixture source(structuredProgram);
  Internal::OptimizeControlFlowVisitor2(source.program.get()).optimize(/*rewriteReturns=*/true, "ERROR");
  EXPECT_EQ("0 ASSIGN x:=T -> 1\n"
            "1 GOTO x [2,3]\n"
            "2 ASSIGN g:=F -> 5\n"
            "3 ASSIGN g:=T -> 5\n"
            "4 ASSIGN g:=* -> 5\n"
            "5 GOTO g [4,6]\n"
            "6 ASSERT F -> 7\n"
            "7 ASSERT !g -> 8\n"
            "8 RETURN\n",
            describe(source.function("main")));
}

// Without optimisation, the skips and unguarded gotos from the builder remain. MarkLabel inserts
// "ASSERT F" (11) and renumbering orders the list.
TEST(SourcePrograms, LabelWithoutOptimisationThenRenumbering) {
  SourceFixture source(structuredProgram);
  Internal::MarkLabelVisitor(*source.program).markLabel("ERROR");
  Internal::EnumerateStatements().enumerate(*source.program);
  // The assertion stands before the labelled one; the loop test precedes its body.
  EXPECT_EQ("0 ASSIGN x:=T -> 1\n"
            "1 GOTO x [2,4]\n"
            "2 SKIP -> 3\n"
            "3 ASSIGN g:=F -> 5\n"
            "4 SKIP -> 6\n"
            "5 GOTO [7]\n"
            "6 ASSIGN g:=T -> 7\n"
            "7 SKIP -> 8\n"
            "8 GOTO [9]\n"
            "9 GOTO g [12,10]\n"
            "10 SKIP -> 11\n"
            "11 ASSERT F -> 13\n"
            "12 SKIP -> 14\n"
            "13 ASSERT !g -> 15\n"
            "14 ASSIGN g:=* -> 9\n"
            "15 RETURN\n",
            describe(source.function("main")));
}

// Each call site gets its own copies of the callee's symbols, prefixed f_0_ and f_1_. The argument
// g & 1 is shown as g.
TEST(SourcePrograms, InlineAssignsArgumentsToFreshFormals) {
  SourceFixture source("decl g;\n"
                       "bool f(a) begin decl t; t := a; return t; end\n"
                       "void main() begin decl r; r := f(g & 1); r := f(r); end\n");
  Internal::InlineFunctionVisitor inliner(*source.program);
  inliner.inlineAll();
  std::shared_ptr<IST> inlined = inliner.getProgram();
  // After inlining, only main is left in the program.
  ASSERT_EQ(1u, inlined->functions.size());
  IST::ASTFunction &main = *inlined->functions[0];
  // Per call: the formal is assigned the argument, the local starts as nondet (*), and the body
  // follows. The return becomes an assignment to r followed by a goto to a skip.
  EXPECT_EQ("0 ASSIGN f_0_a:=g -> 1\n"
            "1 ASSIGN f_0_t:=* -> 2\n"
            "2 ASSIGN f_0_t:=f_0_a -> 3\n"
            "3 ASSIGN r:=f_0_t -> 4\n"
            "4 GOTO [5]\n"
            "5 SKIP -> 6\n"
            "6 ASSIGN f_1_a:=r -> 7\n"
            "7 ASSIGN f_1_t:=* -> 8\n"
            "8 ASSIGN f_1_t:=f_1_a -> 9\n"
            "9 ASSIGN r:=f_1_t -> 10\n"
            "10 GOTO [11]\n"
            "11 SKIP -> 12\n"
            "12 RETURN\n",
            describe(main));

  // An empty label string; the optimisation removes each GOTO/SKIP pair that inlining left behind.
  Internal::OptimizeControlFlowVisitor2(inlined.get()).optimize(/*rewriteReturns=*/true, "");
  EXPECT_EQ("0 ASSIGN f_0_a:=g -> 1\n"
            "1 ASSIGN f_0_t:=* -> 2\n"
            "2 ASSIGN f_0_t:=f_0_a -> 3\n"
            "3 ASSIGN r:=f_0_t -> 4\n"
            "4 ASSIGN f_1_a:=r -> 5\n"
            "5 ASSIGN f_1_t:=* -> 6\n"
            "6 ASSIGN f_1_t:=f_1_a -> 7\n"
            "7 ASSIGN r:=f_1_t -> 8\n"
            "8 RETURN\n",
            describe(main));
}

TEST(SourcePrograms, ThreadTargetsSurviveOptimisation) {
  SourceFixture source("decl g;\n"
                       "void main() begin\n"
                       "  start_thread goto T;\n"
                       "  g := 1;\n"
                       "  goto E;\n"
                       "  T: skip;\n"
                       "  g := 0;\n"
                       "  end_thread;\n"
                       "  E: skip;\n"
                       "end\n");
  // The thread's entry T keeps its place as START's target @3. The "goto E" to the final skip
  // turns into the RETURN at 2.
  Internal::OptimizeControlFlowVisitor2(source.program.get()).optimize(/*rewriteReturns=*/true, "");
  EXPECT_EQ("0 START @3 -> 1\n"
            "1 ASSIGN g:=T -> 2\n"
            "2 RETURN\n"
            "3 ASSIGN g:=F -> 4\n"
            "4 THREAD_END\n",
            describe(source.function("main")));
}

} // namespace
} // namespace TransformTest
