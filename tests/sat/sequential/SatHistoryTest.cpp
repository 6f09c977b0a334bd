// SAT-based path fixpoint tests: the constant shortcuts (no solver), the
// solver's answer on symbolic values, the difference formula and the search
// for earlier states on the same stack.
#include "SequentialProgramFixture.h"

#include "sat/MinisatSolver.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/SatHistory.h"

#include <gtest/gtest.h>

namespace {

using Sat::Formula_nodet;
using Sat::Sequential::SatHistory;
using Sat::Sequential::SatState;
using Sat::Sequential::SatStatePtr;

const char *const program = R"(decl g, h;
void f()
begin
  g := !g;
  return;
end

void main()
begin
  g := T;
  f();
  f();
  h := g;
end
)";

// Each test gets a new fixture object, so `built` parses and prepares the program again for every
// test, and earlier tests cannot change it.
class SatHistoryTest : public ::testing::Test {
protected:
  // The option list is copied by value and given a dummy program path before it is handed to the
  // process-wide option parser.
  void SetUp() override { setEngineOptions({"--quiet"}); }

  // Builds a state at `pc` that owns its own value vector, so two states made here never share a
  // vector even when they hold the same nodes. No previous state, caller or entry is set.
  SatStatePtr state(Sat::SatSymbolTable::ASTBase *pc, std::vector<Formula_nodet *> values,
                    Formula_nodet *guard = nullptr) {
    auto result = std::make_shared<SatState>(pc);
    result->variables = std::make_shared<SatState::Variables>(std::move(values));
    // A null guard becomes the constant true, so callers only pass a guard when a case needs one.
    result->guard = guard ? guard : factory().getTrue();
    return result;
  }
  Sat::FormulaFactory &factory() { return built.factory(); }
  Formula_nodet *T() { return factory().getTrue(); }
  Formula_nodet *F() { return factory().getFalse(); }

  BuiltProgram built{program};
};

TEST_F(SatHistoryTest, EmptyPathIsNoFixpointAndStaysEmpty) {
  SatHistory::StateList path;
  SatStatePtr x = state(built.statement("main", 0), {T(), F()});
  EXPECT_FALSE(SatHistory::checkPathFixpoint(path, x));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(SatHistory::checkSummaryPathFixpoint(path, x));
  EXPECT_TRUE(path.empty());
}

TEST_F(SatHistoryTest, PathFixpointCases) {
  Sat::SatSymbolTable::ASTBase *pc = built.statement("main", 0);
  Formula_nodet *a = factory().newVariable();
  Formula_nodet *b = factory().newVariable();
  struct Case {
    const char *name;
    std::vector<std::vector<Formula_nodet *>> earlier;
    std::vector<Formula_nodet *> latest;
    Formula_nodet *latestGuard;
    bool fixpoint;
    bool solverRuns;
  };
  // Walk-through of "every pair differs in a constant": {T,F} against {T,T} differs in the second
  // value, and {F,F} against {T,T} differs in the first. Every earlier state drops before any
  // solver runs, so the answer is false. In the last case, {F,b} drops on its first constant and
  // {T,a} against {T,b} goes to the solver, where the free inputs a and b can differ.
  const std::vector<Case> cases = {
      {"equal constants", {{T(), F()}}, {T(), F()}, nullptr, true, false},
      {"every pair differs in a constant", {{T(), F()}, {F(), F()}}, {T(), T()}, nullptr, false, false},
      {"free inputs can differ", {{a, F()}}, {b, F()}, nullptr, false, true},
      {"one input on both sides", {{a, T()}}, {a, T()}, nullptr, true, true},
      {"guard forces equal values", {{a, F()}}, {b, F()}, factory().mkEq(a, b), true, true},
      {"a constant pair drops, a symbolic one decides", {{T(), a}, {F(), b}}, {T(), b}, nullptr, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SatHistory::StateList path;
    for (const auto &values : c.earlier)
      path.push_back(state(pc, values));
    SatStatePtr latest = state(pc, c.latest, c.latestGuard);
    bool answer = false;
    std::string output;
    {
      // The solver announces itself on standard output, so capturing that output is how the test
      // learns whether it ran. The capture ends at the closing brace, before the expectations
      // print anything.
      CapturedOutput captured;
      answer = SatHistory::checkPathFixpoint(path, latest);
      output = captured.text();
    }
    EXPECT_EQ(c.fixpoint, answer);
    // Whatever the answer, a non-empty path grows by exactly one state, and that state is the
    // latest one.
    EXPECT_EQ(c.earlier.size() + 1, path.size());
    EXPECT_EQ(latest, path.back());
    // The solver line is printed also with --quiet.
    EXPECT_EQ(c.solverRuns, output.compare(0, 16, "Running MiniSAT,") == 0) << output;
  }
}

// Each state built by the lambda sits at f's statement 1. Its previous state, at f's statement 0,
// has `callSite` as its caller, so both sides of the check come from the same call in main.
TEST_F(SatHistoryTest, SummaryPathFixpointOnEqualConstants) {
  SatStatePtr callSite = state(built.statement("main", 1), {T(), F()});
  auto withCallSite = [&](std::vector<Formula_nodet *> values) {
    SatStatePtr predecessor = state(built.statement("f", 0), values);
    predecessor->caller = callSite;
    SatStatePtr result = state(built.statement("f", 1), values);
    result->prev = predecessor;
    return result;
  };
  SatHistory::StateList path{withCallSite({T(), F()})};
  // Equal constants on both sides make a fixpoint, and the candidate is still appended, which
  // brings the path to two states.
  EXPECT_TRUE(SatHistory::checkSummaryPathFixpoint(path, withCallSite({T(), F()})));
  EXPECT_EQ(2u, path.size());
  SatHistory::StateList differing{withCallSite({T(), F()})};
  // The first value differs (T against F), so the states do not match.
  EXPECT_FALSE(SatHistory::checkSummaryPathFixpoint(differing, withCallSite({F(), F()})));
}

TEST_F(SatHistoryTest, DifferenceFormula) {
  Sat::SatSymbolTable::ASTBase *pc = built.statement("main", 0);
  Formula_nodet *a = factory().newVariable();
  Formula_nodet *b = factory().newVariable();
  SatStatePtr first = state(pc, {a, T()});
  // This state is constructed from `first` rather than from its own value list. The difference
  // formula against it is expected to fold to the constant false.
  SatStatePtr sharing = std::make_shared<SatState>(pc, first);
  EXPECT_EQ(F(), SatHistory::differenceFormula(factory(), *first, *sharing));

  SatStatePtr second = state(pc, {b, T()});
  Formula_nodet *differs = SatHistory::differenceFormula(factory(), *first, *second);
  Sat::MinisatSolver solver;
  // The difference formula is satisfiable while a and b are free. Adding a = b makes it
  // unsatisfiable, so the difference lies only in the first value.
  EXPECT_TRUE(Sat::Sequential::checkFormula(solver, differs, /*quiet=*/true));
  EXPECT_FALSE(Sat::Sequential::checkFormula(solver, factory().mkAnd(differs, factory().mkEq(a, b)), true));

  // Own vectors holding the same nodes differ nowhere.
  SatStatePtr same = state(pc, {a, T()});
  EXPECT_EQ(F(), SatHistory::differenceFormula(factory(), *first, *same));
}

TEST_F(SatHistoryTest, StatesOnSameStack) {
  Sat::SatSymbolTable::ASTBase *callA = built.statement("main", 1);
  Sat::SatSymbolTable::ASTBase *callB = built.statement("main", 2);
  Sat::SatSymbolTable::ASTBase *body = built.statement("f", 0);
  Sat::SatSymbolTable::ASTBase *mainStart = built.statement("main", 0);
  // Builds a chain link with equal constant values. Only the previous state, the caller and the
  // stack depth vary between links.
  auto link = [&](Sat::SatSymbolTable::ASTBase *pc, const SatStatePtr &prev, const SatStatePtr &caller,
                  uint32_t depth) {
    SatStatePtr result = state(pc, {T(), T()});
    result->prev = prev;
    result->caller = caller;
    result->stackDepth = depth;
    return result;
  };
  // The chain runs start → callerA → inA → callerB → inB → callerA2 → inA2, with depth 1 inside f
  // and depth 0 in main.
  SatStatePtr start = link(mainStart, nullptr, nullptr, 0);
  SatStatePtr callerA = link(callA, start, nullptr, 0);
  SatStatePtr inA = link(body, callerA, callerA, 1);
  SatStatePtr callerB = link(callB, inA, nullptr, 0);
  SatStatePtr inB = link(body, callerB, callerB, 1);
  SatStatePtr callerA2 = link(callA, inB, nullptr, 0);
  SatStatePtr inA2 = link(body, callerA2, callerA2, 1);
  // Nearest first; the state reached from the other call site is left out.
  EXPECT_EQ(SatHistory::StateList({inA}), SatHistory::statesOnSameStack(inA2));
  // At depth 0, the only earlier state in main at the same statement is callerA. callerB is at
  // another statement.
  EXPECT_EQ(SatHistory::StateList({callerA}), SatHistory::statesOnSameStack(callerA2));
  // The first state has no previous state, so nothing is returned.
  EXPECT_TRUE(SatHistory::statesOnSameStack(start).empty());
}

TEST_F(SatHistoryTest, AddStateAppends) {
  // The history is given a null argument; appending and reading back states is all this test
  // exercises.
  SatHistory history(nullptr);
  SatStatePtr a = state(built.statement("main", 0), {T(), T()});
  SatStatePtr b = state(built.statement("main", 1), {T(), T()});
  history.addState(a);
  history.addState(b);
  ASSERT_EQ(2u, history.getStates().size());
  EXPECT_EQ(a, history.getStates().front());
  EXPECT_EQ(b, history.getStates().back());
}

} // namespace
