/*
 * Parses source strings with checkText and checks either the error text it returns or, for
 * programs that pass, the functions, variables and statement nodes left in the ParseProgram
 * singleton. Failing cases come in three tables. The first holds grammar errors with a line number
 * and the offending token. The second holds failures inside reduction actions, whose message is
 * followed by the look-ahead on a new line. The third holds runtime_error messages from lookups
 * and duplicates. Structural tests read ParseProgram::instance() right after the checkText that
 * filled it, because the next parse refills the same instance.
 */
#include "ParseHelper.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// One table row pairing a program with the full error text expected from checkText, trailing
// newlines included.
struct ErrorCase {
  const char *program;
  const char *errors; // what the driver prints on standard error
};

// Runs every row in [begin, end) with EXPECT_EQ so a mismatch does not stop the remaining rows,
// and SCOPED_TRACE attaches the program text to any failure so the failing row can be identified.
void expectErrors(const ErrorCase *begin, const ErrorCase *end) {
  for (const ErrorCase *c = begin; c != end; ++c) {
    SCOPED_TRACE(c->program);
    EXPECT_EQ(c->errors, checkText(c->program));
  }
}

TEST(ParserTest, SyntaxErrors) {
  const ErrorCase cases[] = {
      {"decl x; void main() begin x := 1 end",
       "line 1: syntax error, unexpected end, expecting ';' before `end'\nerror during parse!\n"},
      {"", "line 1: syntax error, unexpected $end, expecting bool or void before `'\nerror during parse!\n"},
      {"decl x;\n\n", "line 3: syntax error, unexpected $end, expecting bool or void before `'\nerror during parse!\n"},
      {"void main begin end",
       "line 1: syntax error, unexpected begin, expecting '(' before `begin'\nerror during parse!\n"},
      {"bool<1 f() begin end",
       "line 1: syntax error, unexpected identifier, expecting '>' before `f'\nerror during parse!\n"},
      {"void main() begin decl x; x := ; end",
       "line 1: syntax error, unexpected ';' before `;'\nerror during parse!\n"},
      {"void main() begin decl x, a; x := !!a; end",
       "line 1: syntax error, unexpected '!' before `!'\nerror during parse!\n"},
      {"void main() begin decl x, a, b; x := a <> b; end",
       "line 1: syntax error, unexpected '<', expecting ';' before `<'\nerror during parse!\n"},
      {"void main() begin L: end", "line 1: syntax error, unexpected end before `end'\nerror during parse!\n"},
      {"void main() begin decl x; x := ''x; end",
       "line 1: syntax error, unexpected ''', expecting identifier before `''\nerror during parse!\n"},
      {"void main() begin skip;\nskip\nend",
       "line 3: syntax error, unexpected end, expecting ';' before `end'\nerror during parse!\n"},
  };
  expectErrors(std::begin(cases), std::end(cases));
}

// Failures raised inside reduction actions put the message first and the look-ahead token on its
// own line after " before", still ending with the parse error line.
TEST(ParserTest, ActionFailures) {
  const ErrorCase cases[] = {
      // Rule 57: target and value counts differ; the token part is on the next line.
      {"void main() begin decl x, y, a; x, y := a; end",
       "line 1: for assignment #variables (2) must be equal #expressions (1)!\n before `;'\nerror during parse!\n"},
      // Rule 65: an undeclared assignment target.
      {"void main() begin x := 1; end", "line 1: couldn't find symbol <x> before `:='\nerror during parse!\n"},
      {"void main() begin x := 1 end", "line 1: couldn't find symbol <x> before `:='\nerror during parse!\n"},
      // Rules 76 and 77: return arity.
      {"void main() begin return 0; end",
       "line 1: Number of return values must match function declaration!\n before `;'\nerror during parse!\n"},
      {"bool f() begin return; end void main() begin end",
       "line 1: Number of return values must match function declaration!\n before `;'\nerror during parse!\n"},
      {"bool<2> f() begin return 1; end void main() begin end",
       "line 1: Number of return values must match function declaration!\n before `;'\nerror during parse!\n"},
      // Rule 91: constants other than 0 and 1; the integer is reduced without look-ahead.
      {"void main() begin decl x; x := 2; end",
       "line 1: Boolean constants are 0 and 1\n before `2'\nerror during parse!\n"},
  };
  expectErrors(std::begin(cases), std::end(cases));
}

// These failures surface as a single runtime_error line with no line number and no parse-error
// trailer. Duplicates are checked for functions, globals, parameters against locals, and labels,
// including a label repeated inside a nested if.
TEST(ParserTest, RuntimeErrorsFromLookupsAndDuplicates) {
  const ErrorCase cases[] = {
      {"void main() begin decl x; x := y; end", "runtime_error: couldn't find symbol <y>\n"},
      {"void main() begin decl x; x := 'y; end", "runtime_error: couldn't find symbol <y>\n"},
      {"void main() begin end void main() begin skip; end", "runtime_error: function <main> already exists!\n"},
      {"decl x; decl x; void main() begin end", "runtime_error: variable <x> already defined!\n"},
      {"decl x, x; void main() begin end", "runtime_error: variable <x> already defined!\n"},
      {"void f(a, a) begin end void main() begin end", "runtime_error: variable <a> already defined!\n"},
      {"void f(a) begin decl a; end void main() begin end", "runtime_error: variable <a> already defined!\n"},
      {"void main() begin L: L: skip; end", "runtime_error: label <L> already defined!\n"},
      {"void main() begin decl c; L: skip; if c then L: skip; fi end", "runtime_error: label <L> already defined!\n"},
      {"void main() begin sync s; end", "runtime_error: sync unsupported\n"},
  };
  expectErrors(std::begin(cases), std::end(cases));
}

// Each program must produce no error text. The list exercises every operator, both choose forms,
// multi-target assignment from a bool<2> function, multiple labels, thread statements and bare
// empty statements.
TEST(ParserTest, AcceptedForms) {
  const char *programs[] = {
      "decl x; void main() begin decl x; x := 1; end",
      "void main() begin decl x; x := 01; x := T; x := F; end",
      "dfs bool f() begin return 0; end void main() begin decl x; x := f(); end",
      "bool<2> f() begin return 0, 1; end void main() begin decl x, y; x, y := f(); end",
      "void main() begin decl x, a, b; x := a ^ b; x := a | b => a; x := a = b = a; x := a ? b : a ? b : a; end",
      "void main() begin decl x; x := schoose [x, !x]; x := choose [x, *]; end",
      "void main() begin decl x; x := x constrain 'x = x; end",
      "void main() begin L1: L2: skip; goto L1, L2; end",
      "void main() begin decl c; if c then skip; elsif !c then skip; else skip; fi while c do od end",
      "void f() begin end void main() begin start_thread f(); start_thread goto L; L: end_thread; end",
      "void main() begin atomic_begin; atomic_end; print(T, F); assume T; assert T; end",
      "void main() begin decl x; enforce x; abortif !x; skip; end",
      "void main() begin ; ; end",
  };
  for (const char *program : programs) {
    SCOPED_TRACE(program);
    EXPECT_EQ("", checkText(program));
  }
}

TEST(ParserTest, RegistrationOrderOfDeclarations) {
  // Declares two global decl statements and, in f, a parameter and two local decl statements, so
  // the ordering rule can be read off both lists.
  ASSERT_EQ("", checkText("decl a; decl b, c; void f(p) begin decl x; decl y, z; end void main() begin end"));
  const ParseProgram &program = ParseProgram::instance();
  std::string globals;
  for (const ParseVariable *variable : program.globals.variables)
    globals += variable->name + std::to_string(variable->index) + " ";
  // Later decl statements are listed before earlier ones, names within one decl keep source order,
  // and index follows list position: b and c from the second decl get 0 and 1, and a gets 2.
  EXPECT_EQ("b0 c1 a2 ", globals);
  std::string locals;
  // Each entry is name, index, kind: "p02" is parameter p with index 0 and kind 2. The locals
  // continue the index at 1 in the same later-decl-first order.
  for (const ParseVariable *variable : program.findFunction("f")->variables)
    locals += variable->name + std::to_string(variable->index) + std::to_string(variable->kind) + " ";
  EXPECT_EQ("p02 y10 z20 x30 ", locals);
  EXPECT_EQ(ParseVariable::GLOBAL, program.globals.variables[0]->kind);
  // Globals are owned by program.globals, which their function field points to.
  EXPECT_EQ(&program.globals, program.globals.variables[0]->function);
}

TEST(ParserTest, FunctionsAreNumberedInSourceOrder) {
  // Function numbers follow source order, not name order, so b is 0 even though a sorts first. The
  // globals object also has number 0, and after a successful parse current is back at the globals.
  ASSERT_EQ("", checkText("void b() begin end bool<3> a() begin return 0, 0, 1; end void main() begin end"));
  const ParseProgram &program = ParseProgram::instance();
  EXPECT_EQ(0, program.findFunction("b")->number);
  EXPECT_EQ(1, program.findFunction("a")->number);
  EXPECT_EQ(2, program.findFunction("main")->number);
  EXPECT_EQ(3, program.findFunction("a")->returnCount);
  EXPECT_EQ(0, program.globals.number);
  EXPECT_EQ(&program.globals, program.current);
}

TEST(ParserTest, ImplicitSkipsAndEmptyStatements) {
  // The counts show which empty forms create a node: the body has four entries, the empty
  // then-branch and empty while body each hold one skip, and an empty function body holds one
  // statement.
  ASSERT_EQ("", checkText("void main() begin decl c; ; c := 1; ; if c then fi while c do od end"));
  const StatementList &body = ParseProgram::instance().findFunction("main")->statements;
  ASSERT_EQ(4u, body.size());
  EXPECT_NE(nullptr, dynamic_cast<NodeSkip *>(body[0].get()));
  EXPECT_NE(nullptr, dynamic_cast<NodeAssign *>(body[1].get()));
  auto *ifNode = dynamic_cast<NodeIf *>(body[2].get());
  ASSERT_NE(nullptr, ifNode);
  ASSERT_EQ(1u, ifNode->thenStatements.size());
  EXPECT_NE(nullptr, dynamic_cast<NodeSkip *>(ifNode->thenStatements[0].get()));
  EXPECT_TRUE(ifNode->elseStatements.empty());
  auto *whileNode = dynamic_cast<NodeWhile *>(body[3].get());
  ASSERT_NE(nullptr, whileNode);
  ASSERT_EQ(1u, whileNode->body.size());

  ASSERT_EQ("", checkText("void main() begin end"));
  ASSERT_EQ(1u, ParseProgram::instance().findFunction("main")->statements.size());
}

TEST(ParserTest, ElsifNestsAnIfInTheElseList) {
  // The elsif becomes a nested NodeIf that is the sole else statement of the outer if, and the
  // final else branch with its two skips belongs to that inner if.
  ASSERT_EQ("", checkText("void main() begin decl a, b; if a then skip; elsif b then skip; else skip; skip; fi end"));
  const StatementList &body = ParseProgram::instance().findFunction("main")->statements;
  auto *outer = dynamic_cast<NodeIf *>(body[0].get());
  ASSERT_NE(nullptr, outer);
  ASSERT_EQ(1u, outer->elseStatements.size());
  auto *inner = dynamic_cast<NodeIf *>(outer->elseStatements[0].get());
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(2u, inner->elseStatements.size());
}

TEST(ParserTest, StatementLinesAndLabels) {
  ASSERT_EQ("", checkText("void main()\nbegin\n decl x;\n x :=\n 1\n ;\n L1:\n L2: skip;\nend\n"));
  const NodeFunction *main = ParseProgram::instance().findFunction("main");
  ASSERT_EQ(2u, main->statements.size());
  // The assignment completes when its ';' is seen.
  EXPECT_EQ(6, main->statements[0]->line);
  EXPECT_EQ(8, main->statements[1]->line);
  // Consecutive labels all attach to the next statement in source order, and findLabel returns
  // that statement for either label.
  EXPECT_EQ((std::vector<std::string>{"L1", "L2"}), main->statements[1]->labels);
  EXPECT_EQ(main->statements[1].get(), main->findLabel("L1"));
  EXPECT_EQ(main, main->statements[0]->function);
}

TEST(ParserTest, CallAssignmentAndStartThreadShapes) {
  // The "_" target gives a return target with no variable, and named targets carry the
  // lookupVariable result with no value expression. start_thread of a call wraps a NodeCall whose
  // line is 0. start_thread of a goto wraps a NodeGoto whose target already resolves to the
  // labelled skip.
  ASSERT_EQ("",
            checkText("bool<2> f(a) begin return a, a; end\n"
                      "void g() begin end\n"
                      "void main() begin decl x; x, _ := f(x); start_thread g(); start_thread goto L; L: skip; end"));
  const NodeFunction *main = ParseProgram::instance().findFunction("main");
  auto *call = dynamic_cast<NodeCall *>(main->statements[0].get());
  ASSERT_NE(nullptr, call);
  EXPECT_EQ("f", call->name);
  ASSERT_EQ(2u, call->returnTargets.size());
  EXPECT_EQ(main->lookupVariable("x"), call->returnTargets[0].variable);
  EXPECT_EQ(nullptr, call->returnTargets[1].variable);
  EXPECT_EQ(nullptr, call->returnTargets[0].value);
  EXPECT_EQ(1u, call->arguments.size());
  auto *startCall = dynamic_cast<NodeStartThread *>(main->statements[1].get());
  ASSERT_NE(nullptr, startCall);
  ASSERT_NE(nullptr, startCall->callNode);
  EXPECT_EQ(nullptr, startCall->gotoNode);
  EXPECT_EQ(0, startCall->callNode->line);
  auto *startGoto = dynamic_cast<NodeStartThread *>(main->statements[2].get());
  ASSERT_NE(nullptr, startGoto);
  ASSERT_NE(nullptr, startGoto->gotoNode);
  EXPECT_EQ(main->statements[3].get(), startGoto->gotoNode->targets[0].statement);
}

TEST(ParserTest, DeepNestingExhaustsTheStackWithoutCrashing) {
  // 12000 opening parentheses go beyond the parser's stack, so parseText reports result 2 and a
  // "memory exhausted" message with no "error during parse!" trailer, and the process keeps
  // running.
  std::string program = "void main() begin decl x; x := ";
  program += std::string(12000, '(') + "x" + std::string(12000, ')') + "; end";
  ParseOutcome outcome = parseText(program);
  EXPECT_EQ(2, outcome.result);
  EXPECT_EQ("line 1: memory exhausted before `('\n", outcome.errors);

  // A nesting within the stack's limit parses.
  program = "void main() begin decl x; x := ";
  program += std::string(1000, '(') + "x" + std::string(1000, ')') + "; end";
  EXPECT_EQ(0, parseText(program).result);
}

TEST(ParserTest, ParsesAgainAfterAFailure) {
  EXPECT_NE("", checkText("void main() begin /* open"));
  EXPECT_NE("", checkText("void main() begin sync s; end"));
  ASSERT_EQ("", checkText("void main() begin skip; end"));
  EXPECT_EQ(1, ParseProgram::instance().findFunction("main")->statements[0]->line);
}

} // namespace
