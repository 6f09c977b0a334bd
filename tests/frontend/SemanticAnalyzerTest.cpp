/*
 * Runs whole programs through checkText and checks the runtime_error message of each semantic
 * rule, then reads the statement graph left in main to pin down how statements are linked. After
 * analysis each statement has a number within its list, a parent and a next successor. Goto
 * targets, callees and start_thread inner calls are resolved to nodes. top reads main's top-level
 * list from the ParseProgram singleton, so it is only meaningful after the checkText of the same
 * test.
 */
#include "ParseHelper.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A program paired with the single error line checkText is expected to return.
struct CheckCase {
  const char *program;
  const char *errors;
};

// Each row trips one rule. A missing main or unknown callee reports just the name, and call sites
// must match the callee's return and parameter counts, also under start_thread. Labels are looked
// up only in the goto's own function. "_" is limited to call targets and barred from dead. Primed
// variables are rejected in assignments, conditions, returns, arguments and print.
TEST(SemanticAnalyzerTest, Errors) {
  const CheckCase cases[] = {
      {"void Main() begin end", "runtime_error: main\n"},
      {"void main() begin g(); end", "runtime_error: g\n"},
      {"bool f() begin return 1; end void main() begin f(); end",
       "runtime_error: number of variables doesn't correspond to number of return values!\n"},
      {"void f() begin end void main() begin decl x; x := f(); end",
       "runtime_error: number of variables doesn't correspond to number of return values!\n"},
      {"bool f() begin return 1; end void main() begin decl x; x := f(x); end",
       "runtime_error: number of arguments of call doesn't correspond to number function arguments!\n"},
      {"void f(a) begin end void main() begin f(); end",
       "runtime_error: number of arguments of call doesn't correspond to number function arguments!\n"},
      {"void f() begin L: skip; end void main() begin goto L; end", "runtime_error: could not find label <L>!\n"},
      {"void main() begin start_thread goto M; end", "runtime_error: could not find label <M>!\n"},
      {"bool f() begin return 1; end void main() begin start_thread f(); end",
       "runtime_error: number of variables doesn't correspond to number of return values!\n"},
      {"void f(a) begin end void main() begin start_thread f(); end",
       "runtime_error: number of arguments of call doesn't correspond to number function arguments!\n"},
      {"void main() begin start_thread g(); end", "runtime_error: g\n"},
      {"void main() begin decl x; _ := x; end", "runtime_error: assignment to \"_\" only allowed in call statement!\n"},
      {"void main() begin decl x; x, _ := x, x; end",
       "runtime_error: assignment to \"_\" only allowed in call statement!\n"},
      {"void main() begin decl x; dead x, _; end", "runtime_error: '_' not allowed in dead statement!\n"},
      {"void main() begin decl x, y; x := 'y; end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"void main() begin decl x; assert !(x & 'x); end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"void main() begin decl x; if 'x then skip; fi end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"void main() begin decl x; while x ? 'x : x do skip; od end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"bool f() begin decl x; return 'x; end void main() begin end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"void f(a) begin end void main() begin decl x; f(schoose ['x, x]); end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      {"void main() begin decl x; print(x, 'x); end",
       "runtime_error: primed variables only allowed in constrain expression!\n"},
      // The first failure in name order, then source order, is reported.
      {"void main() begin goto Q; end void a() begin dead _; end",
       "runtime_error: '_' not allowed in dead statement!\n"},
      {"void main() begin decl x; if x then goto Q; else g(); fi end", "runtime_error: could not find label <Q>!\n"},
      {"void main() begin decl x; if 'x then g(); fi end", "runtime_error: g\n"},
      {"void main() begin decl x; while 'x do goto Q; od end", "runtime_error: could not find label <Q>!\n"},
      {"bool f() begin return 1; end void main() begin f('y); end", "runtime_error: couldn't find symbol <y>\n"},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(c.errors, checkText(c.program));
  }
}

// Primes are accepted in constrain, enforce and abortif, and "_" may take a call's return value.
TEST(SemanticAnalyzerTest, Accepted) {
  const char *programs[] = {
      "bool f() begin return 1; end void main() begin decl x; x := f(); _ := f(); end",
      "void main() begin decl x, y; x := y constrain 'x = y; end",
      "void main() begin decl x; enforce 'x; abortif 'x; skip; end",
      "decl g; void main() begin decl x; x := g; end",
  };
  for (const char *program : programs) {
    SCOPED_TRACE(program);
    EXPECT_EQ("", checkText(program));
  }
}

// at() throws std::out_of_range for a missing position, which gtest reports as a test failure.
const NodeStatement *top(size_t position) {
  return ParseProgram::instance().findFunction("main")->statements.at(position).get();
}

// main holds six top-level statements, from the labelled assignment through end_thread, so
// positions 0 to 5 are checked.
TEST(SemanticAnalyzerTest, LinksOfASequenceAndGotos) {
  ASSERT_EQ(
      "", checkText("void f() begin end\n"
                    "void main() begin decl x; L: x := 1; f(); goto L, M; M: skip; start_thread f(); end_thread; end"));
  const NodeFunction *main = ParseProgram::instance().findFunction("main");
  // Top-level statements are numbered by position and have the function as parent.
  for (size_t k = 0; k < main->statements.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(static_cast<int32_t>(k), top(k)->number);
    EXPECT_EQ(main, top(k)->parent);
  }
  EXPECT_EQ(top(1), top(0)->next);
  EXPECT_EQ(top(2), top(1)->next);
  // A goto's successor is the statement after it, like any other's.
  EXPECT_EQ(top(3), top(2)->next);
  auto *gotoNode = dynamic_cast<const NodeGoto *>(top(2));
  ASSERT_NE(nullptr, gotoNode);
  // Targets keep the order written in the goto: L resolves to the assignment at 0 and M to the
  // skip at 3.
  EXPECT_EQ(top(0), gotoNode->targets[0].statement);
  EXPECT_EQ(top(3), gotoNode->targets[1].statement);
  auto *call = dynamic_cast<const NodeCall *>(top(1));
  EXPECT_EQ(ParseProgram::instance().findFunction("f"), call->callee);
  auto *start = dynamic_cast<const NodeStartThread *>(top(4));
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(ParseProgram::instance().findFunction("f"), start->callNode->callee);
  // The inner call gets the start's successor and no parent.
  EXPECT_EQ(top(5), start->next);
  EXPECT_EQ(top(5), start->callNode->next);
  EXPECT_EQ(nullptr, start->callNode->parent);
  // The last statement of the function has no successor.
  EXPECT_EQ(nullptr, top(5)->next);
}

TEST(SemanticAnalyzerTest, LinksOfIfAndWhile) {
  // The trailing comments number the top-level statements. Branch and loop bodies form their own
  // lists whose numbering starts again at 0, as thenAssign shows.
  ASSERT_EQ("", checkText("void main() begin decl c;\n"
                          "if c then c := 0; return; fi\n"          // 0
                          "c := 1;\n"                               // 1
                          "while c do c := 0; c := 1; od\n"         // 2
                          "skip;\n"                                 // 3
                          "if c then skip; else return; skip; fi\n" // 4
                          "end"));
  auto *firstIf = dynamic_cast<const NodeIf *>(top(0));
  ASSERT_NE(nullptr, firstIf);
  const NodeStatement *thenAssign = firstIf->thenStatements[0].get();
  const NodeStatement *thenReturn = firstIf->thenStatements[1].get();
  // The last statement of a branch leads after the if, even a return.
  EXPECT_EQ(top(1), top(0)->next);
  EXPECT_EQ(top(1), thenReturn->next);
  EXPECT_EQ(thenReturn, thenAssign->next);
  EXPECT_EQ(firstIf, thenAssign->parent);
  EXPECT_EQ(0, thenAssign->number);

  auto *loop = dynamic_cast<const NodeWhile *>(top(2));
  ASSERT_NE(nullptr, loop);
  EXPECT_EQ(loop->body[1].get(), loop->body[0]->next);
  // The last statement of a loop body leads back to the loop, the statement before the loop leads
  // into it, and the loop's own next is the statement after it.
  EXPECT_EQ(loop, loop->body[1]->next);
  EXPECT_EQ(loop, loop->body[1]->parent);
  EXPECT_EQ(top(3), loop->next);
  EXPECT_EQ(loop, top(1)->next);

  auto *secondIf = dynamic_cast<const NodeIf *>(top(4));
  ASSERT_NE(nullptr, secondIf);
  // A return that is not last in its branch keeps no successor; function ends keep none.
  EXPECT_EQ(nullptr, secondIf->elseStatements[0]->next);
  EXPECT_EQ(nullptr, secondIf->elseStatements[1]->next);
  EXPECT_EQ(nullptr, secondIf->thenStatements[0]->next);
  // An if that ends the function has no successor, and neither does the last statement of either
  // branch.
  EXPECT_EQ(nullptr, secondIf->next);
  EXPECT_EQ(top(4), top(3)->next);
}

TEST(SemanticAnalyzerTest, ReturnInsideABranchLeadsToTheStatementAfterTheIf) {
  // The ';' after fi adds no statement, so top(1) is the assignment to b, and both the return and
  // the if lead to it.
  ASSERT_EQ("", checkText("void main() begin decl c, a, b; if c then a := 1; return; fi; b := 1; end"));
  auto *ifNode = dynamic_cast<const NodeIf *>(top(0));
  ASSERT_NE(nullptr, ifNode);
  EXPECT_EQ(top(1), ifNode->thenStatements[1]->next);
  EXPECT_EQ(top(1), ifNode->next);
}

} // namespace
