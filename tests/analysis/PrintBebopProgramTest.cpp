// Bebop text of hand-built internal programs.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "analysis/NamedProgram.h"
#include "analysis/PrintBebopProgram.h"

namespace {

using namespace WriterTest;

// Prints the whole program with PrintBebopProgram into a string so tests can compare the exact
// text.
std::string bebop(IST &program) {
  std::ostringstream text;
  Internal::PrintBebopProgram printer;
  printer.print(program, text);
  return text.str();
}

// Globals are declared first, then each function with its locals and numbered statements, and
// every function ends with a blank line.
TEST(PrintBebopProgramTest, DeclarationsStatementsAndEnd) {
  NamedProgram p;
  p.built.global("g");
  // NamedProgram sets enforce to true, and the output has no enforce line for it.
  IST::ASTFunction *main = p.function("main");
  IST::Symbol *x = HB::local(main, "x");
  HB::assign(main, {{x, IST::constTrue()}});
  HB::ret(main);
  EXPECT_EQ(bebop(p.program()), "decl g;\n"
                                "void main() begin\n"
                                "decl x;\n"
                                "l0: \tx := T;\n"
                                "l1: \treturn ;\n"
                                "end\n"
                                "\n");
}

// Two return values give the header bool<2>; formals appear only in the header, and with no other
// locals no decl line is printed.
TEST(PrintBebopProgramTest, HeaderFormalsEnforceAndNoDeclarations) {
  NamedProgram p;
  IST::ASTFunction *f = p.function("f", 2, 2);
  IST::Symbol *a = HB::local(f, "a", IST::FORMAL);
  IST::Symbol *b = HB::local(f, "b", IST::FORMAL);
  // The enforce expression prints inside the enforce statement's own parentheses, so the or shows
  // doubled ones.
  f->enforce = std::make_shared<IST::ExprOr>(IST::ExprList{HB::var(a), HB::var(b)});
  HB::ret(f, {HB::var(a), HB::var(b)});
  EXPECT_EQ(bebop(p.program()), "bool<2> f(a,b) begin\n"
                                "enforce ((a | b));\n"
                                "l0: \treturn a, b;\n"
                                "end\n"
                                "\n");
}

// One statement of each kind, numbered 0 to 16 in the trailing comments; the printed labels use
// these positions.
TEST(PrintBebopProgramTest, StatementTexts) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::ASTFunction *f = p.function("f", 1, 1);
  IST::ASTFunction *worker = p.function("worker");
  IST::Symbol *a = HB::local(main, "a");
  IST::Symbol *b = HB::local(main, "b");
  IST::Symbol *c = HB::local(main, "c");
  IST::Symbol *x = HB::local(main, "x");
  IST::Symbol *y = HB::local(main, "y");
  auto var = [](IST::Symbol *s) { return HB::var(s); };
  auto eq = std::make_shared<IST::ExprEq>(var(a), var(b));
  // A parallel assignment prints its targets, then its values in order, then the constraint, where
  // the primed x prints as 'x.
  HB::assign(main, {{x, var(a)}, {y, std::make_shared<IST::ExprOr>(IST::ExprList{var(b), var(c)})}},
             std::make_shared<IST::ExprNeq>(HB::var(x, /*primed=*/true), var(y))); // 0
  HB::assertion(main, std::make_shared<IST::ExprNot>(eq));                         // 1
  HB::assume(main, std::make_shared<IST::ExprAnd>(IST::ExprList{eq, var(c)}));     // 2
  p.call(main, f, {std::make_shared<IST::ExprNondet>()}, {x});                     // 3
  // A null call target prints as an underscore.
  p.call(main, f, {IST::constFalse()}, {nullptr});                                 // 4
  HB::dead(main, {a, b});                                                          // 5
  IST::ASTGoto *guarded = HB::jump(main, var(c));                                  // 6
  IST::ASTGoto *plain = HB::jump(main);                                            // 7
  HB::start(main, worker, nullptr);                                                // 8
  IST::ASTThreadStart *startAt = HB::start(main, nullptr, nullptr);                // 9
  HB::atomicBegin(main);                                                           // 10
  HB::atomicEnd(main);                                                             // 11
  IST::ASTSkip *jumpingSkip = HB::skip(main);                                      // 12
  // The source label is printed after the number label, as in l13: SLIC_ERROR:.
  p.labelled(HB::skip(main), {"SLIC_ERROR"});                                      // 13
  IST::ASTSkip *selfLoop = HB::skip(main);                                         // 14
  HB::assume(main, std::make_shared<IST::ExprImplies>(
                       var(a), std::make_shared<IST::ExprSchoose>(var(b), IST::constTrue()))); // 15
  HB::end(main);                                                                               // 16
  // Jump targets are set after all statements exist, since they refer to later positions such as 9
  // and 16.
  guarded->targets = {main->statements[4], main->statements[9]};
  plain->targets = {main->statements[2], main->statements[5], main->statements[6]};
  startAt->target = main->statements[16];
  // A skip whose next is not the following statement prints an extra goto line after it; the
  // self-loop at 14 prints goto l14.
  jumpingSkip->next = main->statements[16];
  selfLoop->next = selfLoop;
  HB::ret(f, {IST::constTrue()});
  HB::ret(worker);

  std::istringstream lines(bebop(p.program()));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "void main() begin");
  std::getline(lines, line);
  EXPECT_EQ(line, "decl a, b, c, x, y;");
  // Only main's lines and f's header are checked; f was built with one formal count but no formal
  // symbol, so its header shows f().
  const char *expected[] = {
      "l0: \tx, y := a, (b | c) constrain ('x != y);",
      "l1: \tassert (!(a = b));",
      "l2: \tassume ((a = b & c));",
      "l3: \tx := f(*);",
      "l4: \t_ := f(F);",
      "l5: \tdead a, b;",
      "l6: \tif (c) then goto l4; else goto l9;fi",
      "l7: \tgoto l2, l5, l6;",
      "l8: \tstart_thread worker();",
      "l9: \tstart_thread goto l16;",
      "l10: \tatomic_begin;",
      "l11: \tatomic_end;",
      "l12: \tskip;",
      "\tgoto l16;",
      "l13: SLIC_ERROR:\tskip;",
      "l14: \tskip;",
      "\tgoto l14;",
      "l15: \tassume ((a => schoose [b,T]));",
      "l16: \tend_thread;",
      "end",
      "",
      "bool<1> f() begin",
  };
  for (const char *text : expected) {
    SCOPED_TRACE(text);
    // ASSERT stops the loop at the first missing line instead of comparing the rest against stale
    // text.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, text);
  }
}

// Names holding characters outside plain identifiers are printed inside braces, so a reader takes
// each as one identifier.
TEST(PrintBebopProgramTest, NamesReadBackAsOneIdentifier) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::Symbol *brace = HB::local(main, "{a|b}");
  // Its inner braces are dropped and the whole name wrapped once, giving {f_0_a|b}.
  IST::Symbol *composed = HB::local(main, "f_0_{a|b}");
  HB::assign(main, {{brace, HB::var(composed)}});
  // SSA versions print as their variables.
  HB::assign(main, {{brace->newVersion(2), HB::var(composed->newVersion(1))}});
  HB::ret(main);
  EXPECT_EQ(bebop(p.program()), "void main() begin\n"
                                "decl {a|b}, {f_0_a|b};\n"
                                "l0: \t{a|b} := {f_0_a|b};\n"
                                "l1: \t{a|b} := {f_0_a|b};\n"
                                "l2: \treturn ;\n"
                                "end\n"
                                "\n");
}

// Clashing names get the first free _n suffix: the second x skips x_1 because another local holds
// it and becomes x_2, and the local g, which hides the global, becomes g_1.
TEST(PrintBebopProgramTest, AddedVariablesNeverRepeatANameInScope) {
  NamedProgram p;
  p.built.global("g");
  IST::ASTFunction *main = p.function("main");
  IST::Symbol *x = HB::local(main, "x");
  IST::Symbol *secondX = HB::local(main, "x");
  IST::Symbol *g = HB::local(main, "g");
  IST::Symbol *x1 = HB::local(main, "x_1");
  HB::assign(main, {{x, HB::var(secondX)}, {g, HB::var(x1)}});
  HB::ret(main);
  EXPECT_EQ(bebop(p.program()), "decl g;\n"
                                "void main() begin\n"
                                "decl x, x_2, g_1, x_1;\n"
                                "l0: \tx, g_1 := x_2, x_1;\n"
                                "l1: \treturn ;\n"
                                "end\n"
                                "\n");
}

} // namespace
