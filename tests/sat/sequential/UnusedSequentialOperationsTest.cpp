// Operations of the sequential engines' states, forward execution and
// histories that no engine calls: state comparisons and printing, loop heads
// and paths, the deep, summary and union coverage tests, subsumption on inputs,
// the path-edge queue dump, the universal summary dump and the inductive
// engines' record dump.
#include "EngineHarness.h"
#include "ReferenceChecker.h"
#include "SequentialProgramFixture.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/sequential/ForwardVisitor.h"
#include "sat/sequential/InductiveLoopModelChecker.h"
#include "sat/sequential/InductiveModelChecker.h"
#include "sat/sequential/PathEdge.h"
#include "sat/sequential/QbfHistory.h"
#include "sat/sequential/SatState.h"
#include "sat/sequential/SummarizingForwardVisitor.h"
#include "sat/sequential/UniversalSATSummaryBuilder.h"
#include "sat/sequential/UniversalSATSummaryBuilder2.h"
#include "support/ProblemStatistics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Sat::Formula_nodet;
using Sat::Sequential::SatState;
using Sat::Sequential::SatStatePtr;

// Fixture over the small program unused_ops_program.bp, prepared with the qelim QBF solver; the
// states its tests build sit at main's first statement, whose liveness bits decide which variables
// the comparisons look at.
class UnusedOperationsFixture : public SmallSatProgramFixture {
protected:
  void SetUp() override {
    prepare("unused_ops_program.bp", {"--quiet", "--qbf-solver", "qelim"});
    // main is read right after prepare, so prepare has to run first.
    statement = main->statements[0];
    // Marks every variable of the statement live; tests that need dead variables reset bits
    // afterwards, starting from this all-live set.
    statement->alive.set();
  }

  // Values are given in variable order, index 0 first, and the state is always placed at the
  // fixture's statement.
  SatStatePtr stateAt(std::vector<Formula_nodet *> values, Formula_nodet *guard) {
    return SmallSatProgramFixture::stateAt(statement, std::move(values), guard);
  }

  // Null until SetUp runs; stateAt dereferences it.
  Sat::SatSymbolTable::ASTBase *statement = nullptr;
};

TEST_F(UnusedOperationsFixture, MergedFromSameAsAndAncestors) {
  Sat::FormulaFactory &f = *factory;
  Formula_nodet *a = f.newVariable();
  Formula_nodet *b = f.newVariable();
  SatStatePtr root = stateAt({a, b}, f.getTrue());
  // Both children get root as predecessor, so they share a lineage that `other` does not have.
  SatStatePtr left = std::make_shared<SatState>(statement, root);
  SatStatePtr right = std::make_shared<SatState>(statement, root);
  SatStatePtr other = stateAt({a, b}, f.getTrue());
  // Folding right into left is what makes right count as merged into left and puts it among left's
  // ancestors after root.
  left->merge(f, right);
  EXPECT_TRUE(left->isMergedFrom(*left));
  EXPECT_TRUE(left->isMergedFrom(*right));
  EXPECT_FALSE(left->isMergedFrom(*other));
  EXPECT_EQ(std::vector<SatStatePtr>({root, right}), left->ancestors());
  EXPECT_TRUE(root->ancestors().empty());

  const uint32_t before = ProblemStatistics::instance->homomorphDiscardedStates;
  EXPECT_TRUE(root->sameAs(*other));
  // Variable 1 becomes dead, so the fresh second value of deadDiffers is ignored.
  statement->alive.reset(1);
  SatStatePtr deadDiffers = stateAt({a, f.newVariable()}, f.getTrue());
  EXPECT_TRUE(root->sameAs(*deadDiffers)) << "dead variables are not compared";
  // Differs in live variable 0 (b instead of a).
  EXPECT_FALSE(root->sameAs(*stateAt({b, b}, f.getTrue())));
  // Same values, but the guard is a fresh variable instead of true.
  EXPECT_FALSE(root->sameAs(*stateAt({a, b}, f.newVariable())));
  SatStatePtr ownEdge = stateAt({a, b}, f.getTrue());
  // Marking the state as its own entry is enough to make it differ from root, whose values and
  // guard are the same.
  ownEdge->setEntrySelf();
  EXPECT_FALSE(root->sameAs(*ownEdge));
  EXPECT_EQ(before + 2, ProblemStatistics::instance->homomorphDiscardedStates);
}

TEST_F(UnusedOperationsFixture, StatePrinters) {
  Sat::FormulaFactory &f = *factory;
  Formula_nodet *a = f.newVariable();
  SatStatePtr caller = stateAt({a, f.getTrue()}, f.getTrue());
  // The second statement gives pc=1 in the print; caller, stack depth and the dontTouchAgain flag
  // are set so they show up with non-default values.
  SatStatePtr state = std::make_shared<SatState>(main->statements[1], caller);
  state->caller = caller;
  state->stackDepth = 1;
  state->dontTouchAgain = true;
  std::ostringstream plain;
  state->print(plain);
  // Header shared by both prints; the two prints differ only in how variable 0's value is written.
  const std::string expected = "] ('main': pc=1, caller=0 @ " + std::to_string(caller->serial) +
                               ", stackDepth=1, recursionDepth=0, prev=0, #variables: 2, guard=T, "
                               "afterNondetSummary: 0, pathEdgeContainsNondetSummary: 0, dontTouchAgain: 1, "
                               "excludeFromNondet: 0)\n";
  // Without a factory, the choice in variable 0 prints as `*` followed by its index.
  EXPECT_EQ("[STATE @ " + std::to_string(state->serial) + expected + "0=*" + std::to_string(a->index) + "\n1=T\n",
            plain.str());
  std::ostringstream numbered;
  state->print(numbered, f);
  // With the factory, the same value prints as 0 instead.
  EXPECT_EQ("[STATE @ " + std::to_string(state->serial) + expected + "0=0\n1=T\n", numbered.str());
}

TEST_F(UnusedOperationsFixture, UnionOfStoredStatesCoversWhatNoneCoversAlone) {
  Sat::FormulaFactory &f = *factory;
  statement->alive.reset();
  // Only variable 0 is compared, so the differing second values (fresh in the candidate, F in the
  // stored states) do not matter.
  statement->alive.set(0);
  Sat::Sequential::QbfHistory history(*table);
  SatStatePtr candidate = stateAt({f.newVariable(), f.newVariable()}, f.getTrue());
  SatStatePtr onlyTrue = stateAt({f.getTrue(), f.getFalse()}, f.getTrue());
  SatStatePtr onlyFalse = stateAt({f.getFalse(), f.getFalse()}, f.getTrue());
  SatStatePtr mergedAway = stateAt({f.getFalse(), f.getFalse()}, f.getTrue());
  mergedAway->dontTouchAgain = true;
  CapturedOutput output;
  // Candidate's variable 0 is free, so T alone does not cover it.
  EXPECT_FALSE(history.checkStateFixpointAll({onlyTrue}, *candidate));
  EXPECT_FALSE(history.checkStateFixpointAll({onlyTrue, mergedAway}, *candidate));
  // T and F together cover every value of a free Boolean.
  EXPECT_TRUE(history.checkStateFixpointAll({onlyTrue, onlyFalse}, *candidate));
  // Path-edge form: the states are their own entries.
  for (const SatStatePtr &state : {candidate, onlyTrue, onlyFalse})
    state->setEntrySelf();
  EXPECT_TRUE(history.checkPathEdgeFixpointAll({onlyTrue, onlyFalse}, *candidate));
  const std::string text = output.text();
  // The dump lists the candidate (X) and each stored state (Y0, Y1) by variable 0's value before
  // the solver runs.
  EXPECT_NE(std::string::npos, text.find("X:   ?\nY0:  T\nY1:  F\nRunning ")) << text;
}

TEST_F(UnusedOperationsFixture, SummaryAndDeepFixpoints) {
  Sat::FormulaFactory &f = *factory;
  Sat::Sequential::QbfHistory history(*table);
  // Builds a state one call deep: its entry holds `value`, and the entry's caller sits at a call
  // site holding `siteValue`.
  auto callChain = [&](Formula_nodet *siteValue, Formula_nodet *value) {
    SatStatePtr site = stateAt({siteValue, f.getFalse()}, f.getTrue());
    SatStatePtr entry = stateAt({value, f.getFalse()}, f.getTrue());
    entry->caller = site;
    SatStatePtr state = std::make_shared<SatState>(statement, entry);
    state->stackDepth = 1;
    return state;
  };
  CapturedOutput output;
  // The same constants everywhere: nothing to compare.
  EXPECT_TRUE(history.checkSummaryFixpoint(*callChain(f.getTrue(), f.getTrue()), *callChain(f.getTrue(), f.getTrue())));
  EXPECT_FALSE(
      history.checkSummaryFixpoint(*callChain(f.getTrue(), f.getTrue()), *callChain(f.getFalse(), f.getTrue())));
  // Two different fresh site values still pass, since each is unconstrained.
  EXPECT_TRUE(
      history.checkSummaryFixpoint(*callChain(f.newVariable(), f.getTrue()), *callChain(f.newVariable(), f.getTrue())));
  // A constant stored site does not cover a free one on the other side.
  EXPECT_FALSE(
      history.checkSummaryFixpoint(*callChain(f.getTrue(), f.getTrue()), *callChain(f.newVariable(), f.getTrue())));
  // Without a call site there is nothing to compare against.
  EXPECT_FALSE(history.checkSummaryFixpoint(*stateAt({f.getTrue(), f.getTrue()}, f.getTrue()),
                                            *callChain(f.getTrue(), f.getTrue())));

  SatStatePtr shallow = stateAt({f.getTrue(), f.getTrue()}, f.getTrue());
  SatStatePtr deep = stateAt({f.getTrue(), f.getTrue()}, f.getTrue());
  deep->caller = stateAt({f.getTrue(), f.getTrue()}, f.getTrue());
  // One state has a caller level and the other has none, so the depths differ.
  EXPECT_FALSE(history.checkDeepFixpoint(*shallow, *deep)) << "stacks of different depth";
  SatStatePtr deep2 = stateAt({f.getTrue(), f.getTrue()}, f.getTrue());
  deep2->caller = stateAt({f.getTrue(), f.getTrue()}, f.getTrue());
  EXPECT_TRUE(history.checkDeepFixpoint(*deep, *deep2));
  deep2->caller = stateAt({f.getFalse(), f.getTrue()}, f.getTrue());
  EXPECT_FALSE(history.checkDeepFixpoint(*deep, *deep2)) << "a caller level differs";
  const std::string text = output.text();
  EXPECT_NE(std::string::npos, text.find("Checking summary fixpoint @ main:0\n")) << text;
  EXPECT_NE(std::string::npos, text.find("Checking deep fixpoint @ main:0\n")) << text;
}

TEST_F(UnusedOperationsFixture, CoveredOnInputs) {
  Sat::FormulaFactory &f = *factory;
  Sat::Sequential::SummarizingForwardVisitor::EdgeLists edges;
  // Edge lists are passed in; pruning stays on.
  Sat::Sequential::SummarizingForwardVisitor visitor(table, /*noPruning=*/false, nullptr, &edges);
  Formula_nodet *a = f.newVariable();
  SatStatePtr stored = stateAt({f.newVariable(), f.getTrue()}, f.getTrue());
  CapturedOutput output;
  // Variable 1 differs (T stored, F here) yet the state is covered.
  EXPECT_TRUE(visitor.isCoveredOnInputs(*stored, *stateAt({a, f.getFalse()}, f.getTrue())))
      << "only the globals and parameters are inputs";
  EXPECT_FALSE(visitor.isCoveredOnInputs(*stateAt({f.getTrue(), f.getTrue()}, f.getTrue()),
                                         *stateAt({f.getFalse(), f.getTrue()}, f.getTrue())));
  // Same values as the covered case, but a false guard is passed, and the result flips.
  EXPECT_FALSE(visitor.isCoveredOnInputs(*stored, *stateAt({a, f.getTrue()}, f.getTrue()), f.getFalse()))
      << "the given guard stands in for the stored one";
  // An empty list of extra states still yields subsumption here.
  EXPECT_TRUE(visitor.checkSubsumption(*stored, *stateAt({a, f.getTrue()}, f.getTrue()), {}));
  EXPECT_NE(std::string::npos, output.text().find("Running ")) << output.text();
}

TEST(LoopHeadsAndPaths, GotosOnCyclesNameTheirTargets) {
  setEngineOptions({"--quiet"});
  BuiltProgram built(R"(decl g;
void main()
begin
  decl x;
  x := T;
  while (g) do x := !x; od
  assert(x);
end
)");
  Sat::Sequential::ForwardVisitor visitor(built.table(), /*noPruning=*/false);
  Sat::SatSymbolTable::Function *main = built.table()->functions.front();
  // The while loop has to give at least one head.
  const std::vector<Sat::SatSymbolTable::ASTBase *> heads = visitor.loopHeads(main);
  ASSERT_FALSE(heads.empty());
  // Heads found only from backward edges must be among all heads.
  for (Sat::SatSymbolTable::ASTBase *head : visitor.loopHeads(main, /*backwardOnly=*/true))
    EXPECT_NE(heads.end(), std::find(heads.begin(), heads.end(), head));
  visitor.loopHeadStates();
  const std::vector<SatStatePtr> &states = visitor.getSuccessors();
  // One state per loop head, plus one more at main's first statement, placed last.
  ASSERT_EQ(heads.size() + 1, states.size());
  EXPECT_EQ(main->statements.front(), states.back()->pc);

  SatStatePtr first = states.front();
  SatStatePtr second = std::make_shared<SatState>(main->statements.front(), first);
  // The path walks predecessors back from second, so second comes first and its predecessor
  // follows.
  const std::vector<SatStatePtr> path = visitor.pathTo(second);
  EXPECT_EQ(std::vector<SatStatePtr>({second, first}), path);
  // Only constructing and destroying a default builder is exercised.
  Sat::Sequential::UniversalSATSummaryBuilder2 emptyBuilder;
}

TEST_F(UnusedOperationsFixture, PathEdgeQueueDump) {
  Sat::FormulaFactory &f = *factory;
  // Returns main's first statement of the given kind, or null if there is none; the assertion
  // below needs all five kinds.
  auto firstOf = [&](int32_t kind) -> Sat::SatSymbolTable::ASTBase * {
    for (Sat::SatSymbolTable::ASTBase *candidate : main->statements)
      if (candidate->kind == kind)
        return candidate;
    return nullptr;
  };
  Sat::SatSymbolTable::ASTBase *assign = firstOf(Sat::SatSymbolTable::ASSIGN);
  Sat::SatSymbolTable::ASTBase *jump = firstOf(Sat::SatSymbolTable::GOTO);
  Sat::SatSymbolTable::ASTBase *call = firstOf(Sat::SatSymbolTable::CALL);
  Sat::SatSymbolTable::ASTBase *check = firstOf(Sat::SatSymbolTable::ASSERT);
  Sat::SatSymbolTable::ASTBase *ret = firstOf(Sat::SatSymbolTable::RETURN);
  ASSERT_TRUE(assign && jump && call && check && ret);
  // Assign has to come before goto by number for the expected order to test number ordering rather
  // than kind.
  ASSERT_LT(assign->number, jump->number);
  Sat::Sequential::PathEdge edge(&f, /*merging=*/true, main, /*containsNondetSummary=*/false);
  std::ostringstream empty;
  edge.print(empty);
  // An empty queue prints only its header.
  EXPECT_EQ("[StateQueueCT]\n", empty.str());

  // Pushed in reverse of the expected order, so the dump order comes from the queue's keys and not
  // from push order.
  for (Sat::SatSymbolTable::ASTBase *at : {ret, call, jump, assign})
    edge.push(SmallSatProgramFixture::stateAt(at, {f.getTrue(), f.getTrue()}, f.getTrue()));
  SatStatePtr nondet = SmallSatProgramFixture::stateAt(check, {f.getTrue(), f.getTrue()}, f.getTrue());
  // This flag puts the assert state in the nondeterministic-summary queue, which prints first.
  nondet->pathEdgeContainsNondetSummary = true;
  edge.push(nondet);
  // The nondeterministic-summary queue first; each in key order: ordinary
  // statements by number, then calls, then returns.
  auto line = [](int priority, const char *word, const Sat::SatSymbolTable::ASTBase *at) {
    return std::to_string(priority) + ": " + word + " @ " + std::to_string(at->number) + "\n";
  };
  std::ostringstream out;
  edge.print(out);
  // Ordinary statements share priority 1 and are sorted by number; calls get 5 and returns 6.
  EXPECT_EQ("[StateQueueCT]\n" + line(1, "assert", check) + line(1, "assign", assign) + line(1, "goto", jump) +
                line(5, "call", call) + line(6, "return", ret),
            out.str());
}

TEST(UniversalSummaryDump, CallsAreWrittenOutOverTheirInputs) {
  setEngineOptions({"--quiet"});
  // h's summary keeps its two calls of k as references to k's summary; the
  // dump writes each out, with a choice of its own. g0 is written twice
  // (a version of its own, the entry value again); g2 never.
  BuiltProgram program("decl g0, g1, g2;\n"
                       "bool k(p) begin assert(p); g0 := !g0; return p & *; end\n"
                       "bool h(q) begin decl r, s; assume(q | g1); r := k(q | g0); s := k(r); g1 := r; return !s; end\n"
                       "void main() begin decl z; z := h(g1); assert(g0); end\n");
  Internal::InternalSymbolTable::ASTFunction *h = nullptr;
  for (Internal::InternalSymbolTable::ASTFunction *function : program.internal().functions)
    if (function->getName() == "h")
      h = function;
  ASSERT_NE(nullptr, h);
  Sat::Sequential::UniversalSATSummaryBuilder builder(&program.internal(), std::make_shared<Sat::FormulaFactory>());
  Sat::Sequential::UniversalSummary *summary = nullptr;
  {
    CapturedOutput buildLines;
    summary = builder.getSummary(h);
  }
  ASSERT_NE(nullptr, summary);
  std::ostringstream out;
  out << *summary;
  // Two assertion entries, one per call of k, and two choices, *0 and *1, one per call, show each
  // call written out on its own inputs.
  EXPECT_EQ("[UniversalSummary]\n"
            "guard=(v3 | v1)\n"
            "assertions={((v3 | v1) & !(v3 | v0)),((v3 | v1) & !((v3 | v0) & *0))}\n"
            "globals:\n"
            "\tv0=v0\n"
            "\tv1=((v3 | v0) & *0)\n"
            "return values:\n"
            "\tr0=!(((v3 | v0) & *0) & *1)\n",
            out.str());
}

// Gives a test the engine's records to fill by hand.
template <typename Engine> class RecordsByHand : public Engine {
public:
  using Engine::Engine;
  // Replaces any pairs already recorded for the statement; records are keyed by statement.
  void record(const Sat::SatSymbolTable::ASTBase *statement,
              std::vector<std::pair<Formula_nodet *, Formula_nodet *>> pairs) {
    this->records[statement].assertions = std::move(pairs);
  }
};

// The records `fill` gives an `Engine` on `table`, as the engine dumps them.
template <typename Engine, typename Fill> std::string recordsDump(Sat::SatSymbolTable *table, const Fill &fill) {
  // The engine is only constructed on the table; no check runs before the records are filled and
  // printed.
  RecordsByHand<Engine> engine(table);
  fill(engine);
  std::ostringstream out;
  engine.printRecords(out);
  return out.str();
}

TEST(InductionRecordsDump, OneLinePerStatementInProgramOrder) {
  setEngineOptions({"--quiet"});
  BuiltProgram program(R"(decl g;
void f()
begin
  assert(g);
end
void main()
begin
  f();
  assert(!g);
end
)");
  Sat::SatSymbolTable::Function *main = program.table()->functions[0];
  Sat::SatSymbolTable::Function *f = program.table()->functions[1];
  // Functions are indexed from the table, so main is checked to be at index 0 before the expected
  // order relies on it.
  ASSERT_EQ("main", main->getName());
  Sat::FormulaFactory &factory = program.factory();
  // Variable 0 prints as v0 in the dump.
  Formula_nodet *g = factory.mkVariable(Formula_nodet::VAR, 0);
  Formula_nodet *choice = factory.newVariable();
  // The choice prints by its factory index, so the expected text is built from that index.
  const std::string c = "*" + std::to_string(choice->index);
  // Filled out of order: the dump goes by function, then statement number.
  auto fill = [&](auto &engine) {
    engine.record(f->statements[0], {{factory.getTrue(), g}, {choice, factory.mkNot(g)}});
    engine.record(main->statements[1], {});
    engine.record(main->statements[0], {{factory.mkAnd(g, choice), factory.getFalse()}});
  };
  // main's statement 0, then main's statement 1 (empty), then f's statement 0, following the
  // table's function order and not the fill order.
  const std::string expected = "[STEP] (assumptions={}, assertions={{(v0 & " + c + "),F},})\n" +
                               "[STEP] (assumptions={}, assertions={})\n" +
                               "[STEP] (assumptions={}, assertions={{T,v0},{" + c + ",!v0},})\n";
  struct Case {
    const char *engine;
    std::string dump;
  };
  // Both engines get the same program and fill, so their dumps have to match the one expected
  // text.
  const Case cases[] = {
      {"inductive", recordsDump<Sat::Sequential::InductiveModelChecker>(program.table(), fill)},
      {"inductive loop", recordsDump<Sat::Sequential::InductiveLoopModelChecker>(program.table(), fill)},
  };
  for (const Case &run : cases) {
    // Names the engine whose dump differs.
    SCOPED_TRACE(run.engine);
    EXPECT_EQ(expected, run.dump);
  }
}

} // namespace
