/*
 * Tests the lowering of a parsed program into the internal program. Each test parses a source text
 * through TestSupport::buildProgram and then inspects the resulting functions, statements, symbols
 * and statistics. The fixture keeps the built program in a shared pointer and releases it before
 * the singleton parse program is reset, both before each build and at teardown. shape renders a
 * function's statement list as one compact line per statement, so the lowering of if, while, goto,
 * calls and thread starts can be compared as strings. Expression tests install an equality-based
 * checker for one scope through an RAII guard.
 */
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProblemStatistics.h"
#include "frontend/ParseProgram.h"
#include "ir/Block.h"
#include "ir/ExpressionChecker.h"
#include "ir/ProgramMetrics.h"
#include "support/ProgramText.h"

namespace {

typedef Internal::InternalSymbolTable IST;

// Stands in for the SAT layer's checker: equal expressions are equivalent.
class EqualExpressionChecker : public Internal::ExpressionChecker {
public:
  // Structural equality is the only equivalence this checker reports, so only structurally equal
  // operands, such as the two g in "g & g", count as equivalent.
  bool areEquivalent(const IST::ExprPtr &a, const IST::ExprPtr &b) const override { return a->equals(*b); }
};

// Installs a checker for one test.
struct InstalledChecker {
  // The checker is installed on construction, and nullptr is installed on destruction, so it is
  // cleared when the guard leaves scope, even if the test body throws.
  explicit InstalledChecker(const Internal::ExpressionChecker *checker) {
    Internal::ExpressionChecker::install(checker);
  }
  ~InstalledChecker() { Internal::ExpressionChecker::install(nullptr); }
};

// Parses, checks and builds one program text; the internal program is freed
// before the parse program is reset for the next text.
class BuilderTest : public ::testing::Test {
protected:
  // Order matters here: the internal program is released first and the shared parse program is
  // reset after it, matching build's own order.
  void TearDown() override {
    program.reset();
    ParseProgram::instance().reset();
  }

  // Any program from an earlier call is released first, so case loops can build several texts in
  // one test.
  IST &build(const std::string &source) {
    program.reset();
    program = TestSupport::buildProgram(source);
    return *program;
  }

  // Throws instead of returning null, so a missing function fails the test with its name rather
  // than dereferencing null.
  IST::ASTFunction &function(const std::string &name) {
    IST::ASTFunction *found = program->findFunction(name);
    if (!found)
      throw std::runtime_error("no function " + name);
    return *found;
  }

  // One line per statement: number, kind, guard, targets or successor, and
  // "gen" for a statement without parse statement.
  static std::string shape(const IST::ASTFunction &f) {
    std::ostringstream out;
    for (const IST::ASTBase *s : f.statements) {
      out << s->number << ":";
      switch (s->kind) {
      case IST::ASSERT:
        out << "assert";
        break;
      case IST::ASSIGN:
        out << "assign";
        break;
      case IST::ASSUME:
        out << "assume";
        break;
      case IST::CALL:
        out << "call";
        break;
      case IST::DEAD:
        out << "dead";
        break;
      case IST::GOTO:
        out << "goto";
        break;
      case IST::RETURN:
        out << "return";
        break;
      case IST::SKIP:
        out << "skip";
        break;
      case IST::THREAD_START:
        out << "start";
        break;
      case IST::THREAD_END:
        out << "end";
        break;
      case IST::ATOMIC_BEGIN:
        out << "abegin";
        break;
      case IST::ATOMIC_END:
        out << "aend";
        break;
      }
      // A goto prints its guard and its target list in place of a successor; a null target prints
      // "null".
      if (const IST::ASTGoto *jump = s->asGoto()) {
        if (jump->guard) {
          out << "(";
          jump->guard->print(out) << ")";
        }
        out << "{";
        const char *separator = "";
        for (const IST::ASTBase *target : jump->targets) {
          out << separator << (target ? std::to_string(target->number) : "null");
          separator = ",";
        }
        out << "}";
      } else if (s->getNext()) {
        out << ">" << s->getNext()->number;
      }
      // start_thread of a function prints " f=" and the function's name; start_thread goto prints
      // " @" and the target's number.
      if (const IST::ASTThreadStart *start = s->asThreadStart()) {
        if (start->function)
          out << " f=" << start->function->getName();
        if (start->target)
          out << " @" << start->target->number;
      }
      if (!s->getStmt())
        out << " gen";
      out << "\n";
    }
    return out.str();
  }

  std::shared_ptr<IST> program;
};

TEST_F(BuilderTest, LowersIfAndWhile) {
  struct Case {
    const char *name;
    const char *body;
    const char *expected;
  };
  // Worked example for "if with else": guarded goto 0 branches to generated then-entry skip 1 or
  // else-entry skip 4, the then branch ends at generated goto 3 to join skip 6, the else branch
  // falls through 5 into it, and void main ends with generated return 7. A while starts with an
  // unguarded jump to its test 3, whose first target re-enters the body at 1 and whose second
  // exits to 4.
  std::vector<Case> cases = {
      {"if with else", "if (c) then x := 1; else x := 0; fi",
       "0:goto(c){1,4}\n1:skip>2 gen\n2:assign>3\n3:goto{6} gen\n4:skip>5 gen\n5:assign>6\n6:skip>7 gen\n"
       "7:return gen\n"},
      {"if without else", "if (c) then x := 1; fi",
       "0:goto(c){1,4}\n1:skip>2 gen\n2:assign>3\n3:goto{5} gen\n4:skip>5 gen\n5:skip>6 gen\n6:return gen\n"},
      {"elsif", "if (c) then x := 1; elsif (x) then skip; fi",
       "0:goto(c){1,4}\n1:skip>2 gen\n2:assign>3\n3:goto{11} gen\n4:skip>5 gen\n"
       "5:goto(x){6,9}\n6:skip>7 gen\n7:skip>8\n8:goto{10} gen\n9:skip>10 gen\n10:skip>11 gen\n"
       "11:skip>12 gen\n12:return gen\n"},
      {"while", "while (c) do x := !x; od",
       "0:goto{3} gen\n1:skip>2 gen\n2:assign>3\n3:goto(c){1,4}\n4:skip>5 gen\n5:return gen\n"},
      {"while with empty body", "while (c) do od",
       "0:goto{3} gen\n1:skip>2 gen\n2:skip>3\n3:goto(c){1,4}\n4:skip>5 gen\n5:return gen\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case wraps its body in a main with global c and local x.
    build(std::string("decl c;\nvoid main() begin decl x;\n") + c.body + "\nend\n");
    EXPECT_EQ(shape(function("main")), c.expected);
  }
}

TEST_F(BuilderTest, ResolvesLabelsAndGotoTargets) {
  // "goto L2, L1" keeps its targets in source order as {10,1}. "L3: print(x); goto L3;" gives
  // 12:goto{12}: the print appends nothing, so L3 lands on the goto itself, which then jumps to
  // itself.
  build("decl c;\n"
        "void main() begin decl x;\n"
        "  goto L2, L1;\n"
        "  L1: if (c) then skip; fi\n"
        "  L2: while (x) do skip; od\n"
        "  L3: print(x);\n"
        "  goto L3;\n"
        "  L4: print(x);\n"
        "  goto L4;\n"
        "end\n");
  EXPECT_EQ(shape(function("main")),
            // L2 is the loop test, L1 the if's guarded goto; a label on a
            // print designates the next statement appended.
            "0:goto{10,1}\n"
            "1:goto(c){2,5}\n2:skip>3 gen\n3:skip>4\n4:goto{6} gen\n5:skip>6 gen\n6:skip>7 gen\n"
            "7:goto{10} gen\n8:skip>9 gen\n9:skip>10\n10:goto(x){8,11}\n11:skip>12 gen\n"
            "12:goto{12}\n13:goto{13}\n14:return gen\n");
}

// f returns a value, so its return at 1 has no successor; the goto skips that return and lands on
// generated skip 2.
TEST_F(BuilderTest, LabelledPrintAtEndOfValueFunction) {
  build("bool f() begin\n"
        "  goto L;\n"
        "  return 1;\n"
        "  L: print(1);\n"
        "end\n"
        "void main() begin decl x; x := f(); end\n");
  // The print's label designates a generated skip without successor.
  EXPECT_EQ(shape(function("f")), "0:goto{2}\n1:return\n2:skip gen\n");
}

TEST_F(BuilderTest, ThreadStartsAndCalls) {
  build("decl g;\n"
        "void worker() begin g := 1; end\n"
        "void helper(a) begin g := a; end\n"
        "void main() begin\n"
        "  start_thread worker();\n"
        "  ASYNC_1: helper(g);\n"
        "  ASYNC: helper(g);\n"
        "  XASYNC_2: helper(!g);\n"
        "  A: ASYNC_x: helper(g);\n"
        "  start_thread goto T;\n"
        "  T: end_thread;\n"
        "end\n"
        "void unused() begin start_thread worker(); end\n");
  // A call carrying any label that begins with "ASYNC_" becomes a thread start, even with a
  // non-numeric suffix or as the second label ("A: ASYNC_x:"). Calls labelled "ASYNC" or
  // "XASYNC_2" stay plain calls.
  EXPECT_EQ(shape(function("main")), "0:start>1 f=worker\n1:start>2 f=helper\n2:call>3\n3:call>4\n4:start>5 f=helper\n"
                                     "5:start>6 @6\n6:end>7\n7:return gen\n");
  // Only main, worker and helper are built, with main first; unused, which main neither calls nor
  // starts, is absent even though it starts a thread itself.
  ASSERT_EQ(program->functions.size(), 3u);
  EXPECT_EQ(program->functions[0]->getName(), "main");
  EXPECT_EQ(program->functions[1]->getName(), "worker");
  EXPECT_EQ(program->functions[2]->getName(), "helper");
  EXPECT_EQ(program->findFunction("unused"), nullptr);
  const IST::ASTFunction &helper = function("helper");
  // callSites holds only the plain calls at main's statements 2 and 3, not helper's thread starts,
  // so worker, reached only by a start, has none.
  ASSERT_EQ(helper.callSites.size(), 2u);
  EXPECT_EQ(helper.callSites[0], function("main").statements[2]);
  EXPECT_EQ(helper.callSites[1], function("main").statements[3]);
  EXPECT_TRUE(function("worker").callSites.empty());
  EXPECT_EQ(shape(helper), "0:assign>1\n1:return gen\n");
}

TEST_F(BuilderTest, NumbersVariablesAndCountsStatistics) {
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  // The statistics live in a shared instance, so the function count is checked as a difference
  // from its value before this build.
  uint32_t functionsBefore = statistics.functions;
  build("decl g1, g2, g3;\n"
        "bool<2> f(a, b) begin decl l, m; return a, l; end\n"
        "void main() begin decl x; decl p, q; x, p := f(g1, g2); _, q := f(x, x); return; end\n");
  // Worked numbers: there are three globals, and f has four locals (a, b, l, m) against main's
  // three, so the local maximum is 4 and the visible maximum is 3 + 4 = 7; locations count main's
  // four statements plus f's one.
  EXPECT_EQ(statistics.functions - functionsBefore, 2u);
  EXPECT_EQ(statistics.globalVariables, 3u);
  EXPECT_EQ(statistics.maxLocalVariables, 4u);
  EXPECT_EQ(statistics.maxVisibleVariables, 7u);
  EXPECT_EQ(statistics.locations, 4u + 1u);

  const IST::ASTFunction &f = function("f");
  EXPECT_EQ(f.formalCount, 2);
  EXPECT_EQ(f.returnCount, 2);
  std::vector<std::string> names;
  for (const IST::Symbol *symbol : f.symbols)
    names.push_back(symbol->getName() + "/" + std::to_string(symbol->getVariableIndex()) + "/" +
                    std::to_string(symbol->getKind()));
  // Each entry is name/variable index/kind: the indices continue after the three globals, from 3
  // to 6; formals a and b report kind 2, and locals l and m report kind 0.
  EXPECT_EQ(names, (std::vector<std::string>{"a/3/2", "b/4/2", "l/5/0", "m/6/0"}));
  // Unique numbers are exactly the positions in program->symbols, with no gaps.
  for (size_t i = 0; i < program->symbols.size(); ++i)
    EXPECT_EQ(program->symbols[i]->getUniqueNumber(), static_cast<int>(i));
  // main first: g1 g2 g3, then main's locals in registration order (the
  // later "decl" line registers first), then f's.
  EXPECT_EQ(program->symbols[3]->getName(), "p");
  EXPECT_EQ(program->symbols[5]->getName(), "x");
  // main's three locals take unique numbers 3 to 5, so f's first symbol, a, gets 6.
  EXPECT_EQ(f.symbols[0]->getUniqueNumber(), 6);
  // A void function gets its return even after an explicit one; a value
  // function's last statement keeps no successor.
  EXPECT_EQ(shape(function("main")), "0:call>1\n1:call>2\n2:return\n3:return gen\n");
  EXPECT_EQ(shape(f), "0:return\n");
  // The second call, "_, q := f(x, x)", keeps one return target per returned value: null for the
  // discarded "_", then q.
  const IST::ASTCall *second = function("main").statements[1]->asCall();
  ASSERT_EQ(second->returnTargets.size(), 2u);
  EXPECT_EQ(second->returnTargets[0], nullptr);
  EXPECT_EQ(second->returnTargets[1]->getName(), "q");
  EXPECT_EQ(second->callee, &f);
}

TEST_F(BuilderTest, TranslatesExpressions) {
  const EqualExpressionChecker checker;
  const InstalledChecker installed(&checker);
  build("decl g;\n"
        "void main() begin decl x, y;\n"
        "  x := g & g & y;\n"
        "  x := g & !g;\n"
        "  x := y & 1;\n"
        "  x := 0;\n"
        "  x := y ? g : *;\n"
        "  x := schoose[y, g] constrain 'x = x;\n"
        "  x := y != g;\n"
        "end\n");
  const IST::ASTFunction &main = function("main");
  std::vector<std::string> values;
  for (const IST::ASTBase *s : main.statements)
    if (const IST::ASTAssign *assign = s->asAssign()) {
      std::ostringstream out;
      assign->assignments[0].second->print(out) << " / ";
      assign->constrain->print(out);
      values.push_back(out.str());
    }
  // Worked values: the duplicate g in "g & g & y" is dropped, "g & !g" stays as written, the
  // constant-true operand of "y & 1" is dropped, and 0 becomes F. The ternary becomes a
  // disjunction of two conjunctions, and only the schoose assignment has a constraint other than
  // T.
  EXPECT_EQ(values, (std::vector<std::string>{"(g & y) / T", "(g & !g) / T", "y / T", "F / T",
                                              "((y & g) | (!y & *)) / T", "schoose [y,g] / 'x == x", "y != g / T"}));
  // The constants are shared objects compared by pointer: main's enforce is constTrue itself, and
  // "x := 0" holds constFalse.
  EXPECT_EQ(main.enforce.get(), IST::constTrue().get());
  EXPECT_EQ(static_cast<const IST::ASTAssign *>(main.statements[3])->assignments[0].second.get(),
            IST::constFalse().get());
}

TEST_F(BuilderTest, DropsOperandsOnlyWhereTheInstalledCheckerShowsThemEquivalent) {
  const EqualExpressionChecker checker;
  struct Case {
    const Internal::ExpressionChecker *checker;
    const char *expected;
  };
  // Without a checker the repeated g survives, while with the equality checker one copy goes; the
  // outer "| y" stays in both cases.
  for (const Case &c : {Case{nullptr, "((g & g & y) | y)"}, Case{&checker, "((g & y) | y)"}}) {
    // The guard sits inside the loop, so the nullptr case clears any checker explicitly, and each
    // case's checker is gone before the next case runs.
    const InstalledChecker installed(c.checker);
    build("decl g;\nvoid main() begin decl x, y;\n  x := (g & g & y) | y;\nend\n");
    std::ostringstream out;
    function("main").statements[0]->asAssign()->assignments[0].second->print(out);
    EXPECT_EQ(out.str(), c.expected) << (c.checker ? "with" : "without") << " a checker";
  }
}

TEST_F(BuilderTest, ProgramMetricsCountOnlyThreadStatements) {
  struct Case {
    const char *name;
    const char *source;
    bool hasThreads;
    bool hasCalls;
  };
  // Atomic sections alone are not threads, whereas end_thread and an ASYNC_ labelled call are, and
  // that call does not count as a call. In the last case the start_thread sits in g, which main
  // never calls, so only main's call of f counts.
  std::vector<Case> cases = {
      {"atomic section only", "void main() begin atomic_begin; skip; atomic_end; end\n", false, false},
      {"end_thread in main", "void main() begin end_thread; end\n", true, false},
      {"ASYNC_ call", "void f() begin skip; end\nvoid main() begin ASYNC_0: f(); end\n", true, false},
      {"start in unreachable function",
       "void f() begin skip; end\nvoid g() begin start_thread f(); end\nvoid main() begin f(); end\n", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(c.source);
    Internal::ProgramMetrics metrics;
    metrics.compute(*program);
    EXPECT_EQ(metrics.hasThreads, c.hasThreads);
    EXPECT_EQ(metrics.hasCalls, c.hasCalls);
  }
}

TEST_F(BuilderTest, PrintsProgram) {
  build("decl g;\nvoid main() begin decl x; x := g; end\n");
  std::ostringstream out;
  program->print(out);
  std::string text = out.str();
  // rfind at position 0 tests a prefix: the globals are printed first, as a function named
  // globals.
  EXPECT_EQ(text.rfind("[GLOBAL SYMBOLS]\n[FUNCTION] name=globals,", 0), 0u) << text;
  EXPECT_NE(text.find("[SYMBOL] (label=g, type=global, uniqueNumber=0, localNumber=0)\n\n[FUNCTION] name=main, "
                      "inRecursion=no, assertion: {use=yes, lifeVarInit=no}, enforce=T\n[SYMBOLS]\n"
                      "[SYMBOL] (label=x, type=local, uniqueNumber=1, localNumber=0)\n0 @ "),
            std::string::npos)
      << text;
  // No addresses: the statement's and its parse statement's creation
  // numbers, and once in a control-flow block, the block's number.
  Internal::Block block(program->functions[0]->statements[0]);
  block.num = 2;
  std::ostringstream statement;
  program->functions[0]->statements[0]->print(statement);
  // The expected form is statement number 0, the statement's creation number in hex, its kind, its
  // block, the parse statement's creation number, and successor number 1.
  EXPECT_TRUE(std::regex_search(statement.str(),
                                std::regex("^0 @ 0x[0-9a-f]+: \\[ASSIGN\\] \\(block = 0x2, stmt = 0x[0-9a-f]+, "
                                           "next = 1, assertion: ")))
      << statement.str();
  program->functions[0]->clearControlFlow();
}

} // namespace
