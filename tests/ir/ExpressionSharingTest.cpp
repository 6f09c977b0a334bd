#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/ExpandNondetVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"
#include "ir/InternalSymbolTable.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef IST::ExprPtr ExprPtr;

// Counts the variable nodes a walk reaches.
class CountVariables : public Internal::InternalExprVisitorAdapter {
public:
  ~CountVariables() override = default;
  void visit(IST::ExprVar &) override { ++count; }
  using InternalExprVisitorAdapter::visit;
  int count = 0;
};

class ExpressionSharingTest : public ::testing::Test {
protected:
  ExpressionSharingTest() : program(nullptr) {
    for (const char *name : {"g", "h"}) {
      auto *symbol = new IST::SimpleSymbol(nullptr, name, &program.globals, IST::GLOBAL);
      program.globals.addSymbol(symbol);
      symbols.push_back(symbol);
    }
  }
  ExprPtr var(size_t i) const { return std::make_shared<IST::ExprVar>(symbols[i], false); }
  // h ? g : h ? g : ... h with `levels` conditionals: each condition is
  // shared by both branches of the next one.
  ExprPtr chainedConditionals(int levels) const {
    ExprPtr expr = var(1);
    for (int i = 0; i < levels; ++i)
      expr = IST::makeIte(expr, var(0), var(1));
    return expr;
  }

  IST program;
  std::vector<IST::Symbol *> symbols;
};

TEST_F(ExpressionSharingTest, WalkVisitsSharedOperandsOnce) {
  // Every level adds two new variable nodes; a walk per occurrence would
  // reach about 2^60 of them.
  ExprPtr expr = chainedConditionals(60);
  CountVariables counter;
  expr->accept(counter);
  EXPECT_EQ(counter.count, 1 + 2 * 60);
  // A second walk starts afresh.
  expr->accept(counter);
  EXPECT_EQ(counter.count, 2 * (1 + 2 * 60));
}

TEST_F(ExpressionSharingTest, CloneKeepsSharingAndMakesFreshNodes) {
  ExprPtr expr = chainedConditionals(60);
  ExprPtr copy = IST::clone(expr);
  ASSERT_NE(copy, expr);
  CountVariables counter;
  copy->accept(counter);
  EXPECT_EQ(counter.count, 1 + 2 * 60);
  // The copy's variable nodes are its own: renaming them leaves the original.
  ExprPtr small = IST::makeAnd(var(0), IST::negate(var(1)));
  ExprPtr smallCopy = IST::clone(small);
  static_cast<IST::ExprVar &>(*static_cast<IST::ExprAnd &>(*smallCopy).operands[0]).symbol = symbols[1];
  EXPECT_EQ(static_cast<IST::ExprVar &>(*static_cast<IST::ExprAnd &>(*small).operands[0]).symbol, symbols[0]);
  const ExprPtr &negation = static_cast<IST::ExprAnd &>(*smallCopy).operands[1];
  ASSERT_EQ(negation->kind, IST::NOT);
  EXPECT_NE(negation, static_cast<IST::ExprAnd &>(*small).operands[1]);
  EXPECT_EQ(static_cast<IST::ExprVar &>(*static_cast<IST::ExprNot &>(*negation).operand).symbol, symbols[1]);
}

TEST_F(ExpressionSharingTest, DeepChainsWalkCopyAndDestroyWithoutRecursion) {
  // Deeper than any thread stack allows for recursive walks and destructors.
  const int depth = 200000;
  ExprPtr expr = var(1);
  for (int i = 0; i < depth; ++i)
    expr = std::make_shared<IST::ExprImplies>(expr, var(1));
  CountVariables counter;
  expr->accept(counter);
  EXPECT_EQ(counter.count, depth + 1);
  ExprPtr copy = IST::clone(expr);
  counter.count = 0;
  copy->accept(counter);
  EXPECT_EQ(counter.count, depth + 1);
  copy.reset();
  expr.reset();
}

TEST_F(ExpressionSharingTest, PrintsConditionalsOverCompositeConditionsAsConditionals) {
  auto text = [](const ExprPtr &expr) {
    std::ostringstream out;
    expr->print(out);
    return out.str();
  };
  // A leaf condition keeps the tree form; a composite one is written once.
  EXPECT_EQ(text(chainedConditionals(1)), "((h & g) | (!h & h))");
  EXPECT_EQ(text(chainedConditionals(2)), "(((h & g) | (!h & h)) ? g : h)");
  // The shapes the factories give: a conjunction spliced into the first
  // conjunct, a disjunction with T spliced into the value, a negation.
  ExprPtr both = IST::makeAnd(var(0), var(1));
  EXPECT_EQ(text(IST::makeIte(both, var(1), var(0))), "((g & h) ? h : g)");
  ExprPtr either = IST::makeOr(var(0), var(1));
  EXPECT_EQ(text(IST::makeIte(either, IST::constTrue(), var(0))), "((g | h) ? T : g)");
  ExprPtr differ = IST::negate(IST::makeEq(var(0), var(1)));
  EXPECT_EQ(text(IST::makeIte(differ, var(1), IST::makeAnd(var(0), var(1)))), "(!g == h ? h : (g & h))");
  // Linear in the levels, where the tree has about 2^60 leaves.
  EXPECT_LT(text(chainedConditionals(60)).size(), 60u * 40u);
}

TEST_F(ExpressionSharingTest, DeepChainsPrintAndRebuildWithoutRecursion) {
  const int depth = 200000;
  ExprPtr expr = std::make_shared<IST::ExprNondet>();
  for (int i = 0; i < depth; ++i)
    expr = std::make_shared<IST::ExprEq>(expr, var(1));
  std::ostringstream out;
  expr->print(out);
  EXPECT_EQ(out.str().size(), size_t(1) + size_t(depth) * (4 + 1));
  // Both values of the one `*`, each a rebuilt chain.
  Internal::ExpandNondetVisitor expander(nullptr);
  ExprPtr expanded = expander.expand(expr);
  ASSERT_EQ(expanded->kind, IST::OR);
  EXPECT_EQ(static_cast<IST::ExprOr &>(*expanded).operands.size(), 2u);
}

} // namespace
