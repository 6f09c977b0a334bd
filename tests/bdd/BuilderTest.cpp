// Node fields of the hybrid builder and the table's dump, the sequential
// transfer functions, the expression evaluator's contract and rebuilding.

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/ASTBuilder.h"
#include "bdd/EvalVisitor.h"
#include "bdd/HybridASTBuilder.h"
#include "bdd/SingleBddASTBuilder.h"
#include "frontend/ParseProgram.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef Bdd::BddSymbolTable T;

// SetUp saves the process-wide options and forces a single thread; TearDown restores them and
// resets the program and the parser singleton, so the next test parses from scratch.
class BuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The options object is a shared instance, so any change would leak into later tests without
    // the restore in TearDown.
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedParallel = options.parallel;
    savedUnbounded = options.unboundedThreads;
    options.parallel = 1;
  }
  void TearDown() override {
    ModelCheckingOptions::instance().parallel = savedParallel;
    ModelCheckingOptions::instance().unboundedThreads = savedUnbounded;
    program.reset();
    ParseProgram::instance().reset();
  }
  void load(const char *text) { program = TestSupport::buildProgram(text); }
  // Globals are searched before the first function's symbols, so a local with a global's name is
  // never found.
  IST::Symbol *symbol(const std::string &name) const {
    for (IST::Symbol *global : program->globals.symbols)
      if (global->getName() == name)
        return global;
    return program->functions.front()->findSymbol(name);
  }

  std::shared_ptr<IST> program;
  unsigned savedParallel = 1;
  bool savedUnbounded = false;
};

TEST_F(BuilderTest, HybridAssignmentFields) {
  // Three assignments: a swap of two locals, a havoc of x, and a mixed global and local
  // assignment.
  load("decl g; void main() begin decl x, y; x, y := y, x; x := *; g, x := T, g; end");
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  testing::internal::GetCapturedStdout();
  Bdd::HybridVariableManager &manager = *builder.getTable()->variableManager;
  auto pair = [&](const char *name) { return manager.pairOf(symbol(name)); };
  auto &nodes = builder.getTable()->functions.front()->statements;
  T::ASTAssign &swap = *nodes[0]->asAssign();
  // The second of a pair is the next-state copy and the first is the current one, so the relation
  // reads x' = y and y' = x.
  EXPECT_EQ(swap.relation, pair("x").second.xnor(pair("y").first) & pair("y").second.xnor(pair("x").first));
  EXPECT_EQ(swap.assignedCube, pair("x").first & pair("y").first);
  EXPECT_TRUE(swap.assignedGlobals.empty());
  EXPECT_EQ(swap.assignedVariables, (std::vector<Bdd::BDD>{pair("x").first, pair("y").first}));
  // No global is assigned, so the globals' identity is one, and the transition adds g' = g as a
  // frame.
  EXPECT_TRUE(swap.globalsIdentity.isOne());
  EXPECT_EQ(swap.transition, swap.relation & pair("g").second.xnor(pair("g").first));
  T::ASTAssign &havoc = *nodes[1]->asAssign();
  // x := * constrains nothing; the transition only keeps g and y unchanged.
  EXPECT_TRUE(havoc.relation.isOne());
  EXPECT_EQ(havoc.transition, pair("g").second.xnor(pair("g").first) & pair("y").second.xnor(pair("y").first));
  T::ASTAssign &mixed = *nodes[2]->asAssign();
  // g is the only assigned global in g, x := T, g.
  ASSERT_EQ(mixed.assignedGlobals.size(), 1u);
  EXPECT_EQ(mixed.assignedGlobals[0], pair("g").first);
  EXPECT_EQ(mixed.globalsIdentity, pair("g").first.xnor(pair("g").second));
  EXPECT_EQ(mixed.localsIdentity, pair("x").first.xnor(pair("x").second));
  EXPECT_TRUE(mixed.splitVariables.empty());
  // Statement nodes are chained in program order.
  EXPECT_EQ(nodes[0]->next(), nodes[1].get());
  EXPECT_TRUE(nodes[0]->deadInCube.isNull() == false);
}

TEST_F(BuilderTest, ThreadStatementsNeedUnboundedThreads) {
  const char *text = "decl g; void main() begin L: g := !g; start_thread goto L; end_thread; end";
  struct Case {
    bool unbounded;
    const char *error;
  };
  // Each case builds the same program, first without unbounded threads, where the build must fail
  // with the given message, then with them.
  for (const Case &c : {Case{false, "start_thread not supported!"}, Case{true, nullptr}}) {
    load(text);
    // Set after load but before build, since the builder reads the option while building; TearDown
    // restores it.
    ModelCheckingOptions::instance().unboundedThreads = c.unbounded;
    testing::internal::CaptureStdout();
    Bdd::HybridASTBuilder builder(program.get());
    if (c.error) {
      try {
        builder.build();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), c.error);
      }
      testing::internal::GetCapturedStdout();
    } else {
      builder.build();
      testing::internal::GetCapturedStdout();
      auto &nodes = builder.getTable()->functions.front()->statements;
      // Node 0 is the labelled g := !g, so the thread start jumps back to it, and its successor is
      // the end_thread node.
      T::ASTThreadStart *start = nodes[1]->asThreadStart();
      ASSERT_NE(start, nullptr);
      EXPECT_EQ(start->target, nodes[0].get());
      EXPECT_EQ(start->next(), nodes[2].get());
      EXPECT_EQ(nodes[2]->kind, T::THREAD_END);
    }
    // Released in the same order as TearDown so the next iteration starts from a fresh parse.
    builder.table.reset();
    program.reset();
    ParseProgram::instance().reset();
  }
}

TEST_F(BuilderTest, CallsInTheThreadsFunctionAreRefused) {
  load("decl g; void f() begin g := T; end void main() begin f(); end");
  IST::ASTFunction *main = program->findFunction("main");
  ASSERT_NE(main, nullptr);
  // The builders take the first function for main's thread: the program builder must put it there.
  ASSERT_EQ(program->functions.front(), main) << "the first function is not main";
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder hybrid(program.get());
  EXPECT_THROW(hybrid.build(), std::runtime_error);
  // The hybrid builder's table is released before the single builder runs on the same program.
  hybrid.table.reset();
  Bdd::SingleBddASTBuilder single(program.get(), 2);
  EXPECT_THROW(single.build(), std::runtime_error);
  testing::internal::GetCapturedStdout();
}

TEST_F(BuilderTest, RebuildingReleasesTheOldTableFirst) {
  load("decl g; void main() begin g := !g; end");
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  // Building twice in a row must not fail.
  builder.build();
  builder.build();
  // Raising the thread count before the third build changes the new table, so each build reads the
  // option again.
  ModelCheckingOptions::instance().parallel = 3;
  builder.build();
  EXPECT_EQ(builder.getTable()->variableManager->threadCount(), 3u);
  builder.table.reset();
  Bdd::SingleBddASTBuilder single(program.get(), 2);
  // The single-BDD builder is also built twice and still gives a nonzero transition relation.
  single.build();
  single.build();
  EXPECT_FALSE(single.transitionRelation.isZero());
  testing::internal::GetCapturedStdout();
}

TEST_F(BuilderTest, ThreadCopiesOfTheBuilders) {
  load("decl g; void main() begin decl l; l := !g; end");
  // With three threads, the split builder's table still has one thread, while the counter builder
  // has three.
  ModelCheckingOptions::instance().parallel = 3;
  testing::internal::CaptureStdout();
  {
    Bdd::Concurrent::SplitHybridASTBuilder split(program.get());
    split.build();
    EXPECT_EQ(split.getTable()->variableManager->threadCount(), 1u);
  }
  {
    Bdd::SymbolicCounterASTBuilder counter(program.get());
    counter.build();
    Bdd::HybridVariableManager &manager = *counter.getTable()->variableManager;
    EXPECT_EQ(manager.threadCount(), 3u);
    // Thread 2 of the counter builder gets two counter bits.
    EXPECT_EQ(manager.threadVariables[2].counterBits.size(), 2u);
    // Printed into the captured stdout, which the checks below search for the section headers.
    manager.printConfiguration(std::cout);
  }
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Variable Configuration:\nGlobals:\n"), std::string::npos);
  EXPECT_NE(printed.find("Thread 2\nLocals:\n"), std::string::npos);
  EXPECT_NE(printed.find("Counter:\n"), std::string::npos);
}

TEST_F(BuilderTest, EvaluatorReadsCopiesAndRefusesChoices) {
  load("decl g; void main() begin decl l; l := g; end");
  testing::internal::CaptureStdout();
  // A three-thread manager with the variables ordered in concatenated form.
  Bdd::HybridVariableManager manager(*program, 3, false, false);
  manager.orderConcatenated(3);
  testing::internal::GetCapturedStdout();
  IST::Symbol *g = symbol("g"), *l = symbol("l");
  // primed selects the next-state copy of the symbol.
  auto var = [](IST::Symbol *s, bool primed) { return std::make_shared<IST::ExprVar>(s, primed); };

  Bdd::EvalVisitor thread1(&manager, 1);
  IST::ExprEq sameLocal(var(l, false), var(l, true));
  // On thread 1, l = l' is the xnor of thread 1's two copies of l; the evaluator records reading
  // both, with only the current copy in its current support.
  EXPECT_EQ(thread1.evaluate(sameLocal), manager.pairOf(l, 1).first.xnor(manager.pairOf(l, 1).second));
  EXPECT_TRUE(thread1.readsCurrent && thread1.readsNext);
  EXPECT_EQ(thread1.currentSupport, manager.pairOf(l, 1).first);

  Bdd::EvalVisitor thread2(&manager, 2);
  Bdd::EvalVisitor thread0(&manager, 0);
  IST::ExprVar global(g, false);
  // A global has one copy, so thread 2 and thread 0 read the same variable.
  EXPECT_EQ(thread2.evaluate(global), thread0.evaluate(global));

  Bdd::EvalVisitor implication(&manager, 0);
  IST::ExprImplies falseImplies(IST::constFalse(), var(l, false));
  // F -> l is one, yet l's current copy still appears in the support.
  EXPECT_TRUE(implication.evaluate(falseImplies).isOne());
  EXPECT_EQ(implication.currentSupport, manager.pairOf(l, 0).first);

  // A choice at the top and a nondet nested in an and are both refused with the same message.
  IST::ExprSchoose choice(IST::constTrue(), IST::constFalse());
  IST::ExprAnd nested({var(g, false), std::make_shared<IST::ExprNondet>()});
  // A fresh evaluator for each expression, so a throw leaves no state behind for the next one.
  for (IST::ExprBase *expr : std::initializer_list<IST::ExprBase *>{&choice, &nested}) {
    Bdd::EvalVisitor eval(&manager, 0);
    try {
      eval.evaluate(*expr);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), "* not supported in expression");
    }
  }
}

TEST_F(BuilderTest, SequentialTransferFunctionsReportEmptyRelations) {
  // set enforces !g and then assigns g; main enforces x, assigns x, assumes F and calls set.
  load("decl g; void set(p) begin enforce !g; g := T; end "
       "void main() begin decl x; enforce x; x := g; assume(F); set(F); end");
  testing::internal::CaptureStdout();
  Bdd::ASTBuilder builder(program.get());
  builder.build();
  std::string printed = testing::internal::GetCapturedStdout();
  // The output must contain the start and end banners and both warnings.
  EXPECT_NE(printed.find("creating transfer functions...\n"), std::string::npos);
  EXPECT_NE(printed.find("warning: assignment has no successor states!\n"), std::string::npos);
  EXPECT_NE(printed.find("warning: assumption is always false!\n"), std::string::npos);
  EXPECT_NE(printed.find("transfer functions created.\n"), std::string::npos);
  Bdd::HybridVariableManager &manager = *builder.getTable()->variableManager;
  // Maps the program's function to the table's function.
  T::ASTFunction *main = builder.functionMap[program->findFunction("main")];
  ASSERT_NE(main, nullptr);
  // The enforce condition is x's current copy and enforceNext is its next copy; main has no
  // formals, so the formals' next cube is one.
  EXPECT_EQ(main->enforce, manager.pairOf(symbol("x")).first);
  EXPECT_EQ(main->enforceNext, manager.pairOf(symbol("x")).second);
  EXPECT_TRUE(main->formalsNextCube.isOne());
  T::ASTAssign *assign = main->statements[0]->asAssign();
  ASSERT_NE(assign, nullptr);
  EXPECT_TRUE(assign->readsCurrent);
  EXPECT_EQ(main->statements[0]->next(), nullptr);
}

// The table's dump, which no engine prints: every node with its successor,
// an assertion's and an assumption's also by the serial standing in for its
// address; a goto with its targets, a return alone.
TEST_F(BuilderTest, TableDumpListsEveryNode) {
  // Expected numbering: assume 0, assign 1, the if's goto 2 with targets 3 and 6, the then-branch
  // skip, assert and jump to 7, the else skip 6, the join skip 7, the atomic block 8 to 10, and
  // return 11.
  load("decl g; void main() begin decl l; assume(g); l := !g; if l then assert(g); fi atomic_begin; skip; "
       "atomic_end; end");
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  testing::internal::GetCapturedStdout();
  const T &table = *builder.getTable();
  const auto &nodes = table.functions.front()->statements;
  // Gives the serial of the origin of node i's successor, which the dump prints after '@'.
  auto serialAfter = [&](unsigned i) { return std::to_string(nodes.at(i)->next()->origin->serial); };
  std::ostringstream text;
  table.print(text);
  EXPECT_EQ(text.str(), "[BDDSYMBOLTABLE]\n[FUNCTION @1] name=main\n0: [ASSUME] (, next=1 @" + serialAfter(0) +
                            ")\n1: [ASSIGN] (, next=2)\n2: [GOTO] (, targets = {3, 6})\n3: [SKIP] (, next=4)\n"
                            "4: [ASSERT] (, next=5 @" +
                            serialAfter(4) +
                            ")\n5: [GOTO] (, targets = {7})\n6: [SKIP] (, next=7)\n7: [SKIP] (, next=8)\n"
                            "8: [Atomic Begin] (, next=9)\n9: [SKIP] (, next=10)\n10: [Atomic End] (, next=11)\n"
                            "11: [RETURN] ()\n\n\n");
}

// The target-statement form of a step moves the current thread's program
// counter to the target's number, like the number form it stands for.
TEST_F(BuilderTest, TransitionToATargetStatement) {
  // Three assignments, so statements 0 and 2 are different statements.
  load("decl g; void main() begin g := T; g := F; g := T; end");
  testing::internal::CaptureStdout();
  Bdd::SingleBddASTBuilder single(program.get(), 2);
  single.build();
  testing::internal::GetCapturedStdout();
  Bdd::VariableManager &manager = *single.variableManager;
  const std::vector<IST::ASTBase *> &statements = program->functions.front()->statements;
  ASSERT_GE(statements.size(), 3u);
  // The relation is cleared so the added transition is its only disjunct, on thread 1.
  single.currentThread = 1;
  single.threadRelation = manager.bddManager->zero();
  single.addTransition(manager.bddManager->one(), *statements[0], *statements[2]);
  // The expected relation is built from the target statement's number.
  EXPECT_TRUE(single.threadRelation == manager.pcTransition(0, static_cast<unsigned>(statements[2]->number), 1, 1));

  std::ostringstream text;
  // Writes "abort" with no trailing newline.
  Bdd::printAbort(text);
  EXPECT_EQ("abort", text.str());
}

} // namespace
