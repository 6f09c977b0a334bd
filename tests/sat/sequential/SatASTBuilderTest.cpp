/*
 * Checks how SatASTBuilder turns an internal Boolean program into the SAT-side symbol table. The
 * main fixture parses program text, can run the summarisation runner's preparation passes, and
 * then builds the table. A visitor prints each SAT statement as one line, so a whole function can
 * be compared against expected text. A second fixture builds internal programs by hand to check
 * that assertions of constant TRUE vanish and that links skip over them. Its SSA subclass sets
 * versions, blocks and a phi by hand. The parse program and the dead-variable option are
 * process-wide, so SetUp and TearDown save and restore them, and only one program exists at a
 * time.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "support/ModelCheckingOptions.h"
#include "frontend/ParseProgram.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/SatASTVisitor.h"
#include "transform/OptimizeControlFlowVisitor2.h"
#include "support/ProgramText.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef Sat::SatSymbolTable SST;

std::string text(const Sat::Formula_nodet *formula) {
  if (!formula)
    return "<none>";
  std::ostringstream out;
  formula->print(out);
  return out.str();
}

// Links print as the target's statement number; a null link prints as "-", for example the
// successor of a final statement.
std::string name(const SST::ASTBase *statement) {
  return statement ? std::to_string(statement->number) : std::string("-");
}

// One line per SAT-side statement: number, kind and its fields, with links
// as statement numbers ("-" for none).
class Describer : public Sat::SatASTVisitor {
public:
  void visit(SST::ASTAbort &) override { out << "ABORT"; }
  void visit(SST::ASTAssert &s) override { out << "ASSERT " << text(s.condition) << " -> " << name(s.next); }
  void visit(SST::ASTAssign &s) override {
    out << "ASSIGN";
    for (const auto &assignment : s.assignments)
      out << " " << assignment.first << ":=" << text(assignment.second);
    out << " constrain " << text(s.constraint) << " -> " << name(s.next);
  }
  void visit(SST::ASTAssume &s) override { out << "ASSUME " << text(s.condition) << " -> " << name(s.next); }
  // Return targets print as raw variable positions. In the first test, `x, _ := pair(x, y)` shows
  // as "targets 1 -1", where x sits at position 1 and the discarded `_` gives -1.
  void visit(SST::ASTCall &s) override {
    out << "CALL " << s.callee->getName() << "(";
    for (size_t i = 0; i < s.arguments.size(); ++i)
      out << (i ? "," : "") << text(s.arguments[i]);
    out << ") targets";
    for (int32_t target : s.returnTargets)
      out << " " << target;
    out << " -> " << name(s.next);
  }
  // A goto has no single successor, so only its guard and its list of targets are printed.
  void visit(SST::ASTGoto &s) override {
    out << "GOTO " << text(s.guard) << " [";
    for (size_t i = 0; i < s.targets.size(); ++i)
      out << (i ? "," : "") << name(s.targets[i]);
    out << "]";
  }
  void visit(SST::ASTReturn &s) override {
    out << "RETURN";
    for (const Sat::Formula_nodet *value : s.values)
      out << " " << text(value);
  }
  void visit(SST::ASTSkip &s) override { out << "SKIP -> " << name(s.next); }
  // A start of a function shows the callee's name; a start at a label shows "@" and the label's
  // statement number.
  void visit(SST::ASTThreadStart &s) override {
    out << "START " << (s.func ? s.func->getName() : std::string("@") + name(s.label)) << " -> " << name(s.next);
  }
  void visit(SST::ASTThreadEnd &) override { out << "END"; }
  void visit(SST::ASTAtomicBegin &s) override { out << "ABEGIN -> " << name(s.next); }
  void visit(SST::ASTAtomicEnd &s) override { out << "AEND -> " << name(s.next); }

  std::ostringstream out;
};

// Prefixes each line with the statement's number. It also checks that every statement points back
// to the record that lists it.
std::string describe(const SST::Function &function) {
  Describer describer;
  for (SST::ASTBase *statement : function.statements) {
    EXPECT_EQ(statement->function, &function);
    describer.out << statement->number << " ";
    statement->accept(describer);
    describer.out << "\n";
  }
  return describer.out.str();
}

// Character i is '1' when position i is in the set. Globals come first, so with two globals and
// locals p, q the string reads g, h, p, q.
std::string bits(const SST::VariableSet &set) {
  std::string result;
  for (size_t i = 0; i < set.size(); ++i)
    result += set[i] ? '1' : '0';
  return result;
}

// Parses a program text, prepares it as the SAT runners do and builds the
// SAT-side program. One program at a time: the parse program is process-wide.
class SatASTBuilderTest : public ::testing::Test {
protected:
  // Dead-variable elimination is forced on so that the liveness sets are narrowed. The old value
  // is kept so that TearDown can restore it for later tests.
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedDeadVariableElimination = options.deadVariableElimination;
    options.deadVariableElimination = true;
  }

  // The builder was created from program.get(), so it is released first. Resetting the
  // process-wide parse program lets the next test parse afresh.
  void TearDown() override {
    builder.reset();
    program.reset();
    ParseProgram::instance().reset();
    ModelCheckingOptions::instance().deadVariableElimination = savedDeadVariableElimination;
  }

  // Drops any earlier builder and program before parsing, because only one program may exist at a
  // time; EnforceClause calls build twice in one test.
  void parse(const std::string &source) {
    builder.reset();
    program.reset();
    program = TestSupport::buildProgram(source);
  }

  // Optimise, recursion, cycles, blocks, liveness: the summarisation runner's
  // preparation.
  void prepare() {
    // Runs first, with returns rewritten. PreparedProgramCarriesCyclesAndLiveness checks that the
    // cycle flags and liveness results of the later passes reach the SAT statements.
    Internal::OptimizeControlFlowVisitor2(program.get()).optimize(/*rewriteReturns=*/true, "");
    Internal::RecursiveFunctionsVisitor(*program).run();
    Internal::SetCycleInformation(*program).run();
    Internal::BlockBuilderVisitor().build(*program);
    Internal::LiveVariableAnalysis(*program).run();
  }

  // With prepared false the control flow is not optimised, so internal statements map one to one
  // onto SAT statements. Builds always use non-SSA mode here.
  SST &build(const std::string &source, bool prepared = true) {
    parse(source);
    if (prepared)
      prepare();
    return buildTable(/*ssaMode=*/false);
  }

  SST &buildTable(bool ssaMode) {
    // Each build gets a fresh formula factory, so nondeterministic choices are numbered from *0
    // again.
    builder = std::make_unique<Sat::SatASTBuilder>(program.get(), std::make_shared<Sat::FormulaFactory>(), ssaMode);
    builder->build();
    return *builder->getTable();
  }

  // Throws for an unknown name, so a misspelt function fails the test instead of yielding a bad
  // reference.
  SST::Function &record(const std::string &functionName) {
    for (SST::Function *function : builder->getTable()->functions)
      if (function->getName() == functionName)
        return *function;
    throw std::runtime_error("no record " + functionName);
  }

  std::shared_ptr<IST> program;
  std::unique_ptr<Sat::SatASTBuilder> builder;
  bool savedDeadVariableElimination = false;
};

// Every internal statement kind without optimisation, so that the internal
// statements map one to one (dead becomes a skip).
TEST_F(SatASTBuilderTest, StatementKindsFollowTheInternalProgram) {
  // Positions are g=0, x=1, y=2, and formula variables v0, v1, v2 follow them. `dead y` becomes
  // the SKIP at 3. The if becomes GOTO v1 to 9 or 12; the then-branch jumps on to the join at 13.
  // A RETURN is appended at 14.
  SST &table = build("decl g;\n"
                     "bool<2> pair(a, b) begin return a, b; end\n"
                     "void worker() begin atomic_begin; g := !g; atomic_end; end_thread; end\n"
                     "void main()\n"
                     "begin\n"
                     "  decl x, y;\n"
                     "  x, y := T, *;\n"
                     "  x, _ := pair(x, y);\n"
                     "  y := x constrain 'y = y;\n"
                     "  dead y;\n"
                     "  assume x;\n"
                     "  assert x | g;\n"
                     "  start_thread worker();\n"
                     "  start_thread goto L;\n"
                     "  L: if x then g := F; fi\n"
                     "end\n",
                     /*prepared=*/false);

  EXPECT_EQ(table.globalCount, 1);
  // Records are numbered in table order with main first; functionMap leads from each internal
  // function back to its record.
  ASSERT_EQ(table.functions.size(), 3u);
  EXPECT_EQ(table.functions[0]->getName(), "main");
  for (size_t i = 0; i < table.functions.size(); ++i) {
    EXPECT_EQ(table.functions[i]->number, static_cast<int32_t>(i));
    EXPECT_EQ(table.functionMap.at(table.functions[i]->function), table.functions[i]);
  }

  const SST::Function &main = record("main");
  EXPECT_EQ(main.localCount, 2);
  EXPECT_EQ(main.argCount, 0);
  EXPECT_EQ(main.returnCount, 0);
  // The `'y = y` constraint prints as ('v2 == v2). `start_thread goto L` starts at statement 8,
  // which is also its own successor.
  EXPECT_EQ(describe(main), "0 ASSIGN 1:=T 2:=*0 constrain T -> 1\n"
                            "1 CALL pair(v1,v2) targets 1 -1 -> 2\n"
                            "2 ASSIGN 2:=v1 constrain ('v2 == v2) -> 3\n"
                            "3 SKIP -> 4\n"
                            "4 ASSUME v1 -> 5\n"
                            "5 ASSERT (v1 | v0) -> 6\n"
                            "6 START worker -> 7\n"
                            "7 START @8 -> 8\n"
                            "8 GOTO v1 [9,12]\n"
                            "9 SKIP -> 10\n"
                            "10 ASSIGN 0:=F constrain T -> 11\n"
                            "11 GOTO <none> [13]\n"
                            "12 SKIP -> 13\n"
                            "13 SKIP -> 14\n"
                            "14 RETURN\n");

  // A function consisting only of `return a, b` has one RETURN whose values are its two arguments,
  // v1 and v2, after global g at v0.
  const SST::Function &pair = record("pair");
  EXPECT_EQ(pair.localCount, 2);
  EXPECT_EQ(pair.argCount, 2);
  EXPECT_EQ(pair.returnCount, 2);
  EXPECT_EQ(describe(pair), "0 RETURN v1 v2\n");

  // END has no successor, yet the appended RETURN still follows it as statement 4.
  EXPECT_EQ(describe(record("worker")), "0 ABEGIN -> 1\n"
                                        "1 ASSIGN 0:=!v0 constrain T -> 2\n"
                                        "2 AEND -> 3\n"
                                        "3 END\n"
                                        "4 RETURN\n");

  // Tags, kinds and the casts agree with the classes.
  const std::vector<std::pair<char, int32_t>> expected = {
      {'=', SST::ASSIGN}, {'>', SST::CALL},         {'=', SST::ASSIGN},       {'S', SST::SKIP}, {'!', SST::ASSUME},
      {'A', SST::ASSERT}, {'.', SST::THREAD_START}, {'.', SST::THREAD_START}, {'G', SST::GOTO}, {'S', SST::SKIP},
      {'=', SST::ASSIGN}, {'G', SST::GOTO},         {'S', SST::SKIP},         {'S', SST::SKIP}, {'<', SST::RETURN}};
  // Each tag and kind must agree with its class, only the matching as...() cast may succeed, and
  // statementMap must lead from each internal statement to its SAT statement.
  ASSERT_EQ(main.statements.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    SST::ASTBase *statement = main.statements[i];
    EXPECT_EQ(statement->getTag(), expected[i].first);
    EXPECT_EQ(statement->kind, expected[i].second);
    EXPECT_EQ(main.statementMap.at(statement->getStmt()), statement);
    EXPECT_EQ(statement->asAssign() != nullptr, statement->kind == SST::ASSIGN);
    EXPECT_EQ(statement->asCall() != nullptr, statement->kind == SST::CALL);
    EXPECT_EQ(statement->asGoto() != nullptr, statement->kind == SST::GOTO);
    EXPECT_EQ(statement->asThreadStart() != nullptr, statement->kind == SST::THREAD_START);
    // Without preparation every statement counts as on a path to an assertion, has bound 0 and no
    // path guard, and holds no SSA data.
    EXPECT_TRUE(statement->onPathToAssertion);
    EXPECT_EQ(statement->bound, 0);
    EXPECT_EQ(statement->pathGuard, nullptr);
    EXPECT_TRUE(statement->phis.empty() && statement->prevar.empty() && statement->postvar.empty());
  }
}

// The runner's preparation: optimised control flow, cycle flags and the
// liveness sets copied onto the statements.
TEST_F(SatASTBuilderTest, PreparedProgramCarriesCyclesAndLiveness) {
  // The loop gives a cycle for the onCycle check. Locals a and b plus global g make every set
  // three bits wide.
  build("decl g;\n"
        "void main()\n"
        "begin\n"
        "  decl a, b;\n"
        "  a := T;\n"
        "  while a do\n"
        "    b := *;\n"
        "    if b then a := F; fi\n"
        "  od\n"
        "  assert g;\n"
        "end\n");
  const SST::Function &main = record("main");
  ASSERT_FALSE(main.statements.empty());
  bool sawCycle = false;
  for (SST::ASTBase *statement : main.statements) {
    SCOPED_TRACE(statement->number);
    const IST::ASTBase *stmt = statement->getStmt();
    ASSERT_NE(stmt, nullptr);
    // Each statement copies the cycle flag, both liveness sets and the cumulated modification set
    // from its internal statement.
    EXPECT_EQ(statement->onCycle, stmt->onCycle);
    sawCycle = sawCycle || statement->onCycle;
    EXPECT_EQ(statement->alive, stmt->liveIn);
    EXPECT_EQ(statement->localAlive, stmt->localLiveIn);
    EXPECT_EQ(statement->cumulatedMod, stmt->cumulatedMod);
    EXPECT_EQ(statement->alive.size(), 3u);
  }
  EXPECT_TRUE(sawCycle);
  // Liveness marks the internal function as initialised, and the record copies the function's ref
  // and mod sets.
  EXPECT_TRUE(main.function->lifeVarInit);
  EXPECT_EQ(main.ref, main.function->ref);
  EXPECT_EQ(main.mod, main.function->mod);
  // The first assignment's value is dead at once: a := T is read by the loop
  // test, b is never live before its assignment.
  EXPECT_EQ(bits(main.statements[0]->alive).substr(0, 1), "1");
}

TEST_F(SatASTBuilderTest, DisabledDeadVariableEliminationGivesFullSets) {
  // Set after SetUp has forced the option on; TearDown still restores the saved value.
  ModelCheckingOptions::instance().deadVariableElimination = false;
  build("decl g, h;\n"
        "void f(p) begin decl q; q := p; g := q; end\n"
        "void main() begin decl x; x := *; f(x); assert g; end\n");
  for (const char *functionName : {"main", "f"}) {
    SCOPED_TRACE(functionName);
    const SST::Function &function = record(functionName);
    // Two globals plus the function's locals: main has x, and f has p and q.
    const size_t width = 2 + static_cast<size_t>(function.localCount);
    // With elimination off, both functions refer to and modify both globals, and every statement
    // set covers the whole state.
    EXPECT_EQ(bits(function.ref), "11");
    EXPECT_EQ(bits(function.mod), "11");
    for (SST::ASTBase *statement : function.statements) {
      EXPECT_EQ(bits(statement->alive), std::string(width, '1'));
      EXPECT_EQ(bits(statement->localAlive), std::string(width, '1'));
      EXPECT_EQ(bits(statement->cumulatedMod), std::string(width, '1'));
    }
  }
  std::ostringstream out;
  // The printed statement lists the sets by variable name; for f, v0 to v3 stand for g, h, p, q.
  record("f").statements[0]->print(out);
  EXPECT_NE(out.str().find(", alive=v0,v1,v2,v3, local alive=v0,v1,v2,v3, cumulated mod=v0,v1,v2,v3,"),
            std::string::npos)
      << out.str();
}

// Without liveness results the statements get full sets, while the record
// still copies the internal ref and mod sets.
TEST_F(SatASTBuilderTest, MissingLivenessGivesFullStatementSets) {
  // Parsed only: no liveness runs, so lifeVarInit stays false.
  parse("decl g, h;\nvoid main() begin decl x; x := g; end\n");
  IST::ASTFunction *main = program->findFunction("main");
  // Hand-set sets mark ref as {h} and mod as {g}, which are expected back as "01" and "10".
  main->ref = IST::VariableSet(2);
  main->ref.set(1);
  main->mod = IST::VariableSet(2);
  main->mod.set(0);
  ASSERT_FALSE(main->lifeVarInit);
  buildTable(/*ssaMode=*/false);
  const SST::Function &function = record("main");
  EXPECT_EQ(bits(function.ref), "01");
  EXPECT_EQ(bits(function.mod), "10");
  for (SST::ASTBase *statement : function.statements)
    EXPECT_EQ(bits(statement->alive), "111");
}

TEST_F(SatASTBuilderTest, GotoGuards) {
  build("decl g;\n"
        "void main()\n"
        "begin\n"
        "  if * then g := T; fi\n"
        "  if g then g := F; fi\n"
        "  if g | !g then g := T; fi\n"
        "  if g ^ * then g := F; fi\n"
        "end\n",
        /*prepared=*/false);
  // Only gotos with two targets are collected: the branches of the four ifs, not the one-target
  // jumps to their joins.
  std::vector<std::string> guards;
  for (SST::ASTBase *statement : record("main").statements)
    if (SST::ASTGoto *jump = statement->asGoto())
      if (jump->targets.size() == 2)
        guards.push_back(text(jump->guard));
  // A nondeterministic choice and a condition that goes either way in every
  // state lose their guard; a constant TRUE keeps it.
  ASSERT_EQ(guards.size(), 4u);
  EXPECT_EQ(guards[0], "<none>");
  EXPECT_EQ(guards[1], "v0");
  // For `g | !g` the test only checks that some guard remains.
  EXPECT_NE(guards[2], "<none>");
  EXPECT_EQ(guards[3], "<none>");
}

TEST_F(SatASTBuilderTest, EveryOccurrenceIsANewNode) {
  // `g = g` must give two distinct leaves, and the two `*` in one assignment get the choice
  // numbers 0 and 1 in order of appearance.
  build("decl g, h;\nvoid main() begin g := g = g; g, h := *, *; end\n", /*prepared=*/false);
  const SST::Function &main = record("main");
  const Sat::Formula_nodet *same = main.statements[0]->asAssign()->assignments[0].second;
  ASSERT_EQ(same->kind, Sat::Formula_nodet::EQ);
  EXPECT_NE(same->left, same->right);
  EXPECT_EQ(text(same), "(v0 == v0)");
  const SST::ASTAssign *choices = main.statements[1]->asAssign();
  EXPECT_EQ(text(choices->assignments[0].second), "*0");
  EXPECT_EQ(text(choices->assignments[1].second), "*1");
}

TEST_F(SatASTBuilderTest, ImplicationAndChoice) {
  build("decl g, h;\nvoid main() begin g := g => h; h := schoose [g, h]; end\n", /*prepared=*/false);
  const SST::Function &main = record("main");
  // The implication g => h is expressed as (!v0 | v1). For schoose the test only checks that a
  // formula is built.
  EXPECT_EQ(text(main.statements[0]->asAssign()->assignments[0].second), "(!v0 | v1)");
  EXPECT_NE(main.statements[1]->asAssign()->assignments[0].second, nullptr);
}

TEST_F(SatASTBuilderTest, EnforceClause) {
  build("decl g;\nvoid main() begin decl x; enforce x | g; x := !x; end\n", /*prepared=*/false);
  // x comes after global g, so it is v1. A function without an enforce clause gets the constant T.
  EXPECT_EQ(text(record("main").enforce), "(v1 | v0)");
  build("decl g;\nvoid main() begin g := T; end\n", /*prepared=*/false);
  EXPECT_EQ(text(record("main").enforce), "T");
}

std::string readProgram(const std::string &fileName) {
  // VORN_TEST_PROGRAMS names the directory of the fixture files; the whole file is read into one
  // string, and an unreadable file throws.
  std::ifstream in(std::string(VORN_TEST_PROGRAMS) + "/" + fileName);
  if (!in)
    throw std::runtime_error("cannot read " + fileName);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every link stays inside its function and the sets are as wide as a state
// of the function.
void expectConsistent(const SST &table) {
  for (const SST::Function *function : table.functions) {
    SCOPED_TRACE(function->getName());
    const size_t width = static_cast<size_t>(table.globalCount + function->localCount);
    // A link counts only if it is non-null, points back to this function and sits at its own
    // number in statements; .at throws if the number is out of range.
    auto inFunction = [function](const SST::ASTBase *statement) {
      return statement && statement->function == function &&
             function->statements.at(static_cast<size_t>(statement->number)) == statement;
    };
    for (SST::ASTBase *statement : function->statements) {
      SCOPED_TRACE(statement->number);
      EXPECT_EQ(statement->alive.size(), width);
      EXPECT_EQ(statement->localAlive.size(), width);
      EXPECT_EQ(statement->cumulatedMod.size(), width);
      // A goto must have at least one target, and all of them must lie in the function.
      if (const SST::ASTGoto *jump = statement->asGoto()) {
        EXPECT_FALSE(jump->targets.empty());
        for (const SST::ASTBase *target : jump->targets)
          EXPECT_TRUE(inFunction(target));
      } else if (statement->kind != SST::RETURN && statement->kind != SST::THREAD_END) {
        EXPECT_TRUE(inFunction(statement->getNext()));
      }
      // Argument and return-target counts of a call must match the callee's record.
      if (const SST::ASTCall *call = statement->asCall()) {
        EXPECT_EQ(call->arguments.size(), static_cast<size_t>(call->callee->argCount));
        EXPECT_EQ(call->returnTargets.size(), static_cast<size_t>(call->callee->returnCount));
      }
    }
  }
}

// Whole fixture programs build consistently, and two builds print the same
// text.
TEST_F(SatASTBuilderTest, FixtureProgramsBuildConsistentlyAndReproducibly) {
  for (const char *fileName : {"pipe_sequential.bp", "pipe_threads.bp", "pipe_recursion.bp", "pipe_names.bp",
                               "fe_semanticcheck_all_statements.bp"}) {
    SCOPED_TRACE(fileName);
    const std::string source = readProgram(fileName);
    std::string firstPrint;
    // The second round rebuilds from scratch; the same printed table shows that the build does not
    // depend on pointer order or on earlier builds.
    for (int round = 0; round < 2; ++round) {
      SST &table = build(source);
      // One record per internal function.
      ASSERT_EQ(table.functions.size(), program->functions.size());
      expectConsistent(table);
      std::ostringstream out;
      table.print(out);
      if (round == 0)
        firstPrint = out.str();
      else
        EXPECT_EQ(out.str(), firstPrint);
    }
  }
}

// Assertions of TRUE at the entry, as a jump target, inside a loop and at
// the end, through the runner's preparation and without it.
TEST_F(SatASTBuilderTest, AssertionsOfTrueInRealControlFlow) {
  const std::string source = "decl g;\n"
                             "void main()\n"
                             "begin\n"
                             "  decl x;\n"
                             "L: assert(T);\n"
                             "  if x then goto L; fi\n"
                             "  while x do x := *; assert(T); od\n"
                             "  assert(T);\n"
                             "end\n";
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared);
    SST &table = build(source, prepared);
    expectConsistent(table);
    const SST::Function &main = record("main");
    // All four assert(T) are dropped, including the jump target L, the one inside the loop and the
    // last one.
    for (const SST::ASTBase *statement : main.statements)
      EXPECT_NE(statement->kind, SST::ASSERT);
    // The entry is where control goes from the internal entry.
    IST::ASTBase *entry = main.function->statements.front();
    while (entry->kind == IST::ASSERT)
      entry = entry->getNext();
    EXPECT_EQ(main.statements.front()->getStmt(), entry);
  }
}

// ---------------------------------------------------------------------------
// Assertions of TRUE build nothing; links through them skip ahead.

class DroppedAssertionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Builds the program by hand without parsing: one global g and one function whose enforce is
    // T.
    program = std::make_shared<IST>(nullptr);
    g = new IST::SimpleSymbol(nullptr, "g", &program->globals, IST::GLOBAL);
    program->globals.addSymbol(g);
    function = new IST::ASTFunction(program.get(), nullptr, 0, 0);
    function->enforce = IST::constTrue();
    program->functions.push_back(function);
  }
  void TearDown() override { program.reset(); }

  IST::ASTBase *add(IST::ASTBase *statement) {
    // With linkPrevious set, the previously added statement takes this one as its successor, as
    // the expected "-> n" links show.
    function->addStatement(statement, /*registerOrigin=*/false, /*linkPrevious=*/true);
    return statement;
  }
  IST::ASTBase *assertTrue() { return add(new IST::ASTAssert(function, nullptr, IST::constTrue())); }
  // Appends g := !g with constraint T.
  IST::ASTBase *assign() {
    IST::ExprPtr value = std::make_shared<IST::ExprNot>(std::make_shared<IST::ExprVar>(g, false));
    return add(new IST::ASTAssign(function, nullptr, {{g, value}}, IST::constTrue()));
  }

  std::string run() {
    // Non-SSA build; only the single function is described.
    builder = std::make_unique<Sat::SatASTBuilder>(program.get(), std::make_shared<Sat::FormulaFactory>(), false);
    builder->build();
    return describe(*builder->getTable()->functions[0]);
  }

  std::shared_ptr<IST> program;
  IST::Symbol *g = nullptr;
  IST::ASTFunction *function = nullptr;
  std::unique_ptr<Sat::SatASTBuilder> builder;
};

TEST_F(DroppedAssertionTest, OnlyAssertionAndReturn) {
  assertTrue();
  add(new IST::ASTReturn(function, nullptr));
  // The lone assertion is dropped, so the return becomes statement 0.
  EXPECT_EQ(run(), "0 RETURN\n");
}

TEST_F(DroppedAssertionTest, SuccessorsAndTargetsSkipChains) {
  // The trailing numbers are the SAT statement numbers; "-" marks dropped assertions.
  IST::ASTBase *first = assign();       // 0
  IST::ASTBase *dropped = assertTrue(); // -
  assertTrue();                         // -
  IST::ASTBase *second = assign();      // 1
  auto *jump = static_cast<IST::ASTGoto *>(
      add(new IST::ASTGoto(function, nullptr, std::make_shared<IST::ExprVar>(g, false)))); // 2
  IST::ASTBase *tail = assertTrue();                                                       // -
  add(new IST::ASTReturn(function, nullptr));                                              // 3
  // Targets are set after all statements are added. The jump to the first dropped assertion lands
  // on the next assignment (1), and the jump to the trailing one lands on the return (3).
  jump->targets = {dropped, tail};
  (void)first;
  (void)second;
  EXPECT_EQ(run(), "0 ASSIGN 0:=!v0 constrain T -> 1\n"
                   "1 ASSIGN 0:=!v0 constrain T -> 2\n"
                   "2 GOTO v0 [1,3]\n"
                   "3 RETURN\n");
}

TEST_F(DroppedAssertionTest, ConstantTrueGuardIsKept) {
  // A constant TRUE guard prints as "T". The self-target is kept as statement 0.
  auto *jump = static_cast<IST::ASTGoto *>(add(new IST::ASTGoto(function, nullptr, IST::constTrue())));
  IST::ASTBase *ret = add(new IST::ASTReturn(function, nullptr));
  jump->targets = {ret, jump};
  EXPECT_EQ(run(), "0 GOTO T [1,0]\n1 RETURN\n");
}

TEST_F(DroppedAssertionTest, ChainOffTheEndGivesNoSuccessor) {
  // The assertion dropped at the end has no successor, so the assignment's link prints as "-".
  assign();
  assertTrue();
  EXPECT_EQ(run(), "0 ASSIGN 0:=!v0 constrain T -> -\n");
}

TEST_F(DroppedAssertionTest, MissingConstrainTranslatesAsTrue) {
  IST::ExprPtr value = std::make_shared<IST::ExprVar>(g, false);
  // A null constraint is translated as the constant T.
  add(new IST::ASTAssign(function, nullptr, {{g, value}}, nullptr));
  add(new IST::ASTReturn(function, nullptr));
  EXPECT_EQ(run(), "0 ASSIGN 0:=v0 constrain T -> 1\n1 RETURN\n");
}

// ---------------------------------------------------------------------------
// SSA mode: versions, phi records, the enforce formula over positions.

class SsaModeTest : public DroppedAssertionTest {
protected:
  // Creates SSA version `number` of g.
  IST::SSASymbol *version(int number) { return static_cast<IST::SimpleSymbol *>(g)->newVersion(number); }
};

TEST_F(SsaModeTest, PhiRecordsAndVersionIndices) {
  // 0: g0 := *        (assign)
  // 1: goto g1 ? 2 : 4
  // 2: g2 := !g1      (assign)
  // 3: assert(T)      dropped; the phi's predecessor passes through it
  // 4: return         phi g3 = (g1 from 1, g2 from 3)
  IST::ASTBase *s0 =
      add(new IST::ASTAssign(function, nullptr, {{g, std::make_shared<IST::ExprNondet>()}}, IST::constTrue()));
  // Its guard reads g and branches to s2 or s4, so s4 is the join with two predecessors.
  auto *s1 =
      static_cast<IST::ASTGoto *>(add(new IST::ASTGoto(function, nullptr, std::make_shared<IST::ExprVar>(g, false))));
  IST::ASTBase *s2 = assign();
  IST::ASTBase *s3 = assertTrue();
  IST::ASTBase *s4 = add(new IST::ASTReturn(function, nullptr));
  s1->targets = {s2, s4};
  function->enforce = std::make_shared<IST::ExprVar>(g, false);
  // Blocks are built before the versions are set, because preVars, postVars and the phi hang on
  // the blocks.
  Internal::BlockBuilderVisitor().build(*program);

  IST::SSASymbol *g0 = version(0), *g1 = version(1), *g2 = version(2), *g3 = version(3);
  // s0 writes version 1, which is why the expected assignment prints as 1:=*0.
  static_cast<IST::ASTAssign *>(s0)->assignments[0].first = g1;
  static_cast<IST::ExprVar *>(s1->guard.get())->symbol = g1;
  auto *a2 = static_cast<IST::ASTAssign *>(s2);
  a2->assignments[0].first = g2;
  static_cast<IST::ExprVar *>(static_cast<IST::ExprNot *>(a2->assignments[0].second.get())->operand.get())->symbol = g1;
  // The pre- and post-version of g for each statement's block.
  const std::vector<std::pair<IST::ASTBase *, std::pair<IST::SSASymbol *, IST::SSASymbol *>>> prePost = {
      {s0, {g0, g1}}, {s1, {g1, g1}}, {s2, {g1, g2}}, {s3, {g2, g2}}, {s4, {g3, g3}}};
  for (const auto &entry : prePost) {
    entry.first->block->preVars = {entry.second.first};
    entry.first->block->postVars = {entry.second.second};
  }
  Internal::Block *join = s4->block;
  ASSERT_EQ(join->pred.size(), 2u);
  // One operand per predecessor of the join. The goto's block supplies g1; the other, which holds
  // s2 and the dropped s3, supplies g2.
  auto *phi = new Internal::Block::PhiFunction(g, join->pred);
  phi->result = g3;
  for (auto &operand : phi->operands)
    operand.second = operand.first == s1->block ? static_cast<IST::Symbol *>(g1) : g2;
  join->phi[g] = phi;

  // SSA mode: assignment targets and variables print as version numbers instead of positions.
  builder = std::make_unique<Sat::SatASTBuilder>(program.get(), std::make_shared<Sat::FormulaFactory>(), true);
  builder->build();
  const SST::Function &record = *builder->getTable()->functions[0];
  EXPECT_EQ(describe(record), "0 ASSIGN 1:=*0 constrain T -> 1\n"
                              "1 GOTO v1 [2,3]\n"
                              "2 ASSIGN 2:=!v1 constrain T -> 3\n"
                              "3 RETURN\n");
  // The enforce formula speaks of the variable's position, not a version.
  EXPECT_EQ(text(record.enforce), "v0");
  // The second assignment reads version 1 and writes version 2.
  EXPECT_EQ(record.statements[2]->prevar, std::vector<uint32_t>({1}));
  EXPECT_EQ(record.statements[2]->postvar, std::vector<uint32_t>({2}));
  const SST::ASTBase *ret = record.statements[3];
  ASSERT_EQ(ret->phis.size(), 1u);
  // The phi defines version 3, and each operand maps a version to the SAT statements it comes
  // from.
  EXPECT_EQ(ret->phis[0].variable, 3);
  ASSERT_EQ(ret->phis[0].operands.size(), 2u);
  EXPECT_EQ(ret->phis[0].operands.at(1), SST::StatementSet({record.statements[1]}));
  // From the dropped assertion's block: its predecessor, statement 2.
  EXPECT_EQ(ret->phis[0].operands.at(2), SST::StatementSet({record.statements[2]}));
  std::ostringstream out;
  ret->print(out);
  // The printed return shows its pre- and post-version v3 and the phi as 3=phi(1,2).
  EXPECT_NE(out.str().find(", prevar={v3}, postvar={v3}, 3=phi(1,2))"), std::string::npos) << out.str();
}

// In SSA mode, a statement naming g itself instead of a version makes build throw, and the message
// names the variable.
TEST_F(SsaModeTest, PlainVariableIsAnError) {
  assign();
  add(new IST::ASTReturn(function, nullptr));
  builder = std::make_unique<Sat::SatASTBuilder>(program.get(), std::make_shared<Sat::FormulaFactory>(), true);
  try {
    builder->build();
    FAIL() << "no exception";
  } catch (const Sat::SatASTBuilderException &error) {
    EXPECT_EQ(std::string(error.what()), "variable is not an SSA version: g");
  }
}

} // namespace
