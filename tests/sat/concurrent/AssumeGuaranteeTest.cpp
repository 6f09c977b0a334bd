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

// Builds one program with globals g and h and five assignments in main, runs the numbering,
// recursion, cycle, block and live-variable passes in that order, and builds the non-SSA Sat table
// from it. The table's assignments are then kept in program order.
class AssumeGuaranteeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Turns assume-guarantee on, picks the built-in qelim QBF solver and silences output; TearDown
    // clears these options for the next test.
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
    // One fresh variable per global, so every global starts unconstrained.
    for (int32_t i = 0; i < table->globalCount; ++i)
      state->globals->push_back(factory->newVariable());
    state->guard = factory->getTrue();
    ConcurrentState::ThreadState thread;
    thread.pc = pc;
    thread.entry = table->functions.front()->statements.front();
    // main's one local, x, also starts as a fresh variable.
    thread.locals = std::make_shared<ConcurrentState::Values>(1, factory->newVariable());
    state->threads.push_back(thread);
    return state;
  }

  // Runs the statements in order, each from a state of its own, recording
  // into `store`; answers what the store printed.
  std::string record(AssumeGuarantee &store, const std::vector<SatSymbolTable::ASTBase *> &statements) {
    std::ostringstream printed;
    // Console output goes into printed while the visitors run and is restored afterwards; a store
    // that consults the solver while not quiet writes its lines there.
    std::streambuf *saved = std::cout.rdbuf(printed.rdbuf());
    for (SatSymbolTable::ASTBase *statement : statements) {
      // Each statement runs from a fresh state of its own placed at that statement, and the
      // visitor is given the store to record its step into.
      ForwardReachVisitor visitor(table, solver, stateAt(statement), 0, &store);
      statement->accept(visitor);
    }
    std::cout.rdbuf(saved);
    return printed.str();
  }

  size_t stored(AssumeGuarantee &store) {
    // Steps are filed under the entry statement of the thread that made them, here main's first
    // statement.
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
  // g := * covers g := T: T after * is dropped, but * after T is still kept. The swap changes g
  // and h, so it stays beside g := T.
  const std::vector<Case> cases = {
      {"the same step twice", {set, set}, 1},
      {"a step after one that covers it", {any, set}, 1},
      {"a step that covers an earlier one", {set, any}, 2},
      {"steps on different globals", {set, swap}, 2},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    // Each case starts from an empty store.
    AssumeGuarantee store(*factory, table->globalCount);
    record(store, each.steps);
    EXPECT_EQ(each.kept, stored(store));
  }
}

TEST_F(AssumeGuaranteeTest, ADuplicateNeedsNoSolver) {
  // Not quiet, so the solver's "Running " line shows whether it was consulted.
  ModelCheckingOptions::instance().quiet = false;
  AssumeGuarantee store(*factory, table->globalCount);
  EXPECT_EQ("", record(store, {assignments[2], assignments[2]}));
  // A step it does not duplicate is compared by the QBF solver.
  EXPECT_NE(std::string::npos, record(store, {assignments[1]}).find("Running "));
  // Both g := T and g := * are kept.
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
  // The only stored step, the swap, gives q exactly one environment successor.
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  ASSERT_EQ(1u, frontier.size());
  const ConcurrentState &next = *frontier.front();
  // An environment successor carries prevThread -2 and links back to q, and the thread's pc stays
  // where it was.
  EXPECT_EQ(-2, next.prevThread);
  EXPECT_EQ(q.get(), next.prev);
  EXPECT_EQ(q->threads.front().pc, next.threads.front().pc);
  // The two globals' values trade places.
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
  // h now holds g's value.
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
  // With h false the step's guard fails. The frontier is not cleared afterwards, so the single
  // entry after h is made true comes from the second call and has g true.
  q->globals->at(1) = factory->getFalse();
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  EXPECT_TRUE(frontier.empty());
  q->globals->at(1) = factory->getTrue();
  store.applyTransitionsOf(q, table->functions.front()->statements.front(), frontier);
  ASSERT_EQ(1u, frontier.size());
  EXPECT_TRUE(frontier.front()->value(0, 0)->isTrue());
}

} // namespace

namespace {

// Renders a formula through its stream operator, so formulas compare as text.
std::string text(const Formula_nodet *formula) {
  std::ostringstream out;
  out << *formula;
  return out.str();
}

TEST_F(AssumeGuaranteeTest, AppliesTheCountedTransitionsToTheExpandedStates) {
  // Two transitions of main's entry: g := T, then the swap of g and h.
  SatSymbolTable::ASTBase *entry = table->functions.front()->statements.front();
  AssumeGuarantee store(*factory, table->globalCount);
  record(store, {assignments[2], assignments[3]});
  ASSERT_EQ(2u, stored(store));
  ConcurrentStatePtr plain = stateAt(assignments[4]);
  ConcurrentStatePtr atomic = stateAt(assignments[4]);
  atomic->atomic = true;
  ConcurrentStatePtr elsewhere = stateAt(assignments[4]);
  elsewhere->threads.front().entry = assignments[1]; // no instance of the entry runs there
  struct Case {
    const char *name;
    EntrySet unbounded;
    std::vector<ConcurrentStatePtr> states;
    size_t count;
    // Per successor: whether g becomes T (else g and h are swapped).
    std::vector<bool> setsG;
  };
  // count caps how many of the entry's stored transitions apply, first in storage order. An empty
  // unbounded set, an atomic state, or a thread whose entry is not main's first statement gives
  // none. In the last case only the two plain states of the four yield a successor each.
  const std::vector<Case> cases = {
      {"both transitions", {entry}, {plain}, 2, {true, false}},
      {"only the first counted", {entry}, {plain}, 1, {true}},
      {"none counted", {entry}, {plain}, 0, {}},
      {"entry not unbounded", {}, {plain}, 2, {}},
      {"inside an atomic section", {entry}, {atomic}, 2, {}},
      {"no instance can run", {entry}, {elsewhere}, 2, {}},
      {"states in order", {entry}, {elsewhere, plain, atomic, plain}, 1, {true, true}},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    // Starts with plain, to show that applyToFrontier only appends.
    std::deque<ConcurrentStatePtr> frontier{plain};
    store.applyToFrontier(each.unbounded, each.states, {{entry, each.count}}, frontier);
    ASSERT_EQ(each.setsG.size() + 1, frontier.size());
    EXPECT_EQ(plain, frontier.front()) << "the frontier is only appended to";
    for (size_t i = 0; i < each.setsG.size(); ++i) {
      const ConcurrentState &next = *frontier[i + 1];
      EXPECT_EQ(plain.get(), next.prev);
      EXPECT_EQ(-2, next.prevThread);
      // g becomes T or takes h's old value; h keeps its value under g := T and takes g's old value
      // under the swap.
      EXPECT_EQ(each.setsG[i] ? factory->getTrue() : plain->value(1, 0), next.value(0, 0));
      EXPECT_EQ(each.setsG[i] ? plain->value(1, 0) : plain->value(0, 0), next.value(1, 0));
    }
  }

  // A disabled store applies nothing, even with the entry unbounded and a count of 2.
  store.setEnabled(false);
  std::deque<ConcurrentStatePtr> frontier;
  store.applyToFrontier({entry}, {plain}, {{entry, 2}}, frontier);
  EXPECT_TRUE(frontier.empty());
}

TEST_F(AssumeGuaranteeTest, DumpsTheStoredTransitionsByEntry) {
  AssumeGuarantee store(*factory, table->globalCount);
  std::ostringstream empty;
  store.print(empty);
  // An empty store prints only its header.
  EXPECT_EQ("[ASSUMEGUARANTEE] \n", empty.str());

  // The swap, g := h constrain 'g (a different set of globals), and g := T
  // (which the constrained step does not cover).
  record(store, {assignments[3], assignments[4], assignments[2]});
  const auto &stored = store.transitionsOf(table->functions.front()->statements.front());
  ASSERT_EQ(3u, stored.size());
  const auto &swap = stored[0]->assignments;
  ASSERT_EQ(2u, swap.size());
  // The swap's values are the symbolic globals before the step, h's for g.
  const std::string h = text(swap.at(0).generalized), g = text(swap.at(1).generalized);
  EXPECT_NE(g, h);
  // g's old value prints with a leading *, the form a fresh variable takes.
  EXPECT_EQ('*', g.front());
  ASSERT_NE(nullptr, stored[1]->condition);
  // The constrained step keeps a guard that is not simply true.
  EXPECT_FALSE(stored[1]->condition->isTrue());
  std::ostringstream out;
  store.print(out);
  // One GUARANTEE line per entry, then each stored transition as an ENV line with its guard, a
  // tab-indented line per assigned global, and a blank line.
  const std::vector<std::string> lines = {"[ASSUMEGUARANTEE] ",
                                          "[GUARANTEE] main():0",
                                          "[ENV] main():0, guard=T",
                                          "\tv0=" + h,
                                          "\tv1=" + g,
                                          "",
                                          "[ENV] main():0, guard=" + text(stored[1]->condition),
                                          "\tv0=" + h,
                                          "",
                                          "[ENV] main():0, guard=T",
                                          "\tv0=T",
                                          ""};
  std::string expected;
  for (const std::string &line : lines)
    expected += line + "\n";
  EXPECT_EQ(expected, out.str());
}

TEST_F(AssumeGuaranteeTest, SubstitutesValuesForVariablesAndFreshOnesForInputs) {
  AssumeGuarantee store(*factory, table->globalCount);
  FormulaFactory &f = *factory;
  Formula_nodet *v0 = f.mkVariable(Formula_nodet::VAR, 0), *v1 = f.mkVariable(Formula_nodet::VAR, 1);
  Formula_nodet *v2 = f.mkVariable(Formula_nodet::VAR, 2), *input = f.newVariable();
  Formula_nodet *a = f.newVariable(), *b = f.newVariable();
  // (v0 & !v1) | (input == v2) | input: v2 has no value, the input one fresh image.
  Formula_nodet *formula = f.mkOrList({f.mkAnd(v0, f.mkNot(v1)), f.mkEq(input, v2), input});
  // The values replace v0 and v1 in order; v2 gets none and stays as it is.
  Formula_nodet *result = store.substitute(formula, {a, b});
  ASSERT_NE(nullptr, result);
  ASSERT_EQ(Formula_nodet::OR, result->kind);
  ASSERT_EQ(3u, result->children.size());
  EXPECT_EQ("(" + text(a) + " & !" + text(b) + ")", text(result->children[0]));
  // Both occurrences of the input map to the same fresh image, which differs from the input.
  Formula_nodet *image = result->children[2];
  EXPECT_EQ(Formula_nodet::FRESH, image->kind);
  EXPECT_NE(input, image);
  EXPECT_EQ("(" + text(image) + " == v2)", text(result->children[1]));
  // A formula with a primed variable cannot be substituted and gives null; a constant comes back
  // as the same node.
  EXPECT_EQ(nullptr, store.substitute(f.mkOr(v0, f.mkVariable(Formula_nodet::PRIMED_VAR, 1)), {a, b}));
  EXPECT_EQ(f.getTrue(), store.substitute(f.getTrue(), {a, b}));
}

} // namespace
