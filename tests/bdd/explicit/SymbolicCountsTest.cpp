// Per-program-counter counting and printing of the symbolic-PC engines.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/SingleBddASTBuilder.h"
#include "bdd/VariableManager.h"
#include "bdd/explicit/SingleBddModelChecker.h"
#include "bdd/explicit/ThreadModularModelChecker.h"
#include "frontend/ParseProgram.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;

namespace {

// One global, one local; statement count n, with PC n for an ended thread.
const char *const programText = "decl g;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  g := !l;\nend\n";

class SymbolicCountsTest : public ::testing::Test {
protected:
  void build(unsigned threads, const char *text = programText) {
    program = TestSupport::buildProgram(text);
    testing::internal::CaptureStdout();
    builder = std::make_unique<Bdd::SingleBddASTBuilder>(program.get(), threads);
    builder->build();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    builder.reset();
    program.reset();
    ParseProgram::instance().reset();
  }
  Bdd::VariableManager &manager() { return *builder->variableManager; }
  unsigned statements() { return static_cast<unsigned>(program->functions.front()->statements.size()); }
  Bdd::BDD global() { return manager().globalVariables.begin()->second.first; }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::unique_ptr<Bdd::SingleBddASTBuilder> builder;
};

} // namespace

TEST_F(SymbolicCountsTest, ThreadStatesAreCountedPerProgramCounterEndedThreadsIncluded) {
  build(1);
  ThreadModularModelChecker checker(program.get(), &manager(), builder->transitionRelation, builder->errorStates);
  const unsigned n = statements();
  // Globals and locals free: 2^2 valuations per program counter.
  EXPECT_EQ(checker.countThreadStates(manager().pcEquals(0, 0)).compare(4), 0);
  EXPECT_EQ(checker.countThreadStates(manager().pcEquals(0, 0) | manager().pcEquals(0, n)).compare(8), 0);
  EXPECT_EQ(checker.countThreadStates(manager().pcEquals(0, 1) & global()).compare(2), 0);
  EXPECT_EQ(checker.countThreadStates(manager().bddManager->zero()).compare(0), 0);
}

TEST_F(SymbolicCountsTest, GlobalStatesAreCountedPerProgramCounterVector) {
  build(2);
  SingleBddModelChecker checker(program.get(), &manager(), builder->transitionRelation, builder->errorStates, 2);
  const unsigned n = statements();
  const Bdd::BDD both = manager().pcEquals(0, 0) & manager().pcEquals(1, n);
  // Kind 3: g and both threads' l; kind 5 looks at thread 0's PC alone.
  EXPECT_EQ(checker.countStatesByPcs(both, 3).compare(8), 0);
  EXPECT_EQ(checker.countStatesByPcs(both & global(), 3).compare(4), 0);
  EXPECT_EQ(checker.countStatesByPcs(manager().pcEquals(0, 1) & manager().pcEquals(1, 0), 5).compare(4), 0);
  EXPECT_EQ(checker.countStatesByPcs(manager().pcEquals(0, 1) & manager().pcEquals(1, 1), 5).compare(0), 0);
}

// A series counts again only where its set changed: at every step it must
// give what a fresh count gives, whether the set grows, changes at one
// vector, shrinks, or leaves program-counter codes beyond n unconstrained.
TEST_F(SymbolicCountsTest, SeriesCountsEqualFreshCounts) {
  // Five program counters (0 to 4) take three bits: codes 5 to 7 exist.
  build(2, "decl g;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  g := !l;\n  l := !g;\nend\n");
  SingleBddModelChecker checker(program.get(), &manager(), builder->transitionRelation, builder->errorStates, 2);
  const unsigned n = statements();
  const Bdd::BDD at00 = manager().pcEquals(0, 0) & manager().pcEquals(1, 0);
  const Bdd::BDD at1n = manager().pcEquals(0, 1) & manager().pcEquals(1, n);
  const std::vector<Bdd::BDD> sets = {
      at00,
      at00 | (at1n & global()),
      at00 | at1n,
      (at00 & !global()) | at1n,
      global(),
      manager().pcEquals(0, n),
      manager().bddManager->zero(),
      at00 | manager().pcEquals(1, 1),
      at00 | (at1n & manager().globalVariables.begin()->second.second), // a next copy: counted per vector
      at00 | at1n,
  };
  for (int kind : {3, 5}) {
    SingleBddModelChecker::PcCounts series;
    for (size_t i = 0; i < sets.size(); ++i) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", set " + std::to_string(i));
      const BigInt fresh = checker.countStatesByPcs(sets[i], kind);
      EXPECT_EQ(checker.countStatesByPcs(sets[i], kind, series).compare(fresh), 0);
    }
  }
  // A series told what each set adds: pieces that overlap what is counted,
  // add nothing, reach codes beyond n or depend on a next copy.
  const std::vector<Bdd::BDD> pieces = {
      at00 & global(),
      at00 | (at1n & global()),
      at1n,
      manager().bddManager->zero(),
      manager().pcEquals(0, n) | manager().pcEquals(1, 7),
      at00 & manager().globalVariables.begin()->second.second,
      manager().pcEquals(1, 1),
  };
  for (int kind : {3, 5}) {
    SingleBddModelChecker::PcCounts series;
    Bdd::BDD set = manager().bddManager->zero();
    for (size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", piece " + std::to_string(i));
      set |= pieces[i];
      const BigInt fresh = checker.countStatesByPcs(set, kind);
      EXPECT_EQ(checker.countStatesByPcs(set, kind, series, pieces[i]).compare(fresh), 0);
    }
  }
}

// Imaging thread by thread with the builder's parts gives the image and the
// interference of the whole relation, from reachable and arbitrary sets
// (several atomic flags set, program-counter codes beyond n).
TEST_F(SymbolicCountsTest, PerThreadImagesEqualTheWholeRelationsImage) {
  build(3, "decl g;\nvoid main()\nbegin\n  decl l;\n  atomic_begin;\n  l := g;\n  g := !l;\n  atomic_end;\n"
           "  if g then l := *; fi\n  assert(l);\nend\n");
  ASSERT_EQ(builder->threadSteps.size(), 3u);
  Bdd::VariableManager &m = manager();
  std::vector<Bdd::BDD> sets = {m.bddManager->one(), m.pcEquals(0, 2) & m.pcEquals(2, 1) & ~global(),
                                m.threadVariables[1].atomicFlag.first & m.pcEquals(1, 3)};
  Bdd::BDD reached = symbolicInitialStates(m, 0);
  for (int step = 0; step < 8; ++step) {
    sets.push_back(reached);
    Bdd::BDD unused = m.bddManager->zero();
    reached = symbolicImage(m, reached, reached, {builder->transitionRelation}, unused, /*withInterference=*/false);
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE("set " + std::to_string(i));
    Bdd::BDD wholeInterference = m.bddManager->zero(), partsInterference = wholeInterference;
    const Bdd::BDD whole = symbolicImage(m, sets[i], sets[i], {builder->transitionRelation}, wholeInterference, false);
    const Bdd::BDD parts = symbolicImage(m, sets[i], sets[i], builder->threadSteps, partsInterference, false);
    EXPECT_TRUE(whole == parts);
    EXPECT_TRUE(wholeInterference == partsInterference);
  }
}

// The interference is every global change that a step of some thread makes
// from the set, with thread 0's own variables kept, as the whole relation
// gives it in one product; pairs that change no global are left out. The
// sets hold many program-counter vectors and locals, so the changes come
// in many parts. On reached sets, which are symmetric in the threads,
// thread 0's steps alone make every change (the single-BDD engine folds
// only those).
TEST_F(SymbolicCountsTest, InterferenceHoldsEveryGlobalChangeOfTheSet) {
  build(3, "decl g, h, k;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  if l then g := h; else h := !g; fi\n"
           "  atomic_begin;\n  k := g | h;\n  g := !k;\n  atomic_end;\n  l := *;\n  h := l & k;\n  k := g;\nend\n");
  Bdd::VariableManager &m = manager();
  Bdd::BDD identity = m.bddManager->one();
  for (const auto &entry : m.globalVariables)
    identity &= entry.second.first.xnor(entry.second.second);
  std::vector<Bdd::BDD> sets = {m.bddManager->one(), m.pcEquals(0, 2) & m.pcEquals(2, 1) & ~global(),
                                m.threadVariables[1].atomicFlag.first & m.pcEquals(1, 3)};
  std::vector<bool> symmetric = {true, false, false};
  Bdd::BDD reached = symbolicInitialStates(m, 0);
  for (int step = 0; step < 10; ++step) {
    sets.push_back(reached);
    symmetric.push_back(true);
    Bdd::BDD unused = m.bddManager->zero();
    reached = symbolicImage(m, reached, reached, builder->threadSteps, unused, /*withInterference=*/false);
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE("set " + std::to_string(i));
    const Bdd::BDD product = sets[i] & builder->transitionRelation;
    const Bdd::BDD expected = product.exist(m.allThreadsCube).without(identity) & m.unchangedThreadRelation(0);
    Bdd::BDD all = m.bddManager->zero(), first = all;
    symbolicSuccessors(m, sets[i], builder->threadSteps, all);
    EXPECT_TRUE(all == expected);
    EXPECT_EQ(all.isZero(), i >= 3 && i < 6); // the first steps change no global
    symbolicSuccessors(m, sets[i], {builder->threadSteps[0]}, first);
    if (symmetric[i])
      EXPECT_TRUE(first == all);
    else
      EXPECT_TRUE(first.leq(all));
  }
}

// Stepping only the states new since the last image reaches, step by step,
// the same sets and interference as stepping every reached state.
TEST_F(SymbolicCountsTest, FrontierImagesReachTheSameSets) {
  build(2, "decl g, h;\nvoid main()\nbegin\n  decl l;\n  l := g;\n  if l then g := h; else h := !g; fi\n"
           "  atomic_begin;\n  g := !h;\n  atomic_end;\n  assert(g | h);\nend\n");
  Bdd::VariableManager &m = manager();
  for (bool withInterference : {false, true}) {
    SCOPED_TRACE(withInterference ? "with interference" : "without interference");
    Bdd::BDD whole = symbolicInitialStates(m, 0), stepped = whole, frontier = whole;
    Bdd::BDD wholeInterference = m.bddManager->zero(), steppedInterference = wholeInterference;
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      whole = symbolicImage(m, whole, whole, builder->threadSteps, wholeInterference, withInterference);
      const Bdd::BDD before = stepped;
      stepped = symbolicImage(m, stepped, frontier, builder->threadSteps, steppedInterference, withInterference);
      frontier = stepped & ~before;
      EXPECT_TRUE(whole == stepped);
      EXPECT_TRUE(wholeInterference == steppedInterference);
    }
  }
}

TEST_F(SymbolicCountsTest, PrintStatesListsEveryLiveProgramCounterVector) {
  build(2);
  SingleBddModelChecker checker(program.get(), &manager(), builder->transitionRelation, builder->errorStates, 2);
  const unsigned n = statements();
  const Bdd::BDD set = (manager().pcEquals(0, 0) & manager().pcEquals(1, 1) & global()) |
                       (manager().pcEquals(0, 1) & manager().pcEquals(1, 0)) |
                       (manager().pcEquals(0, n) & manager().pcEquals(1, 0)); // an ended thread: not listed
  std::ostringstream out;
  checker.printStates(out, set);
  const std::string text = out.str();
  const std::size_t first = text.find("[STATE] (0:1:)\n");
  const std::size_t second = text.find("[STATE] (1:0:)\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second); // the last thread's PC turns fastest
  std::size_t count = 0;
  for (std::size_t at = text.find("[STATE]"); at != std::string::npos; at = text.find("[STATE]", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << text;
}
