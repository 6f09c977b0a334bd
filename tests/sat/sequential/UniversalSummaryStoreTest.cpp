// Stored universal summaries: a caller's summary refers to its callees'
// summaries instead of holding copies, and applying it expands the
// references to what a copy would have given.
#include "SequentialProgramFixture.h"

#include "sat/FormulaFactory.h"
#include "sat/sequential/UniversalSATSummaryBuilder.h"
#include "support/ProblemStatistics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

using Sat::Formula_nodet;
using Sat::Sequential::SatFormulaBuilder;
using Sat::Sequential::UniversalSATSummaryBuilder;
using Sat::Sequential::UniversalSummary;

// main calls f1, f(i) calls f(i+1); each swaps g0 and g1 through g2 before
// the call and draws g2 after it.
std::string chain(int n) {
  std::ostringstream text;
  text << "decl g0, g1, g2;\n";
  for (int i = n; i >= 1; --i) {
    text << "void f" << i << "() begin\n  g0, g1 := g1 & g2, !g0;\n";
    if (i < n)
      text << "  f" << i + 1 << "();\n";
    text << "  g2 := g0 | *;\nend\n";
  }
  text << "void main() begin f1(); assert !(g0 & g1 & g2); end\n";
  return text.str();
}

Internal::InternalSymbolTable::ASTFunction *functionNamed(Internal::InternalSymbolTable &program,
                                                          const std::string &name) {
  for (Internal::InternalSymbolTable::ASTFunction *function : program.functions)
    if (function->getName() == name)
      return function;
  return nullptr;
}

// Nodes of the summary itself: call references count, callee nodes do not.
size_t ownNodes(const UniversalSummary &summary, size_t &calls) {
  std::set<const Formula_nodet *> seen;
  std::function<void(const Formula_nodet *)> walk = [&](const Formula_nodet *node) {
    if (!node || node->isConstant() || !seen.insert(node).second)
      return;
    if (node->kind == Sat::Sequential::SUMMARY_CALL) {
      ++calls;
      walk(node->right);
      return;
    }
    if (node->kind == Sat::Sequential::SUMMARY_BINDING) {
      for (const Formula_nodet *input : node->children)
        walk(input);
      return;
    }
    for (size_t i = 0; const Formula_nodet *operand = node->operand(i); ++i)
      walk(operand);
  };
  walk(summary.guard);
  for (const auto &entry : summary.assertions)
    walk(entry.second);
  for (const Formula_nodet *value : summary.globals)
    walk(value);
  for (const Formula_nodet *value : summary.returnValues)
    walk(value);
  return seen.size();
}

TEST(UniversalSummaryStoreTest, ChainSummaryStaysTheSizeOfItsBody) {
  setEngineOptions({"--quiet"});
  const int length = 40;
  BuiltProgram program(chain(length));
  auto applied = std::make_shared<Sat::FormulaFactory>();
  UniversalSATSummaryBuilder builder(&program.internal(), applied);
  CapturedOutput output;
  const uint32_t biggestBefore = ProblemStatistics::instance->biggestUniversalSummary;
  ProblemStatistics::instance->biggestUniversalSummary = 0;
  UniversalSummary *summary = builder.getSummary(functionNamed(program.internal(), "f1"));
  ASSERT_NE(nullptr, summary);
  ASSERT_EQ(3u, summary->globals.size());
  ASSERT_NE(nullptr, summary->globals[0]);
  ASSERT_NE(nullptr, summary->globals[1]);
  ASSERT_NE(nullptr, summary->globals[2]);
  EXPECT_TRUE(summary->guard->isTrue());
  size_t calls = 0;
  EXPECT_LT(ownNodes(*summary, calls), 20u) << "f1's summary holds a copy of f2's";
  EXPECT_GT(calls, 0u);

  // Applied to the inputs themselves, the summary is written out in full:
  // its size is the one the build reported, as deep as the chain is long.
  std::vector<Formula_nodet *> variables;
  for (uint32_t i = 0; i < 3; ++i)
    variables.push_back(applied->mkVariable(Formula_nodet::VAR, i));
  SatFormulaBuilder::ApplicationMemo memo;
  uint64_t operators = 0;
  for (Formula_nodet *value : summary->globals) {
    Formula_nodet *written = builder.substitute(value, variables, memo);
    EXPECT_LT(written->kind, Sat::Sequential::SUMMARY_CALL);
    written->countOperators(operators);
  }
  EXPECT_EQ(ProblemStatistics::instance->biggestUniversalSummary, operators);
  EXPECT_GT(operators, static_cast<uint64_t>(length));
  ProblemStatistics::instance->biggestUniversalSummary = biggestBefore;

  // On constant inputs the references fold to the values the chain computes.
  for (int bits = 0; bits < 8; ++bits) {
    bool g0 = bits & 1, g1 = bits & 2, g2 = bits & 4;
    std::vector<Formula_nodet *> inputs;
    for (bool value : {g0, g1, g2})
      inputs.push_back(value ? applied->getTrue() : applied->getFalse());
    for (int i = 0; i < length; ++i) {
      const bool next0 = g1 && g2;
      g1 = !g0;
      g0 = next0;
    }
    SatFormulaBuilder::ApplicationMemo constants;
    Formula_nodet *value0 = builder.substitute(summary->globals[0], inputs, constants);
    Formula_nodet *value1 = builder.substitute(summary->globals[1], inputs, constants);
    Formula_nodet *value2 = builder.substitute(summary->globals[2], inputs, constants);
    EXPECT_EQ(g0 ? Formula_nodet::CONST_TRUE : Formula_nodet::CONST_FALSE, value0->kind) << bits;
    EXPECT_EQ(g1 ? Formula_nodet::CONST_TRUE : Formula_nodet::CONST_FALSE, value1->kind) << bits;
    // g2 := g0 | *: a fresh choice unless g0 is true.
    if (g0)
      EXPECT_TRUE(value2->isTrue()) << bits;
    else
      EXPECT_EQ(Formula_nodet::FRESH, value2->kind) << bits;
  }
}

TEST(UniversalSummaryStoreTest, EachApplicationDrawsItsOwnChoicesOncePerCall) {
  setEngineOptions({"--quiet"});
  // h's choice reaches g0 and g1 through one call of k: within one
  // application both see the same input, two applications draw two.
  BuiltProgram program("decl g0, g1;\n"
                       "bool k() begin return *; end\n"
                       "void h() begin decl x; x := k(); g0 := x; g1 := !x; end\n"
                       "void main() begin h(); assert g0 != g1; end\n");
  auto applied = std::make_shared<Sat::FormulaFactory>();
  UniversalSATSummaryBuilder builder(&program.internal(), applied);
  CapturedOutput output;
  UniversalSummary *summary = builder.getSummary(functionNamed(program.internal(), "h"));
  ASSERT_NE(nullptr, summary);
  std::vector<Formula_nodet *> inputs{applied->getFalse(), applied->getFalse()};
  SatFormulaBuilder::ApplicationMemo first;
  Formula_nodet *a0 = builder.substitute(summary->globals[0], inputs, first);
  Formula_nodet *a1 = builder.substitute(summary->globals[1], inputs, first);
  ASSERT_EQ(Formula_nodet::FRESH, a0->kind);
  ASSERT_EQ(Formula_nodet::NOT, a1->kind);
  EXPECT_EQ(a0, a1->left);
  SatFormulaBuilder::ApplicationMemo second;
  Formula_nodet *b0 = builder.substitute(summary->globals[0], inputs, second);
  ASSERT_EQ(Formula_nodet::FRESH, b0->kind);
  EXPECT_NE(a0, b0);
}

TEST(UniversalSummaryStoreTest, CallInputThatIsAlsoPartOfTheCallsCopy) {
  setEngineOptions({"--quiet"});
  // In h, k's g0 := g1 & p becomes l & g0 with l true: once the caller's
  // versions are resolved, that part of the copy is k's input p itself.
  BuiltProgram program("decl g0, g1;\n"
                       "void k(p) begin g0 := g1 & p; end\n"
                       "void h() begin decl l; l := T; g1 := l; k(g0); end\n"
                       "void main() begin h(); assert g0; end\n");
  auto applied = std::make_shared<Sat::FormulaFactory>();
  UniversalSATSummaryBuilder builder(&program.internal(), applied);
  CapturedOutput output;
  UniversalSummary *summary = builder.getSummary(functionNamed(program.internal(), "h"));
  ASSERT_NE(nullptr, summary);
  std::vector<Formula_nodet *> inputs{applied->newVariable(), applied->newVariable()};
  SatFormulaBuilder::ApplicationMemo memo;
  EXPECT_EQ(inputs[0], builder.substitute(summary->globals[0], inputs, memo));
  EXPECT_TRUE(builder.substitute(summary->globals[1], inputs, memo)->isTrue());
}

} // namespace
