/*
 * Tests several passes on hand-built programs. FormalReplaceVisitor substitutes one symbol for
 * another. SummarizeFunctionVisitor computes final values of globals for a loop-free function, or
 * reports why it gives up through GiveUpException. BuildImplicationVisitor rewrites constraints
 * into implications; UnconstraintVisitor must leave those constraints unchanged.
 * matchRowsToColumns decides a matching on a bit matrix. Every test builds its own fixture, so no
 * state is shared between them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "transform/BuildImplicationVisitor.h"
#include "transform/FormalReplaceVisitor.h"
#include "transform/MatchRowsToColumns.h"
#include "transform/SummarizeFunctionVisitor.h"
#include "transform/UnconstraintVisitor.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// Although x->y was added, applyToProgram leaves main unchanged, and the replacement map is empty
// afterwards.
TEST(FormalReplaceVisitor, EmptyMapChangesNothing) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  fixture.assign(main, x, IST::makeAnd(P::var(x), P::var(y)));
  fixture.assertion(main, P::var(x));
  fixture.ret(main);
  const std::string before = describe(*main);
  Internal::FormalReplaceVisitor visitor(fixture.program.get());
  visitor.addReplacement(x, y); // emptied by the run
  visitor.applyToProgram();
  EXPECT_EQ(before, describe(*main));
  EXPECT_TRUE(visitor.getReplacements().empty());
}

// Statement list of main: 0 constrained assignment, 1 assume, 2 guarded goto, 3 call, 4 return;
// the goto targets 3 and 4.
TEST(FormalReplaceVisitor, ReplacesTargetsValuesAndPrimedOccurrencesButNotGuards) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::ASTFunction *callee = fixture.function("callee", 1, 1);
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  IST::Symbol *z = fixture.global("z");
  fixture.assignAll(main, {{x, IST::makeAnd(P::var(x), P::var(z))}}, IST::makeEq(P::var(x, true), P::var(z)));
  fixture.assume(main, P::var(x));
  IST::ASTGoto *jump = fixture.jump(main, P::var(x));
  fixture.call(main, callee, {P::var(x)}, {x});
  fixture.ret(main);
  fixture.ret(callee, {IST::negate(P::var(x))});
  P::targets(jump, {main->statements[3], main->statements[4]});

  Internal::FormalReplaceVisitor visitor(fixture.program.get());
  visitor.addReplacement(x, y);
  // Visits every statement of both functions directly rather than using applyToProgram.
  for (IST::ASTFunction *function : fixture.program->functions)
    for (IST::ASTBase *statement : function->statements)
      statement->accept(visitor);
  // Targets, values, primed occurrences in the constraint and assume conditions become y. The goto
  // guard keeps x.
  EXPECT_EQ("0 ASSIGN y:=(y & z) constrain 'y == z -> 1\n"
            "1 ASSUME y -> 2\n"
            "2 GOTO x [3,4]\n"
            "3 CALL callee -> 4\n"
            "4 RETURN\n",
            describe(*main));
  // Call return targets stay; arguments are rewritten.
  EXPECT_EQ(x, main->statements[3]->asCall()->returnTargets[0]);
  EXPECT_EQ("y", print(main->statements[3]->asCall()->arguments[0]));
  EXPECT_EQ("0 RETURN !y\n", describe(*callee));
}

// The assume and the assertion share one expression node. Visiting only the assume still changes
// the assertion, so the rewrite happens inside that node.
TEST(FormalReplaceVisitor, SharedNodesChangeInEveryStatement) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  IST::ExprPtr shared = P::var(x);
  IST::ASTBase *assume = fixture.assume(main, shared);
  fixture.assertion(main, shared);
  fixture.ret(main);
  Internal::FormalReplaceVisitor visitor(fixture.program.get());
  visitor.addReplacement(x, y);
  assume->accept(visitor);
  EXPECT_EQ("0 ASSUME y -> 1\n1 ASSERT y -> 2\n2 RETURN\n", describe(*main));
}

// Returns "<unassigned>" when the summary holds no value for the symbol.
static std::string valueOf(const Internal::SummarizeFunctionVisitor &summary, IST::Symbol *symbol) {
  auto found = summary.getValues().find(symbol);
  return found == summary.getValues().end() ? "<unassigned>" : print(found->second);
}

// Sequential: g1:=g2, then g2:=g1 reads g1's summarised value, so both end as g2. Parallel: the
// pair swaps at once, so g1=g2 and g2=g1. The jump leads to g3:=g1&g2, which uses those values and
// gives (g2 & g1).
TEST(SummarizeFunctionVisitor, SequentialAndParallelAssignments) {
  ProgramFixture fixture;
  IST::Symbol *g1 = fixture.global("g1");
  IST::Symbol *g2 = fixture.global("g2");
  IST::Symbol *g3 = fixture.global("g3");
  IST::ASTFunction *sequential = fixture.function("sequential");
  fixture.assign(sequential, g1, P::var(g2));
  fixture.skip(sequential);
  fixture.assign(sequential, g2, P::var(g1));
  fixture.ret(sequential);
  IST::ASTFunction *parallel = fixture.function("parallel");
  fixture.assignAll(parallel, {{g1, P::var(g2)}, {g2, P::var(g1)}});
  IST::ASTGoto *jump = fixture.jump(parallel);
  IST::ASTBase *end = fixture.assign(parallel, g3, IST::makeAnd(P::var(g1), P::var(g2)));
  fixture.ret(parallel);
  P::targets(jump, {end});

  Internal::SummarizeFunctionVisitor first;
  // summarize returns null on success here; the values are read back through getValues.
  EXPECT_EQ(nullptr, first.summarize(*sequential));
  EXPECT_EQ("g2", valueOf(first, g1));
  EXPECT_EQ("g2", valueOf(first, g2));
  EXPECT_EQ("<unassigned>", valueOf(first, g3));

  Internal::SummarizeFunctionVisitor second;
  EXPECT_TRUE(second.trySummarize(*parallel));
  EXPECT_EQ("g2", valueOf(second, g1));
  EXPECT_EQ("g1", valueOf(second, g2));
  EXPECT_EQ("(g2 & g1)", valueOf(second, g3));
}

// Each function breaks one rule of the summariser; the expected text is the message carried by
// GiveUpException.
TEST(SummarizeFunctionVisitor, GivesUpOutsideTheSubset) {
  ProgramFixture fixture;
  IST::Symbol *g = fixture.global("g");
  std::vector<std::pair<IST::ASTFunction *, std::string>> cases;

  IST::ASTFunction *enforced = fixture.function("enforced");
  enforced->enforce = P::var(g);
  fixture.ret(enforced);
  cases.push_back({enforced, "enforce not true!"});
  IST::ASTFunction *returning = fixture.function("returning", 0, 1);
  fixture.ret(returning, {P::var(g)});
  cases.push_back({returning, "no void function!"});
  IST::ASTFunction *withFormal = fixture.function("withFormal", 1, 0);
  fixture.variable(withFormal, "p", IST::FORMAL);
  fixture.ret(withFormal);
  cases.push_back({withFormal, "locals not allowed!"});
  IST::ASTFunction *branching = fixture.function("branching");
  IST::ASTGoto *branch = fixture.jump(branching);
  IST::ASTBase *out = fixture.ret(branching);
  P::targets(branch, {out, out});
  cases.push_back({branching, "goto with more than two targets!"});
  IST::ASTFunction *looping = fixture.function("looping");
  IST::ASTBase *head = fixture.assign(looping, g, IST::negate(P::var(g)));
  IST::ASTGoto *back = fixture.jump(looping);
  P::targets(back, {head});
  cases.push_back({looping, "encountered loop!"});
  IST::ASTFunction *constrained = fixture.function("constrained");
  fixture.assignAll(constrained, {{g, P::nondet()}}, P::var(g, true));
  fixture.ret(constrained);
  cases.push_back({constrained, "constraint assignment not allowed!"});
  IST::ASTFunction *asserting = fixture.function("asserting");
  fixture.assertion(asserting, P::var(g));
  cases.push_back({asserting, "assert not allowed!"});
  IST::ASTFunction *assuming = fixture.function("assuming");
  fixture.assume(assuming, P::var(g));
  cases.push_back({assuming, "assume not allowed!"});
  IST::ASTFunction *calling = fixture.function("calling");
  fixture.call(calling, asserting);
  cases.push_back({calling, "call not allowed!"});

  // A fresh visitor per case. Reaching ADD_FAILURE means summarize returned without throwing.
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.first->getName());
    Internal::SummarizeFunctionVisitor visitor;
    try {
      visitor.summarize(*entry.first);
      ADD_FAILURE() << "summarised";
    } catch (const Internal::SummarizeFunctionVisitor::GiveUpException &reason) {
      EXPECT_EQ(entry.second, reason.what());
    }
  }
}

// trySummarize returns false instead of throwing. Only the formal case prints a line, "could not
// summarize <name> " followed by the message; the enforced case adds nothing to standard output.
TEST(SummarizeFunctionVisitor, TrySummarizeReportsWhyItGaveUp) {
  ProgramFixture fixture;
  IST::Symbol *g = fixture.global("g");
  IST::ASTFunction *withFormal = fixture.function("withFormal", 1, 0);
  fixture.variable(withFormal, "p", IST::FORMAL);
  fixture.ret(withFormal);
  IST::ASTFunction *enforced = fixture.function("enforced");
  enforced->enforce = P::var(g);
  fixture.ret(enforced);

  testing::internal::CaptureStdout();
  EXPECT_FALSE(Internal::SummarizeFunctionVisitor().trySummarize(*withFormal));
  EXPECT_FALSE(Internal::SummarizeFunctionVisitor().trySummarize(*enforced));
  EXPECT_EQ("could not summarize <withFormal> locals not allowed!\n", testing::internal::GetCapturedStdout());
}

// The rewrite happens only for !(x & !'y) inside an outer conjunction, in either operand order,
// with x unprimed and y primed. An unprimed y, a primed x, a third operand or a top-level negation
// stays as it was.
TEST(BuildImplicationVisitor, RewritesOnlyMatchingConjuncts) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *a = fixture.global("a");
  IST::Symbol *x = fixture.global("x");
  IST::Symbol *y = fixture.global("y");
  IST::Symbol *z = fixture.global("z");
  auto notAnd = [](IST::ExprList operands) {
    return std::make_shared<IST::ExprNot>(std::make_shared<IST::ExprAnd>(std::move(operands)));
  };
  auto notVar = [](IST::Symbol *symbol, bool primed) { return std::make_shared<IST::ExprNot>(P::var(symbol, primed)); };
  auto conjunction = [](IST::ExprList operands) { return std::make_shared<IST::ExprAnd>(std::move(operands)); };
  const std::vector<std::pair<IST::ExprPtr, std::string>> cases = {
      {conjunction({P::var(a), notAnd({P::var(x), notVar(y, true)})}), "(a & x->'y)"},
      {conjunction({P::var(a), notAnd({notVar(y, true), P::var(x)})}), "(a & x->'y)"},
      {conjunction({P::var(a), notAnd({P::var(x), notVar(y, false)})}), "(a & !(x & !y))"},
      {conjunction({P::var(a), notAnd({P::var(x, true), notVar(y, true)})}), "(a & !('x & !'y))"},
      {conjunction({P::var(a), notAnd({P::var(x), notVar(y, true), P::var(z)})}), "(a & !(x & !'y & z))"},
      {notAnd({P::var(x), notVar(y, true)}), "!(x & !'y)"},
  };
  // Statement i carries case i as its constraint; the assignment a:=a only gives it a place.
  for (const auto &entry : cases)
    fixture.assignAll(main, {{a, P::var(a)}}, entry.first);
  fixture.ret(main);
  Internal::BuildImplicationVisitor(fixture.program.get()).apply();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].second, print(main->statements[i]->asAssign()->constrain));
  }
  Internal::UnconstraintVisitor unconstraint(fixture.program.get());
  const std::string before = describe(*main);
  // Neither the whole-program run nor the single-function run may change the constraints built
  // above.
  unconstraint.apply();
  unconstraint.apply(*main);
  EXPECT_EQ(before, describe(*main));
}

// Each row must get a distinct column holding a 1 in that row. Example {"110","011","100"}: row 0
// first takes column 0, which row 2 also needs, so row 0 moves to column 1 and row 1 to column 2,
// giving true. {"1","1"} has one column for two rows, so false.
TEST(MatchRowsToColumns, BacktracksOverColumnChoices) {
  struct Case {
    std::vector<std::string> rows; // each row's bits from column 0
    bool expected;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{"000"}, false},
      {{"11", "10"}, true},
      {{"10", "10"}, false},
      {{"110", "011", "100"}, true},
      {{"1", "1"}, false},
      {{"111", "110", "100"}, true},
  };
  for (const Case &entry : cases) {
    const unsigned rows = static_cast<unsigned>(entry.rows.size());
    // Column count comes from the first row, and is 0 when there are no rows.
    const unsigned columns = rows == 0 ? 0 : static_cast<unsigned>(entry.rows[0].size());
    // Bits are packed row-major at index i*columns+j, plus one spare word; a 3x3 matrix uses
    // (9+31)/32+1 = 2 words.
    std::vector<uint32_t> words((rows * columns + 31) / 32 + 1, 0);
    std::string trace;
    for (unsigned i = 0; i < rows; ++i) {
      trace += entry.rows[i] + " ";
      for (unsigned j = 0; j < columns; ++j)
        if (entry.rows[i][j] == '1')
          words[(i * columns + j) / 32] |= 1u << ((i * columns + j) % 32);
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(entry.expected, Internal::matchRowsToColumns(words, rows, columns));
  }
}

} // namespace
} // namespace TransformTest
