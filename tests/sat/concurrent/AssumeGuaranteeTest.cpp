// The assume-guarantee store: which recorded steps it keeps (duplicates and
// covered steps dropped) and what applying a step to a state gives.
#include "EngineHarness.h"
#include "support/ProgramText.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/SatASTBuilder.h"
#include "sat/concurrent/AssumeGuarantee.h"
#include "sat/concurrent/ConcurrentState.h"
#include "sat/concurrent/ForwardReachVisitor.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "transform/EnumerateStatements.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Sat;
using namespace Sat::Concurrent;

namespace {

class AssumeGuaranteeTest : public ::testing::Test {
protected:
  void SetUp() override {
    setOptions({"--assume-guarantee", "--qbf-solver", "qelim", "--quiet", "program.bp"});
    program = TestSupport::buildProgram("decl g, h;\n"
                                        "void main() begin decl x;\n"
                                        "  x := g; g := *; g := T; g, h := h, g; g := h constrain 'g; end\n");
    Internal::EnumerateStatements().enumerate(*program);
    Internal::RecursiveFunctionsVisitor(*program).run();
    Internal::SetCycleInformation(*program).run();
    Internal::BlockBuilderVisitor().build(*program);
    Internal::LiveVariableAnalysis(*program).run();
    factory = std::make_shared<FormulaFactory>();
    builder = std::make_unique<SatASTBuilder>(program.get(), factory, /*ssaMode=*/false);
    builder->build();
    table = builder->getTable();
    for (SatSymbolTable::ASTBase *statement : table->functions.front()->statements)
      if (statement->asAssign())
        assignments.push_back(statement);
    ASSERT_EQ(5u, assignments.size());
  }
  void TearDown() override { ModelCheckingOptions::instance().clear(); }

  // Main's thread at `pc`, started at main's first statement, with free
  // globals and locals.
  ConcurrentStatePtr stateAt(SatSymbolTable::ASTBase *pc) {
    auto state = std::make_shared<ConcurrentState>();
    state->globals = std::make_shared<ConcurrentState::Values>();
    for (int32_t i = 0; i < table->globalCount; ++i)
      state->globals->push_back(factory->newVariable());
    state->guard = factory->getTrue();
    ConcurrentState::ThreadState thread;
    thread.pc = pc;
    thread.entry = table->functions.front()->statements.front();
    thread.locals = std::make_shared<ConcurrentState::Values>(1, factory->newVariable());
    state->threads.push_back(thread);
    return state;
  }

  // Runs the statements in order, each from a state of its own, recording
  // into `store`; answers what the store printed.
  std::string record(AssumeGuarantee &store, const std::vector<SatSymbolTable::ASTBase *> &statements) {
    std::ostringstream printed;
    std::streambuf *saved = std::cout.rdbuf(printed.rdbuf());
    for (SatSymbolTable::ASTBase *statement : statements) {
      ForwardReachVisitor visitor(table, solver, stateAt(statement), 0, &store);
      statement->accept(visitor);
    }
    std::cout.rdbuf(saved);
    return printed.str();
  }

  size_t stored(AssumeGuarantee &store) {
    return store.transitionsOf(table->functions.front()->statements.front()).size();
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::shared_ptr<FormulaFactory> factory;
  std::unique_ptr<SatASTBuilder> builder;
  SatSymbolTable *table = nullptr;
  MinisatSolver solver;
  // x := g; g := *; g := T; g, h := h, g; g := h constrain 'g
  std::vector<SatSymbolTable::ASTBase *> assignments;
};

TEST_F(AssumeGuaranteeTest, KeepsTheStepsThatAddEffects) {
  SatSymbolTable::ASTBase *any = assignments[1], *set = assignments[2], *swap = assignments[3];
  struct Case {
    const char *name;
    std::vector<SatSymbolTable::ASTBase *> steps;
    size_t kept;
  };
  const std::vector<Case> cases = {
      {"the same step twice", {set, set}, 1},
      {"a step after one that covers it", {any, set}, 1},
      {"a step that covers an earlier one", {set, any}, 2},
      {"steps on different globals", {set, swap}, 2},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    AssumeGuarantee store(*factory, table->globalCount);
    record(store, each.steps);
    EXPECT_EQ(each.kept, stored(store));
  }
}

TEST_F(AssumeGuaranteeTest, ADuplicateNeedsNoSolver) {
  ModelCheckingOptions::instance().quiet = false;
  AssumeGuarantee store(*factory, table->globalCount);
  EXPECT_EQ("", record(store, {assignments[2], assignments[2]}));
  // A step it does not duplicate is compared by the QBF solver.
  EXPECT_NE(std::string::npos, record(store, {assignments[1]}).find("Running "));
  EXPECT_EQ(2u, stored(store));
}

TEST_F(AssumeGuaranteeTest, RecordsNothingWithoutAssumeGuarantee) {
  ModelCheckingOptions::instance().assumeGuarantee = false;
  AssumeGuarantee store(*factory, table->globalCount);
  record(store, {assignments[1], assignments[3]});
  EXPECT_EQ(0u, stored(store));
}

TEST_F(AssumeGuaranteeTest, AppliesASwapToTheValuesBeforeIt) {
  AssumeGuarantee store(*factory, table->globalCount);
  record(store, {assignments[3]});
  ASSERT_EQ(1u, stored(store));
  ConcurrentStatePtr q = stateAt(assignments[4]);
  const uint64_t constructed = ProblemStatistics::instance->constructedStates;
  std::deque<ConcurrentStatePtr> frontier;
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  ASSERT_EQ(1u, frontier.size());
  const ConcurrentState &next = *frontier.front();
  EXPECT_EQ(-2, next.prevThread);
  EXPECT_EQ(q.get(), next.prev);
  EXPECT_EQ(q->threads.front().pc, next.threads.front().pc);
  EXPECT_EQ(q->value(1, 0), next.value(0, 0));
  EXPECT_EQ(q->value(0, 0), next.value(1, 0));
  EXPECT_EQ(constructed + 1, ProblemStatistics::instance->constructedStates);

  // Inside an atomic section nothing else runs.
  q->atomic = true;
  frontier.clear();
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  EXPECT_TRUE(frontier.empty());
}

TEST_F(AssumeGuaranteeTest, AStepThatLeavesTheGlobalsAsTheyWereAddsNoState) {
  // Swapping two globals that hold the same value changes nothing: the
  // successor would be covered by the state itself.
  AssumeGuarantee store(*factory, table->globalCount);
  record(store, {assignments[3]});
  ASSERT_EQ(1u, stored(store));
  ConcurrentStatePtr q = stateAt(assignments[4]);
  q->globals->at(1) = q->globals->at(0);
  std::deque<ConcurrentStatePtr> frontier;
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  EXPECT_TRUE(frontier.empty());
}

TEST_F(AssumeGuaranteeTest, APrimedGlobalReadsTheStepsNewValue) {
  // g := h constrain 'g: the step needs h true, so a state with h false
  // has no environment successor by it.
  AssumeGuarantee store(*factory, table->globalCount);
  record(store, {assignments[4]});
  ASSERT_EQ(1u, stored(store));
  ConcurrentStatePtr q = stateAt(assignments[4]);
  std::deque<ConcurrentStatePtr> frontier;
  q->globals->at(1) = factory->getFalse();
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  EXPECT_TRUE(frontier.empty());
  q->globals->at(1) = factory->getTrue();
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  ASSERT_EQ(1u, frontier.size());
  EXPECT_TRUE(frontier.front()->value(0, 0)->isTrue());
}

} // namespace
