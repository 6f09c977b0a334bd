/*
 * Tests the parse tree the front end builds: symbol-table dumps, flattening of and/or and the
 * grouping of operators, printed forms of expressions, statements and functions, clone and equals,
 * and function and variable registration. Most tests parse into the shared
 * ParseProgram::instance() through checkText or parseText, then read nodes back by function name
 * and statement index with assignedValue. Dumps pass through withoutAddresses so pointer values
 * compare as P. Every parse empties the shared instance, so the tests do not depend on running in
 * any order.
 */
#include "ParseHelper.h"

#include "frontend/FrontendExceptions.h"
#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace {

// Successor and variable addresses differ from run to run.
std::string withoutAddresses(const std::string &text) {
  // Any hex run after 0x becomes P, e.g. next=0x55d0c8 reads next=P; a printed null successor,
  // next=0, is left as it is.
  return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "P");
}

std::string symbolTable() {
  std::ostringstream out;
  ParseProgram::instance().print(out);
  return withoutAddresses(out.str());
}

// at throws when the statement or pair index is out of range, and a statement that is not an
// assignment throws logic_error; pair picks one target of a multiple assignment.
const NodeExpr &assignedValue(const std::string &function, size_t statement, size_t pair = 0) {
  const NodeFunction *node = ParseProgram::instance().findFunction(function);
  auto *assign = dynamic_cast<const NodeAssign *>(node->statements.at(statement).get());
  if (!assign)
    throw std::logic_error("not an assignment");
  return *assign->assignments.at(pair).value;
}

std::string printed(const Node &node) {
  std::ostringstream out;
  node.print(out);
  return out.str();
}

std::string dumped(const Node &node, const std::string &indent = "") {
  std::ostringstream out;
  node.dump(out, indent);
  return withoutAddresses(out.str());
}

TEST(ParseTreeTest, SymbolTableDump) {
  // One program that uses every statement kind plus ternary, implies, schoose and constrain, so a
  // single dump covers all the printers.
  ASSERT_EQ("", checkText("decl g;\n"
                          "bool f(p) begin decl q; L: return p & q & g; end\n"
                          "void main() begin decl x, y;\n"
                          "  x := f(x);\n"
                          "  while x do if !x then dead y; else goto E; fi od\n"
                          "  E: x := * constrain 'x = y;\n"
                          "  start_thread goto E;\n"
                          "  atomic_begin; atomic_end; end_thread;\n"
                          "  print(x, T);\n"
                          "  assume x ? y : 0; x := x => y; assert schoose [x, y] | x != y;\n"
                          "end\n"));
  // Functions appear in name order with globals last. Statements with a successor show next=P and
  // those ending a path show next=0. x := f(x) dumps as a call, assume x ? y : 0 as iff with const
  // false, and an assignment without constrain carries constant true.
  EXPECT_EQ("symbol table:\n"
            "[FUNCTION] (f)\n"
            "    [0,'{L, }'|return]\n"
            "    expr=\n"
            "        [and]\n"
            "        #0=\n"
            "            [var] (<p>, type=formal)\n"
            "        #1=\n"
            "            [var] (<q>, type=local)\n"
            "        #2=\n"
            "            [var] (<g>, type=global)\n"
            "labels:\n"
            "    L\n"
            "arguments:\n"
            "    <p>, type=formal\n"
            "variables:\n"
            "    <p>, type=formal\n"
            "    <q>, type=local\n"
            "[FUNCTION] (main)\n"
            "    [0,'{}'|call <f>,next=P]\n"
            "    (P)\n"
            "    [0|while]\n"
            "    expr=\n"
            "        [var] (<x>, type=local)\n"
            "    stmts=\n"
            "        [0,'{}'|if]\n"
            "        expr=\n"
            "            [not]\n"
            "            left=\n"
            "                [var] (<x>, type=local)\n"
            "        stmts=\n"
            "            [0,'{}'|dead,next=P] (<y>, type=local|)\n"
            "        elseStmts=\n"
            "            [0,'{}'|goto] (0|{})\n"
            "    [0,'{E, }'|assign,next=P]\n"
            "    (<x>, type=local) =\n"
            "        [nondet]\n"
            "    [constrain]\n"
            "        [eq]\n"
            "        left=\n"
            "            [var] (<x>, type=local)\n"
            "        right=\n"
            "            [var] (<y>, type=local)\n"
            "    [0,'{}'|start_thread  @ E ,next=P]\n"
            "    [0,'{}'|atomic_begin,next=P]\n"
            "    [0,'{}'|atomic_end,next=P]\n"
            "    [0,'{}'|end_thread,next=0]\n"
            "    [0,'{}'|print]\n"
            "    expr=\n"
            "        [var] (<x>, type=local)\n"
            "        [const] (true)\n"
            "    [0,'{}'|assume,next=P]\n"
            "    left=\n"
            "        [iff]\n"
            "        cond=\n"
            "            [var] (<x>, type=local)\n"
            "        left=\n"
            "            [var] (<y>, type=local)\n"
            "        right=\n"
            "            [const] (false)\n"
            "    [0,'{}'|assign,next=P]\n"
            "    (<x>, type=local) =\n"
            "        [implies]\n"
            "        left=\n"
            "            [var] (<x>, type=local)\n"
            "        right=\n"
            "            [var] (<y>, type=local)\n"
            "    [constrain]\n"
            "        [const] (true)\n"
            "    [0,'{}'|assert,next=0]\n"
            "    left=\n"
            "        [or]\n"
            "        #0=\n"
            "            [choose]\n"
            "            true=\n"
            "                [var] (<x>, type=local)\n"
            "            false=\n"
            "                [var] (<y>, type=local)\n"
            "        #1=\n"
            "            [neq]\n"
            "            left=\n"
            "                [var] (<x>, type=local)\n"
            "            right=\n"
            "                [var] (<y>, type=local)\n"
            "labels:\n"
            "    E\n"
            "arguments:\n"
            "variables:\n"
            "    <x>, type=local\n"
            "    <y>, type=local\n"
            "[FUNCTION] (globals)\n"
            "labels:\n"
            "arguments:\n"
            "variables:\n"
            "    <g>, type=global\n",
            symbolTable());
}

TEST(ParseTreeTest, FunctionsAreListedInNameOrder) {
  ASSERT_EQ("", checkText("void main() begin end void a() begin end void B() begin end"));
  // functions is iterated in key order, which compares bytes, so uppercase B comes before
  // lowercase a.
  std::string order;
  for (const auto &entry : ParseProgram::instance().functions)
    order += entry.first + " ";
  EXPECT_EQ("B a main ", order);
  std::string table = symbolTable();
  EXPECT_LT(table.find("(B)"), table.find("(a)"));
  // globals prints after main even though "globals" sorts before "main", so it is not part of the
  // name-ordered list.
  EXPECT_LT(table.find("(main)"), table.find("(globals)"));
}

TEST(ParseTreeTest, StatementDumpsBeforeTheCheck) {
  // Parse only, with no semantic check, so the tree is as the parser left it.
  ASSERT_EQ(0, parseText("void main() begin decl x; L1: L2: goto L1, M; M: x, _ := main(); end").result);
  const NodeFunction *main = ParseProgram::instance().findFunction("main");
  // Both goto targets print with {L1, L2, }, the goto statement's own labels. In the call dump
  // below, the x target masks to P and the ignored _ stays as _.
  EXPECT_EQ("  [0,'{L1, L2, }'|goto] (L1|{L1, L2, }, M|{L1, L2, })\n", dumped(*main->statements[0], "  "));
  EXPECT_EQ("[0,'{M, }'|call <main>,next=0]\n(P, _)\n", dumped(*main->statements[1]));
}

TEST(ParseTreeTest, FlatteningOfConjunctionsAndDisjunctions) {
  ASSERT_EQ("", checkText("void main() begin decl a, b, c, d, x;\n"
                          "x := a & b & c; x := (a & b) & (c & d); x := (a & b) | c; x := a | (b | c) | d;\n"
                          "x := a & (b | c) & d; end"));
  // Same-operator groups merge into one n-ary node whatever the parentheses (cases 1 and 3). A
  // different operator inside stays a single operand: case 4 has 3 operands, and case 2 keeps (a &
  // b) as one.
  struct Case {
    size_t statement;
    const char *print;
    size_t operands;
  } cases[] = {{0, "(a & b & c)", 3},
               {1, "(a & b & c & d)", 4},
               {2, "((a & b) | c)", 2},
               {3, "(a | b | c | d)", 4},
               {4, "(a & (b | c) & d)", 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.print);
    const NodeExpr &value = assignedValue("main", c.statement);
    EXPECT_EQ(c.print, printed(value));
    // Every case is expected to be an and or an or node, so any other type is a failure.
    if (auto *conjunction = dynamic_cast<const NodeExprAnd *>(&value))
      EXPECT_EQ(c.operands, conjunction->operands.size());
    else if (auto *disjunction = dynamic_cast<const NodeExprOr *>(&value))
      EXPECT_EQ(c.operands, disjunction->operands.size());
    else
      ADD_FAILURE() << "not n-ary";
  }
}

TEST(ParseTreeTest, ExpressionPrints) {
  ASSERT_EQ("", checkText("void main() begin decl a, b, c, x;\n"
                          "x := a ^ b; x := 1; x := !a => b = c; x := a ? b : c ? a : b; x := schoose [a, *];\n"
                          "x := a | b => c; x := a = b = c; x := ~(a != F);\n"
                          "x := a constrain 'x; end"));
  // ^ prints as !=, 1 as T and ~ as !. Parentheses appear only where needed: (a | b) => c keeps
  // them, !a => b = c needs none.
  const char *expected[] = {"a != b",       "T",         "!a => b = c", "a ? b : c ? a : b", "schoose [a,*]",
                            "(a | b) => c", "a = b = c", "!a != F"};
  for (size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(expected[k]);
    EXPECT_EQ(expected[k], printed(assignedValue("main", k)));
  }
  // The grouping shows in the tree, not in the print.
  auto *ternary = dynamic_cast<const NodeExprTernary *>(&assignedValue("main", 3));
  ASSERT_NE(nullptr, ternary);
  EXPECT_NE(nullptr, dynamic_cast<const NodeExprTernary *>(ternary->condition.get()));
  auto *equality = dynamic_cast<const NodeExprEq *>(&assignedValue("main", 6));
  ASSERT_NE(nullptr, equality);
  EXPECT_NE(nullptr, dynamic_cast<const NodeExprEq *>(equality->left.get()));
}

TEST(ParseTreeTest, StatementAndFunctionPrints) {
  ASSERT_EQ("", checkText("bool<2> f(p) begin decl q, a; enforce p | q; L1: L2: return p, q; end\n"
                          "void main() begin decl x, y; x, y := f(x); x := y constrain 'x; x := y;\n"
                          "if x then skip; else dead x, y; fi while x do goto W; od W: print(x); return; end"));
  // Function prints mix source text with node dumps. Return values, call arguments and print
  // arguments appear as [var] dumps, declarations are sorted (a before q), and x, y := f(x) prints
  // without its targets.
  EXPECT_EQ("bool<2> f(p)\nbegin\ndecl a, q;\n enforce ((p | q))L1: L2:\treturn ([var] (<p>, type=formal)\n"
            ", [var] (<q>, type=local)\n);\nend\n",
            printed(*ParseProgram::instance().findFunction("f")));
  EXPECT_EQ("void main()\nbegin\ndecl x, y;\n\tf([var] (<x>, type=local)\n);\n\tx := y constrain ('x);\n"
            "\tx := y;\n\tif(x) then\n\tskip;\nelse\n\tdead x, y;\nfi\n\twhile(x) do\n\tgoto W;\nod\n"
            "W:\tprint ([var] (<x>, type=local)\n);\n\treturn;\nend\n",
            printed(*ParseProgram::instance().findFunction("main")));
}

TEST(ParseTreeTest, CloneAndEquality) {
  ASSERT_EQ("", checkText("decl x; void main() begin decl a, b, y, z;\n"
                          "y := (x & !y) = z; y := (x & !y) = z; y := x constrain 'x;\n"
                          "y := a & b; y := b & a; y := *; y := *; y := x ? a : schoose [a, b]; y := a | b;\n"
                          "end void f() begin decl x; x := x; end"));
  const NodeExpr &first = assignedValue("main", 0);
  const NodeExpr &second = assignedValue("main", 1);
  // Two separately parsed but identical expressions are equal; equals on null is false.
  EXPECT_TRUE(first.equals(&second));
  EXPECT_FALSE(first.equals(nullptr));

  auto *assignPrimed =
      dynamic_cast<const NodeAssign *>(ParseProgram::instance().findFunction("main")->statements[2].get());
  const NodeExpr &plain = *assignPrimed->assignments[0].value;
  const NodeExpr &primed = *assignPrimed->constrain;
  // The global x and the primed 'x are not equal.
  EXPECT_FALSE(plain.equals(&primed));
  // Operand order matters, so a & b differs from b & a, while two separate * values compare equal.
  EXPECT_FALSE(assignedValue("main", 3).equals(&assignedValue("main", 4)));
  EXPECT_TRUE(assignedValue("main", 5).equals(&assignedValue("main", 6)));
  // a & b against a | b: same operands, different operator.
  EXPECT_FALSE(assignedValue("main", 3).equals(&assignedValue("main", 8)));
  // A local x and the global x print alike but differ.
  const NodeExpr &localX = assignedValue("f", 0);
  EXPECT_EQ(printed(localX), printed(plain));
  EXPECT_FALSE(localX.equals(&plain));

  // Indices 0 to 8 cover every assignment in main. Each clone equals its original in both
  // directions and dumps the same after masking.
  for (size_t k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    const NodeExpr &original = assignedValue("main", k);
    std::unique_ptr<NodeExpr> copy = original.clone();
    EXPECT_TRUE(copy->equals(&original));
    EXPECT_TRUE(original.equals(copy.get()));
    EXPECT_EQ(dumped(original), dumped(*copy));
  }
  // The copy shares no node with its original.
  std::unique_ptr<NodeExpr> copy = first.clone();
  auto *copiedEq = dynamic_cast<NodeExprEq *>(copy.get());
  auto *originalEq = dynamic_cast<const NodeExprEq *>(&first);
  ASSERT_NE(nullptr, copiedEq);
  EXPECT_NE(originalEq->left.get(), copiedEq->left.get());
  copiedEq->right = std::make_unique<NodeExprConst>(true);
  EXPECT_FALSE(copy->equals(&first));
  EXPECT_TRUE(first.equals(&second));
}

TEST(ParseTreeTest, FunctionRegistration) {
  ParseProgram program;
  // addFunction returns the stored function and makes it current until endFunction switches back
  // to globals.
  NodeFunction *function = program.addFunction(std::make_unique<NodeFunction>(&program, "f", 1));
  EXPECT_EQ(function, program.current);
  function->addParameter(std::make_unique<ParseVariable>("p", ParseVariable::FORMAL));
  function->addVariable(std::make_unique<ParseVariable>("a", ParseVariable::LOCAL));
  // A local with a parameter's name throws. Parameters and locals share one list, so the count
  // stays 2 and a gets index 1.
  EXPECT_THROW(function->addVariable(std::make_unique<ParseVariable>("p", ParseVariable::LOCAL)),
               VariableAlreadyExistsException);
  EXPECT_EQ(2u, function->variables.size());
  EXPECT_EQ(1, function->lookupVariable("a")->index);
  // A function's lookup sees only its own variables, even after g joins globals; the program-level
  // lookupSymbol finds g.
  EXPECT_EQ(nullptr, function->lookupVariable("g"));
  program.globals.addVariable(std::make_unique<ParseVariable>("g", ParseVariable::GLOBAL));
  EXPECT_EQ(nullptr, function->lookupVariable("g"));
  EXPECT_EQ("g", program.lookupSymbol("g")->name);
  // The lookup methods throw on a miss, while findFunction returns null.
  EXPECT_THROW(program.lookupSymbol("h"), SymbolNotFoundException);
  EXPECT_THROW(program.lookupFunction("h"), FunctionNotFoundException);
  EXPECT_EQ(nullptr, program.findFunction("h"));
  EXPECT_THROW(function->lookupLabel("L"), NodeNotFoundException);
  try {
    program.lookupFunction("nothere");
  } catch (const FunctionNotFoundException &missing) {
    // The exception message is exactly the missing name.
    EXPECT_STREQ("nothere", missing.what());
  }
  // A second function named f throws and leaves only one function registered.
  EXPECT_THROW(program.addFunction(std::make_unique<NodeFunction>(&program, "f", 0)), std::runtime_error);
  EXPECT_EQ(1u, program.functions.size());
  program.endFunction();
  EXPECT_EQ(&program.globals, program.current);
  EXPECT_EQ(0, program.currentReturnCount());

  std::ostringstream declarations;
  function->printDeclarations(declarations);
  // Declarations print sorted by name with the parameter included, so a comes before p.
  EXPECT_EQ("decl a, p;\n", declarations.str());
  std::ostringstream none;
  // A function without variables prints no decl line at all.
  NodeFunction(&program, "e", 0).printDeclarations(none);
  EXPECT_EQ("", none.str());
}

} // namespace
