// Units of the summarisation engine's data structures: state instantiation
// and merging, the QBF history's solver-free decisions, the path-edge queue.
#include "EngineHarness.h"
#include "ReferenceChecker.h"
#include "SequentialProgramFixture.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/Cnf.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/QCnf.h"
#include "sat/QelimLibSolver.h"
#include "sat/SatASTBuilder.h"
#include "sat/sequential/PathEdge.h"
#include "sat/sequential/QbfHistory.h"
#include "sat/sequential/SatState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using Sat::Formula_nodet;
using Sat::Sequential::SatState;
using Sat::Sequential::SatStatePtr;

class SequentialFixture : public SmallSatProgramFixture {
protected:
  // Every test in this fixture starts from the small program with quiet options.
  void SetUp() override { prepare("sum_unit_program.bp", {"--quiet"}); }
};

TEST_F(SequentialFixture, SubstitutionSharesInputsWithinOneMemoOnly) {
  Sat::FormulaFactory &f = *factory;
  SatStatePtr state = stateAt(main->statements[0], {f.newVariable(), f.newVariable()}, f.getTrue());
  Sat::FormulaMap memo;
  // A constant contains no variable to replace, so it comes back as the same node and the memo
  // stays empty.
  EXPECT_EQ(f.getTrue(), Sat::Sequential::substituteState(f, f.getTrue(), memo, *state, nullptr));
  EXPECT_TRUE(memo.empty());
  Formula_nodet *choice = f.newVariable();
  Formula_nodet *twice = f.mkAnd(choice, f.mkNot(choice));
  // For choice ∧ ¬choice, both occurrences of `choice` must map to one replacement node. That is
  // why the right child's operand is checked against the left child.
  Formula_nodet *first = Sat::Sequential::substituteState(f, twice, memo, *state, nullptr);
  // This is an ASSERT, so the test stops here before indexing `children` of a node that is not an
  // AND.
  ASSERT_EQ(Formula_nodet::AND, first->kind);
  EXPECT_EQ(first->children[0], first->children[1]->left) << "one fresh input for both occurrences";
  Sat::FormulaMap other;
  Formula_nodet *second = Sat::Sequential::substituteState(f, twice, other, *state, nullptr);
  EXPECT_NE(first->children[0], second->children[0]) << "a new memo draws new inputs";
  // Two variable nodes of one index are one key.
  Sat::FormulaMap vars;
  // A VAR node of index 1 is replaced by the state's value at index 1. A second node built
  // separately with the same index reuses the memo entry.
  Formula_nodet *a = Sat::Sequential::substituteState(f, f.mkVariable(Formula_nodet::VAR, 1), vars, *state, nullptr);
  Formula_nodet *b = Sat::Sequential::substituteState(f, f.mkVariable(Formula_nodet::VAR, 1), vars, *state, nullptr);
  EXPECT_EQ((*state->variables)[1], a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(1u, vars.size());
}

// Values of an arbitrary state made on first read: every state that
// descends from it reads one input per index, also after a write copied
// the part of the values that holds it; another such state has its own.
TEST_F(SequentialFixture, UnreadInputsAreMadeOncePerArbitraryState) {
  Sat::FormulaFactory &f = *factory;
  auto unread = [&](Sat::SatSymbolTable::ASTBase *statement) {
    auto state = std::make_shared<Sat::Sequential::SatState>(statement);
    // Both the values and the unread inputs start as two null slots, so every value is created
    // only when it is first read.
    state->variables = std::make_shared<Sat::Sequential::SatState::Variables>(2, nullptr);
    state->unreadInputs = std::make_shared<Sat::Sequential::SatState::UnreadInputs>(2, nullptr);
    state->guard = f.getTrue();
    return state;
  };
  SatStatePtr seed = unread(main->statements[1]);
  auto written = std::make_shared<Sat::Sequential::SatState>(main->statements[1], seed);
  // The values are unshared before the write, so setting index 0 does not change what `seed` or
  // later states built from it see.
  written->unshareVariables();
  written->variables->set(0, f.getFalse());
  auto sibling = std::make_shared<Sat::Sequential::SatState>(main->statements[1], seed);
  // peekValue reports that index 1 has not been created yet, and the check itself creates nothing.
  EXPECT_EQ(nullptr, written->peekValue(1));
  auto twin = std::make_shared<Sat::Sequential::SatState>(main->statements[1], seed);
  EXPECT_TRUE(twin->sameAs(*sibling)) << "one input not made yet, read through both";
  // The first read of index 1, made through `written`, creates a FRESH node. The next three reads
  // through sibling, seed and a substitution all get that same node.
  Formula_nodet *input = written->valueAt(1, f);
  ASSERT_EQ(Formula_nodet::FRESH, input->kind);
  EXPECT_EQ(input, sibling->valueAt(1, f));
  EXPECT_EQ(input, seed->valueAt(1, f));
  EXPECT_EQ(f.getFalse(), written->valueAt(0, f));
  Sat::FormulaMap memo;
  EXPECT_EQ(input, Sat::Sequential::substituteState(f, f.mkVariable(Formula_nodet::VAR, 1), memo, *sibling, nullptr));

  SatStatePtr other = unread(main->statements[1]);
  EXPECT_FALSE(other->sameAs(*seed)) << "inputs of two arbitrary states differ";
  EXPECT_NE(input, other->valueAt(1, f));
  // Every value in `other` differs from the matching value in `sibling`. The merge therefore gives
  // each index a new node that matches neither side's value nor `other`'s unread input.
  other->merge(f, sibling);
  for (size_t i = 0; i < 2; ++i) {
    Formula_nodet *merged = (*other->variables)[i];
    ASSERT_NE(nullptr, merged) << "a merge reads every value";
    EXPECT_NE(sibling->valueAt(i, f), merged);
    EXPECT_NE(other->unreadInputs->at(i), merged);
  }
}

TEST_F(SequentialFixture, MergeSelectsByModel) {
  Sat::FormulaFactory &f = *factory;
  Formula_nodet *a = f.newVariable();
  // Index 0 differs (T against F), so merging needs a selector there. Index 1 holds `a` on both
  // sides and stays that node.
  SatStatePtr absorbing = stateAt(main->statements[1], {f.getTrue(), a}, f.getTrue());
  SatStatePtr absorbed = stateAt(main->statements[1], {f.getFalse(), a}, f.getTrue());
  absorbing->merge(f, absorbed);
  ASSERT_EQ(1u, absorbing->merged.size());
  EXPECT_TRUE(absorbed->dontTouchAgain);
  EXPECT_EQ(a, (*absorbing->variables)[1]) << "equal values stay one node";
  Formula_nodet *selector = absorbing->merged[0].selector;
  for (bool chooseAbsorbed : {true, false}) {
    SCOPED_TRACE(chooseAbsorbed);
    Sat::Cnf cnf;
    // Forcing the selector to true must make index 0 take the absorbed state's false, which this
    // solver reports as 0. Forcing it to false gives the absorbing state's true, reported as 2.
    // resolveMerged then names the state the model chose.
    Formula_nodet *wanted = chooseAbsorbed ? selector : f.mkNot(selector);
    Sat::Sequential::SatState &state = *absorbing;
    // Visited marks are cleared on both roots before each encoding, because the previous iteration
    // encoded the same nodes into another Cnf.
    selector->clearVisited();
    (*state.variables)[0]->clearVisited();
    wanted->addToCnf(cnf);
    const uint32_t value = (*state.variables)[0]->toCnf(cnf);
    Sat::MinisatSolver solver;
    ASSERT_TRUE(solver.solve(cnf));
    EXPECT_EQ(chooseAbsorbed ? 0 : 2, solver.value(value)) << "the multiplexed value follows the selector";
    EXPECT_EQ(chooseAbsorbed ? absorbed : absorbing, Sat::Sequential::resolveMerged(absorbing, solver));
  }
}

TEST_F(SequentialFixture, HistoryDecidesConstantsWithoutSolver) {
  Sat::FormulaFactory &f = *factory;
  Sat::Sequential::QbfHistory history(*table);
  Sat::SatSymbolTable::ASTBase *statement = main->statements[0];
  struct Case {
    const char *name;
    std::vector<Formula_nodet *> stored, candidate;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"differing constants, even if dead", {f.getTrue(), f.getTrue()}, {f.getTrue(), f.getFalse()}, false},
      {"equal constants, true guard", {f.getTrue(), f.getFalse()}, {f.getTrue(), f.getFalse()}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool covered = false;
    std::string output;
    {
      CapturedOutput captured;
      // The candidate's guard is a new free variable, yet constants alone decide both cases: no
      // "Running" line may appear.
      covered = history.checkStateFixpoint(*stateAt(statement, c.stored, f.getTrue()),
                                           *stateAt(statement, c.candidate, f.newVariable()));
      output = captured.text();
    }
    EXPECT_EQ(c.covered, covered);
    EXPECT_EQ(std::string::npos, output.find("Running")) << output;
  }
}

// The value vectors decide coverage as the QBF does: the stored side's inputs
// are its own, also where it shares nodes with the candidate.
TEST_F(SequentialFixture, ProjectionAnswersAsTheQbf) {
  Sat::FormulaFactory &f = *factory;
  Formula_nodet *a = f.newVariable(), *b = f.newVariable(), *c = f.newVariable();
  struct Case {
    const char *name;
    Formula_nodet *storedGuard, *candidateGuard;
    std::vector<Formula_nodet *> stored, candidate;
    bool covered;
  };
  // Worked cases: with stored {a}, the stored side picks its own a equal to the candidate's ¬a, so
  // it is covered. Stored {a,a} always has two equal values, while candidate {a,¬a} never does, so
  // it is not covered. With stored guard b and stored value ¬b, the stored value must be false,
  // but the candidate's `a` may be true, so it is not covered. An unsatisfiable candidate guard is
  // covered even when the stored guard is false.
  const std::vector<Case> cases = {
      {"an own input covers a negation", f.getTrue(), f.getTrue(), {a}, {f.mkNot(a)}, true},
      {"shared node, no shared choice", f.getTrue(), f.getTrue(), {a, a}, {a, f.mkNot(a)}, false},
      {"independent values cover a pair", f.getTrue(), f.getTrue(), {b, c}, {a, f.mkNot(a)}, true},
      {"guard pins the stored value", b, f.getTrue(), {f.mkNot(b)}, {a}, false},
      {"guard pins both alike", b, a, {b}, {a}, true},
      {"a constant the stored state can take", b, f.getTrue(), {b}, {f.getTrue()}, true},
      {"a constant it cannot", b, f.getTrue(), {f.mkNot(b)}, {f.getTrue()}, false},
      {"an unsatisfiable candidate guard", f.getFalse(), f.mkAnd(a, f.mkNot(a)), {b}, {a}, true},
      {"no values, satisfiable stored guard", b, a, {}, {}, true},
      {"no values, unsatisfiable stored guard", f.mkAnd(b, f.mkNot(b)), a, {}, {}, false},
      {"a merge of two states",
       f.getTrue(),
       f.getTrue(),
       {f.mkIte(c, a, f.getFalse()), f.mkIte(c, f.mkNot(a), f.getFalse())},
       {f.mkIte(b, f.mkNot(a), f.getFalse()), f.mkIte(b, a, f.getFalse())},
       true},
      {"a vector no merged state has",
       f.getTrue(),
       f.getTrue(),
       {f.mkIte(c, a, f.getFalse()), f.mkIte(c, f.mkNot(a), f.getFalse())},
       {a, a},
       false},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    Sat::QCnf query;
    Sat::Sequential::QbfHistory::buildCoverageQuery(query, each.candidateGuard, each.storedGuard, each.candidate,
                                                    each.stored);
    // The QBF solver and the projection must both give the expected answer, so the two methods
    // agree on every case.
    EXPECT_EQ(each.covered, Sat::QelimLibSolver().solve(query, /*quiet=*/true));
    EXPECT_EQ(each.covered, Sat::Sequential::QbfHistory::coversByProjection(each.candidateGuard, each.storedGuard,
                                                                            each.candidate, each.stored));
  }
}

// A large query with few compared values is answered without the solver, yet
// it prints its line, goes into the QBF cache and counts as the solver's
// verdict would; the same query again is a cache hit.
TEST_F(SequentialFixture, LargeQueryKeepsTheChainsLinesAndCounts) {
  setEngineOptions({"--quiet"});
  Sat::FormulaFactory &f = *factory;
  Sat::SatSymbolTable::ASTBase *statement = main->statements[0];
  // Only indices 0 and 1 are marked alive at this statement, which keeps the compared values few
  // while the guards make the query large.
  statement->alive.reset();
  statement->alive.set(0);
  statement->alive.set(1);
  // Alternating inputs: a long guard that either value of the first satisfies.
  auto alternating = [&f](std::vector<Formula_nodet *> &inputs) {
    for (int i = 0; i < 90; ++i)
      inputs.push_back(f.newVariable());
    std::vector<Formula_nodet *> links;
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
      links.push_back(f.mkNeq(inputs[i], inputs[i + 1]));
    return f.mkAndList(links);
  };
  std::vector<Formula_nodet *> x, y;
  Formula_nodet *candidateGuard = alternating(x);
  Formula_nodet *storedGuard = alternating(y);
  struct Case {
    const char *name;
    std::vector<Formula_nodet *> stored;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"covered", {y[0], y[1]}, true},
      {"not covered", {y[0], y[2]}, false},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    // Each case gets a new history, so its first check is a cache miss and the identical second
    // check is a hit.
    Sat::Sequential::QbfHistory history(*table);
    SatStatePtr stored = stateAt(statement, each.stored, storedGuard);
    SatStatePtr candidate = stateAt(statement, {x[0], x[1]}, candidateGuard);
    Sat::QCnf query;
    Sat::Sequential::QbfHistory::buildCoverageQuery(query, candidateGuard, storedGuard, {x[0], x[1]}, each.stored);
    ASSERT_GT(query.getNumVars(), 150u);
    EXPECT_EQ(each.covered, Sat::QelimLibSolver().solve(query, /*quiet=*/true));
    const ProblemStatistics &statistics = *ProblemStatistics::instance;
    const uint32_t misses = statistics.qbfCacheMisses, hits = statistics.qbfCacheHits;
    const uint32_t sat = statistics.satQbfInstances, unsat = statistics.unsatQbfInstances;
    std::string output;
    {
      CapturedOutput captured;
      EXPECT_EQ(each.covered, history.checkStateFixpoint(*stored, *candidate));
      EXPECT_EQ(each.covered, history.checkStateFixpoint(*stored, *candidate));
      output = captured.text();
    }
    // The counters move as if the solver had answered once: one miss, one hit, and one SAT or
    // UNSAT instance depending on coverage.
    EXPECT_EQ(misses + 1, statistics.qbfCacheMisses);
    EXPECT_EQ(hits + 1, statistics.qbfCacheHits);
    EXPECT_EQ(sat + (each.covered ? 1 : 0), statistics.satQbfInstances);
    EXPECT_EQ(unsat + (each.covered ? 0 : 1), statistics.unsatQbfInstances);
    const std::string line = "Running sKizzo, " + std::to_string(query.getNumVars()) + " variables, " +
                             std::to_string(query.numClauses()) + " clauses\n";
    // The "Running" line is printed for both checks, the cache hit included, and it reports the
    // size of the query built above.
    EXPECT_EQ(line + line, output);
  }
}

// Check lines are kept between checks: each must still name its candidate,
// across statements, functions, histories and statement numbers.
TEST_F(SequentialFixture, CheckLinesNameTheirCandidate) {
  // Empty options leave quiet mode off, so every check prints its "Checking" line.
  setEngineOptions({});
  Sat::FormulaFactory &f = *factory;
  Sat::SatSymbolTable::Function *callee = table->functionMap.at(program->findFunction("f"));
  Sat::SatSymbolTable::ASTBase *first = main->statements[0];
  Sat::SatSymbolTable::ASTBase *second = main->statements[1];
  Sat::SatSymbolTable::ASTBase *inCallee = callee->statements[0];
  std::string expected;
  // Differing constants decide each check before any solver runs.
  auto check = [&](Sat::Sequential::QbfHistory &history, Sat::SatSymbolTable::ASTBase *at) {
    std::ostringstream line;
    line << "Checking state fixpoint @ " << at->function->getName() << ":" << at->number << "\n";
    expected += line.str();
    EXPECT_FALSE(history.checkStateFixpoint(*stateAt(at, {f.getTrue()}, f.getTrue()),
                                            *stateAt(at, {f.getFalse()}, f.getTrue())));
  };
  // The statement number is changed in the loop below and restored after capturing ends.
  const int32_t savedNumber = first->number;
  std::string output;
  {
    CapturedOutput captured;
    Sat::Sequential::QbfHistory history(*table);
    for (Sat::SatSymbolTable::ASTBase *at : {first, first, second, inCallee, first})
      check(history, at);
    // The values include the int32_t extremes. The minimum is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit in an int.
    for (int32_t number : {0, 9, 10, 99, 100, 65535, -1, -2147483647 - 1, 2147483647}) {
      first->number = number;
      // A new history for each number, with `first` checked before and after a check in f.
      Sat::Sequential::QbfHistory another(*table);
      check(another, first);
      check(another, inCallee);
      check(another, first);
    }
    output = captured.text();
  }
  first->number = savedNumber;
  EXPECT_EQ(expected, output);
}

TEST_F(SequentialFixture, IdentityComparesOnlyLiveValuesAndSameEntry) {
  Sat::FormulaFactory &f = *factory;
  Sat::Sequential::QbfHistory history(*table);
  Sat::SatSymbolTable::ASTBase *statement = main->statements.back();
  Formula_nodet *guard = f.newVariable();
  Formula_nodet *g = f.newVariable();
  SatStatePtr stored = stateAt(statement, {g, f.newVariable()}, guard);
  history.addState(stored);
  // Liveness is narrowed only after the state is stored: from here on only index 0 is compared, so
  // a different second value does not matter.
  statement->alive.reset();
  statement->alive.set(0);
  EXPECT_EQ(stored, history.findIdentical(*stateAt(statement, {g, f.newVariable()}, guard)));
  // A different value at the live index 0 means no identical state is found.
  EXPECT_EQ(nullptr, history.findIdentical(*stateAt(statement, {f.newVariable(), f.newVariable()}, guard)));
  SatStatePtr otherEdge = stateAt(statement, {g, f.newVariable()}, guard);
  // With its own entry set, the candidate belongs to another path edge and must not match the
  // stored state.
  otherEdge->setEntrySelf();
  EXPECT_EQ(nullptr, history.findIdentical(*otherEdge)) << "another path edge's state never stands in";
  // A stored state marked dontTouchAgain is no longer returned as identical.
  stored->dontTouchAgain = true;
  EXPECT_EQ(nullptr, history.findIdentical(*stateAt(statement, {g, f.newVariable()}, guard)));
}

TEST_F(SequentialFixture, QueueOrderAndMerging) {
  Sat::FormulaFactory &f = *factory;
  Sat::SatSymbolTable::ASTBase *call = nullptr, *ret = nullptr, *plain = nullptr;
  // The last CALL and the last RETURN in main are kept, and the first statement of any other kind
  // becomes `plain`.
  for (Sat::SatSymbolTable::ASTBase *statement : main->statements) {
    if (statement->kind == Sat::SatSymbolTable::CALL)
      call = statement;
    else if (statement->kind == Sat::SatSymbolTable::RETURN)
      ret = statement;
    else if (!plain)
      plain = statement;
  }
  ASSERT_TRUE(call && ret && plain);
  // The states are pushed in the order return, call, plain, plain. Both modes take the plain state
  // first, then the call, then the return. With merging on, the two plain states become one, so
  // the queue holds 3 states instead of 4.
  for (bool merging : {true, false}) {
    SCOPED_TRACE(merging ? "merging" : "no merging");
    Sat::Sequential::PathEdge edge(&f, merging, main, /*containsNondetSummary=*/false);
    edge.push(stateAt(ret, {f.getTrue(), f.getTrue()}, f.getTrue()));
    edge.push(stateAt(call, {f.getTrue(), f.getTrue()}, f.getTrue()));
    SatStatePtr first = stateAt(plain, {f.getTrue(), f.getTrue()}, f.getTrue());
    edge.push(first);
    edge.push(stateAt(plain, {f.getFalse(), f.getTrue()}, f.getTrue()));
    EXPECT_EQ(merging ? 3u : 4u, edge.size());
    EXPECT_EQ(first, edge.take());
    if (!merging) {
      EXPECT_EQ(plain, edge.take()->pc) << "the second state at a location is kept";
    }
    EXPECT_EQ(call, edge.take()->pc);
    EXPECT_EQ(ret, edge.take()->pc);
    EXPECT_EQ(nullptr, edge.take());
  }
}

} // namespace

namespace {

TEST_F(SequentialFixture, QbfDumpsGoToOwnOrEarlierDumpDirectory) {
  Sat::FormulaFactory &f = *factory;
  const std::string directory = ::testing::TempDir() + "sum_qbf_dumps";
  // Starts from a missing directory, so the first pass must create it.
  std::system(("rm -rf '" + directory + "'").c_str());
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier dump directory" : "new directory");
    if (earlier)
      std::ofstream(directory + "/stmt9_0_1.qdimacs") << "p cnf 1 0\n";
    setOptions({"--quiet", "--qbf-benchmarks", directory, path});
    // The setup is reset after changing options, so the new dump directory takes effect.
    Sat::Sequential::QbfHistory::resetSetUp();
    std::string output;
    {
      CapturedOutput captured;
      Sat::Sequential::QbfHistory history(*table);
      Sat::SatSymbolTable::ASTBase *statement = main->statements[0];
      Formula_nodet *input = f.newVariable();
      history.checkStateFixpoint(*stateAt(statement, {input, f.getTrue()}, f.getTrue()),
                                 *stateAt(statement, {f.newVariable(), f.getTrue()}, f.getTrue()));
      output = captured.text();
    }
    EXPECT_NE(std::string::npos, output.find("Writing qbf-formulas to <" + directory + ">")) << output;
    // The dump is named after the number of the checked statement, followed by _0_1.qdimacs.
    const std::string dump = directory + "/stmt" + std::to_string(main->statements[0]->number) + "_0_1.qdimacs";
    EXPECT_TRUE(std::ifstream(dump).good()) << dump;
    EXPECT_FALSE(std::ifstream(directory + "/stmt9_0_1.qdimacs").good()) << "earlier dumps are replaced";
  }
  // Restores quiet options without a dump directory, resets the setup again and removes the
  // directory, so later tests write no dumps.
  setOptions({"--quiet", path});
  Sat::Sequential::QbfHistory::resetSetUp();
  std::system(("rm -rf '" + directory + "'").c_str());
}

} // namespace
