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
    };
    for (int kind : {3, 5}) {
        SingleBddModelChecker::PcCounts series;
        for (size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", set " + std::to_string(i));
            const BigInt fresh = checker.countStatesByPcs(sets[i], kind);
            EXPECT_EQ(checker.countStatesByPcs(sets[i], kind, series).compare(fresh), 0);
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
