#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/InternalSymbolTable.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef IST::ExprPtr ExprPtr;

std::string text(const ExprPtr &expr) {
  std::ostringstream out;
  expr->print(out);
  return out.str();
}

class ExpressionFactoryTest : public ::testing::Test {
protected:
  ExpressionFactoryTest() : program(nullptr) {
    for (const char *name : {"x", "y", "z", "c", "t", "e"}) {
      auto *symbol = new IST::SimpleSymbol(nullptr, name, &program.globals, IST::GLOBAL);
      program.globals.addSymbol(symbol);
      vars.push_back(std::make_shared<IST::ExprVar>(symbol, false));
    }
  }
  ExprPtr var(size_t i) const { return vars[i]; }
  static ExprPtr nondet() { return std::make_shared<IST::ExprNondet>(); }

  IST program;
  std::vector<ExprPtr> vars;
};

TEST_F(ExpressionFactoryTest, FoldingRules) {
  ExprPtr x = var(0), y = var(1), z = var(2);
  ExprPtr T = IST::constTrue(), F = IST::constFalse();
  ExprPtr star = nondet(), star2 = nondet();
  ExprPtr yz = IST::makeAnd(y, z);
  ExprPtr notX = IST::negate(x);
  ExprPtr notXAgain = IST::negate(x);
  struct Case {
    const char *name;
    ExprPtr result;
    ExprPtr sameNode; // expected identical node, or null
    std::string expectedText;
  };
  std::vector<Case> cases = {
      {"and of empty list", IST::makeAnd(IST::ExprList{}), T, "T"},
      {"or of empty list", IST::makeOr(IST::ExprList{}), F, "F"},
      {"and with false", IST::makeAnd(IST::ExprList{x, F, y}), F, "F"},
      {"and drops true", IST::makeAnd(IST::ExprList{T, x}), x, "x"},
      {"and keeps first nondet", IST::makeAnd(IST::ExprList{star, x, star2}), nullptr, "(* & x)"},
      {"and splices one level", IST::makeAnd(IST::ExprList{x, yz}), nullptr, "(x & y & z)"},
      {"and of single conjunction", IST::makeAnd(IST::ExprList{yz}), nullptr, "(y & z)"},
      {"or with true", IST::makeOr(IST::ExprList{x, T}), T, "T"},
      {"or drops false", IST::makeOr(IST::ExprList{F, y}), y, "y"},
      {"implies x false", IST::makeImplies(x, F), nullptr, "!x"},
      {"implies false x", IST::makeImplies(F, x), T, "T"},
      {"implies x true", IST::makeImplies(x, T), T, "T"},
      {"implies true x", IST::makeImplies(T, x), x, "x"},
      {"implies plain", IST::makeImplies(x, y), nullptr, "x->y"},
      {"eq x false", IST::makeEq(x, F), nullptr, "!x"},
      {"eq true x", IST::makeEq(T, x), x, "x"},
      {"neq true x", IST::makeNeq(T, x), nullptr, "!x"},
      {"neq x false", IST::makeNeq(x, F), x, "x"},
      {"eq of two nondets", IST::makeEq(star, star2), star, "*"},
      {"neq plain", IST::makeNeq(x, y), nullptr, "x != y"},
      {"negate negation", IST::negate(notX), x, "x"},
      {"negate nondet", IST::negate(star), star, "*"},
      {"negate true", IST::negate(T), F, "F"},
      {"schoose false false", IST::makeSchoose(F, F), nullptr, "*"},
      {"schoose x !x", IST::makeSchoose(x, notX), x, "x"},
      {"schoose x true", IST::makeSchoose(x, T), x, "x"},
      {"schoose true x", IST::makeSchoose(T, x), T, "T"},
      {"schoose plain", IST::makeSchoose(x, y), nullptr, "schoose [x,y]"},
      {"ite same branches", IST::makeIte(var(3), x, x), x, "x"},
      {"ite plain", IST::makeIte(var(3), var(4), var(5)), nullptr, "((c & t) | (!c & e))"},
      {"ite true", IST::makeIte(T, x, y), x, "x"},
      {"not of eq prints flat", IST::negate(IST::makeEq(x, y)), nullptr, "!x == y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(c.result), c.expectedText);
    if (c.sameNode) {
      EXPECT_EQ(c.result.get(), c.sameNode.get());
    }
  }
  // A new conjunction, not the old node, even for a single spliced operand.
  EXPECT_NE(IST::makeAnd(IST::ExprList{yz}).get(), yz.get());
  // schoose (false, false) makes a fresh nondeterministic node.
  EXPECT_EQ(IST::makeSchoose(F, F)->kind, IST::NONDET);
  EXPECT_NE(IST::makeSchoose(F, F).get(), IST::makeSchoose(F, F).get());
}

TEST_F(ExpressionFactoryTest, Equality) {
  ExprPtr x = var(0), y = var(1);
  ExprPtr a1 = IST::makeAnd(x, y), a2 = IST::makeAnd(x, y);
  EXPECT_TRUE(a1->equals(*a2));
  EXPECT_FALSE(IST::negate(a1)->equals(*IST::negate(a2)));
  ExprPtr implies = IST::makeImplies(x, y);
  EXPECT_TRUE(implies->equals(*std::make_shared<IST::ExprImplies>(x, y)));
  EXPECT_FALSE(implies->equals(*std::make_shared<IST::ExprSchoose>(x, y)));
  EXPECT_TRUE(std::make_shared<IST::ExprNondet>()->equals(*std::make_shared<IST::ExprNondet>()));
  EXPECT_TRUE(x->equals(*std::make_shared<IST::ExprVar>(static_cast<IST::ExprVar &>(*x).symbol, false)));
  EXPECT_FALSE(x->equals(*std::make_shared<IST::ExprVar>(static_cast<IST::ExprVar &>(*x).symbol, true)));
  EXPECT_EQ(text(std::make_shared<IST::ExprVar>(static_cast<IST::ExprVar &>(*x).symbol, true)), "'x");
}

TEST_F(ExpressionFactoryTest, CloneSharesLeavesOnly) {
  ExprPtr star = nondet();
  ExprPtr conjunction = IST::makeAnd(var(0), star);
  ExprPtr copy = IST::clone(conjunction);
  ASSERT_NE(copy.get(), conjunction.get());
  const auto &operands = static_cast<IST::ExprAnd &>(*copy).operands;
  EXPECT_EQ(operands[1].get(), star.get());
  EXPECT_NE(operands[0].get(), var(0).get());
  EXPECT_TRUE(copy->equals(*conjunction));
  EXPECT_EQ(IST::clone(nullptr), nullptr);
  EXPECT_EQ(IST::clone(IST::constTrue()).get(), IST::constTrue().get());
}

TEST_F(ExpressionFactoryTest, SubstituteRewritesAndFolds) {
  IST::Symbol *x = static_cast<IST::ExprVar &>(*var(0)).symbol;
  ExprPtr conjunction = IST::makeAnd(IST::ExprList{var(0), var(1), var(2)});
  ExprPtr rewritten = IST::substitute(conjunction, x, IST::constTrue());
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(text(rewritten), "(y & z)");
  EXPECT_EQ(IST::substitute(conjunction, x, IST::constTrue()), nullptr);
  ExprPtr implication = IST::makeImplies(var(1), IST::negate(var(0)));
  EXPECT_EQ(text(IST::substitute(implication, x, IST::constTrue())), "!y");
  EXPECT_EQ(IST::substitute(IST::constFalse(), x, IST::constTrue()), nullptr);
  // A rewritten node that no constant rule folds is kept and changed in place.
  ExprPtr equivalence = IST::makeEq(var(0), var(1));
  ExprPtr replaced = IST::substitute(equivalence, x, var(2));
  EXPECT_EQ(replaced.get(), equivalence.get());
  EXPECT_EQ(text(equivalence), "z == y");
  ExprPtr disjunction = IST::makeOr(var(0), var(1));
  EXPECT_EQ(IST::substitute(disjunction, x, IST::constTrue())->kind, IST::CONST_TRUE);
}

} // namespace
