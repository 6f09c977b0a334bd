/*
 * Exercises the Sat checks that turn IST expressions into formula nodes and then answer questions
 * about them. The checks covered are translation with and without SSA, translation with bound
 * symbols, validity, nondeterminism, equivalence and complement, and matching an AND against a
 * negated AND. A fixture builds one program holding one function with three locals, x, y and z.
 * Tests build expressions through unfolded helpers, so each check sees the shape as written. The
 * table tests name each case with SCOPED_TRACE and build a new checker for each question, so no
 * state carries from one answer to the next.
 */
#include "ir/InternalSymbolTable.h"
#include "sat/AssignedTranslateExpression.h"
#include "sat/CheckNondetVisitor.h"
#include "sat/CompareExprVisitor.h"
#include "sat/ComparePartialExprVisitor.h"
#include "sat/TranslateNonSSAExpression.h"
#include "sat/TranslateSSAExpression.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using IST = Internal::InternalSymbolTable;
using Sat::Formula_nodet;

namespace {

// Renders a formula node through its own print method, so tests can compare the result against
// expected text.
std::string text(const Formula_nodet *node) {
  std::ostringstream os;
  node->print(os);
  return os.str();
}

// Unfolded expression builders: the checks must see the shapes as written.
IST::ExprPtr andOf(IST::ExprList operands) { return std::make_shared<IST::ExprAnd>(std::move(operands)); }
IST::ExprPtr orOf(IST::ExprList operands) { return std::make_shared<IST::ExprOr>(std::move(operands)); }
IST::ExprPtr notOf(IST::ExprPtr operand) { return std::make_shared<IST::ExprNot>(std::move(operand)); }
IST::ExprPtr eqOf(IST::ExprPtr a, IST::ExprPtr b) { return std::make_shared<IST::ExprEq>(std::move(a), std::move(b)); }
IST::ExprPtr neqOf(IST::ExprPtr a, IST::ExprPtr b) {
  return std::make_shared<IST::ExprNeq>(std::move(a), std::move(b));
}
IST::ExprPtr impliesOf(IST::ExprPtr a, IST::ExprPtr b) {
  return std::make_shared<IST::ExprImplies>(std::move(a), std::move(b));
}
// Each call makes a separate ExprNondet object, and the translators give each one its own FRESH
// node, so two calls never stand for the same choice.
IST::ExprPtr nondet() { return std::make_shared<IST::ExprNondet>(); }
IST::ExprPtr constTrue() { return std::make_shared<IST::ExprConstTrue>(); }
IST::ExprPtr constFalse() { return std::make_shared<IST::ExprConstFalse>(); }

} // namespace

// The fixture's symbols vector holds x, y and z at indices 0, 1 and 2, in that order, so var(i)
// and symbols[i] refer to the same local.
class ExpressionCheckTest : public ::testing::Test {
protected:
  // Registers one function with no formals and no returns, then adds three LOCAL symbols to it.
  // xPrimed is a primed occurrence of x, which lets tests tell the SSA and non-SSA translators
  // apart.
  ExpressionCheckTest() : program(std::make_shared<IST>(nullptr)) {
    function = new IST::ASTFunction(program.get(), nullptr, /*formalCount=*/0, /*returnCount=*/0);
    program->functions.push_back(function);
    for (const char *name : {"x", "y", "z"}) {
      auto *symbol = new IST::SimpleSymbol(nullptr, name, function, IST::LOCAL);
      function->addSymbol(symbol);
      symbols.push_back(symbol);
    }
    x = var(0);
    y = var(1);
    z = var(2);
    xPrimed = std::make_shared<IST::ExprVar>(symbols[0], /*primed=*/true);
  }

  // Makes a new ExprVar object on each call. For example, andOf({x, var(0)}) holds two distinct
  // objects that name the same symbol, so the checks must match them by symbol, not by pointer.
  IST::ExprPtr var(size_t i) { return std::make_shared<IST::ExprVar>(symbols[i], /*primed=*/false); }

  std::shared_ptr<IST> program;
  IST::ASTFunction *function = nullptr;
  std::vector<IST::Symbol *> symbols;
  IST::ExprPtr x, y, z, xPrimed;
};

TEST_F(ExpressionCheckTest, Translation) {
  Sat::TranslateNonSSAExpression nonSsa;
  // The non-SSA translator maps a symbol to a single node, so two distinct objects for x become
  // the same child twice.
  Formula_nodet *andXX = nonSsa.translate(andOf({x, var(0)}));
  ASSERT_EQ(andXX->kind, Formula_nodet::AND);
  EXPECT_EQ(andXX->children[0], andXX->children[1]);

  // Each nondet becomes its own FRESH node, so the two sides of the EQ differ.
  Formula_nodet *eqNondet = nonSsa.translate(eqOf(nondet(), nondet()));
  ASSERT_EQ(eqNondet->kind, Formula_nodet::EQ);
  EXPECT_NE(eqNondet->left, eqNondet->right);
  EXPECT_EQ(eqNondet->left->kind, Formula_nodet::FRESH);

  // Non-SSA translation keeps x and x' apart, while SSA translation maps both to one node.
  EXPECT_NE(nonSsa.translate(x), nonSsa.translate(xPrimed));
  Sat::TranslateSSAExpression ssa;
  EXPECT_EQ(ssa.translate(x), ssa.translate(xPrimed));

  // A new translator starts numbering at 0, so x prints as *0 and y as *1. The implication is
  // built as !x | y.
  Sat::TranslateNonSSAExpression implies;
  Formula_nodet *imp = implies.translate(impliesOf(x, y));
  EXPECT_EQ(text(imp), "(!*0 | *1)");
  // A constant translates to the factory's shared true node, not to a new node.
  EXPECT_EQ(implies.translate(constTrue()), implies.getFactory().getTrue());
  // F | y folds to y's node, which is the same node as the right child of the implication, because
  // y already has a node in this translator.
  EXPECT_EQ(implies.translate(orOf({constFalse(), y})), imp->children[1]);
  // Variables are numbered in the order they are first met.
  ASSERT_EQ(implies.getVariables().size(), 2u);
  EXPECT_EQ(implies.getVariables()[0].symbol, symbols[0]);
  EXPECT_EQ(implies.getVariables()[1].node->index, 1u);

  // Here x and y take *0 and *1 first, then the choice adds the fresh *2. This gives the factory's
  // schoose shape, (fresh & !b) | a.
  Sat::TranslateNonSSAExpression schoose;
  Formula_nodet *choice = schoose.translate(std::make_shared<IST::ExprSchoose>(x, y));
  EXPECT_EQ(text(choice), "((*2 & !*1) | *0)");
}

TEST_F(ExpressionCheckTest, AssignedTranslation) {
  Sat::AssignedTranslateExpression translator;
  // f is the translator's most recent result, and assign binds symbols[0] to that result.
  Formula_nodet *f = translator.translate(andOf({y, z}));
  translator.assign(symbols[0]);
  EXPECT_EQ(translator.translate(x), f);
  // A later translation changes the latest result, but it does not change the binding x already
  // has.
  translator.translate(y);
  translator.assign(symbols[0]); // the first binding stays
  EXPECT_EQ(translator.translate(x), f);
}

TEST_F(ExpressionCheckTest, Validity) {
  struct Case {
    const char *name;
    IST::ExprPtr expr;
    bool valid;
  };
  // The cases treat * as chosen in the formula's favour. x == * holds because * can equal x, while
  // x & * fails when x is false.
  const std::vector<Case> cases = {
      {"x | !x", orOf({x, notOf(var(0))}), true},
      {"x", x, false},
      {"*", nondet(), true},
      {"x == *", eqOf(x, nondet()), true},
      {"T", constTrue(), true},
      {"F", constFalse(), false},
      {"x & *", andOf({x, nondet()}), false},
      {"(x != y) | (x == y)", orOf({neqOf(x, y), eqOf(var(0), var(1))}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sat::AssignedTranslateExpression translator;
    EXPECT_EQ(translator.isValid(c.expr), c.valid);
    // isValid leaves no translation result behind.
    EXPECT_EQ(translator.getResult(), nullptr);
  }
  // Bound symbols contribute their formulas: with x bound to y | !y, x is valid.
  Sat::AssignedTranslateExpression translator;
  // Translates y | !y and binds x to it, so the question about x is answered on that tautology.
  translator.translate(orOf({y, notOf(var(1))}));
  translator.assign(symbols[0]);
  EXPECT_TRUE(translator.isValid(x));
  // A second question on the same translator sees only its own variables.
  EXPECT_FALSE(translator.isValid(z));
  EXPECT_TRUE(translator.isValid(orOf({z, nondet()})));
}

TEST_F(ExpressionCheckTest, Nondeterminism) {
  struct Case {
    const char *name;
    IST::ExprPtr expr;
    bool canBeTrue;
    bool isNondet;
  };
  // The cases agree with two readings. canBeTrue holds when, for every value of the variables,
  // some choice of * makes the expression true; x alone fails when x is false. isNondet holds when
  // * can make the expression either true or false for every value; x | * fails because x true
  // forces it true.
  const std::vector<Case> cases = {
      {"x | *", orOf({x, nondet()}), true, false},
      {"x", x, false, false},
      {"x | !x", orOf({x, notOf(var(0))}), true, false},
      {"*", nondet(), true, true},
      {"x == *", eqOf(x, nondet()), true, true},
      {"x' != *", neqOf(xPrimed, nondet()), true, true},
      {"x & !x'", andOf({x, notOf(xPrimed)}), false, false},
      {"T", constTrue(), true, false},
      {"F", constFalse(), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      Sat::CheckNondetVisitor checker;
      EXPECT_EQ(checker.canBeTrue(c.expr), c.canBeTrue);
    }
    Sat::CheckNondetVisitor checker;
    EXPECT_EQ(checker.isNondet(c.expr), c.isNondet);
  }
}

TEST_F(ExpressionCheckTest, EquivalenceAndComplement) {
  struct Case {
    const char *name;
    IST::ExprPtr a;
    IST::ExprPtr b;
    bool equivalent;
    bool complementary;
  };
  // The same xAndY object is compared with separately built ANDs, including one with its operands
  // swapped.
  const IST::ExprPtr xAndY = andOf({x, y});
  // x and x' are different variables, so neither relation holds between them. Two nondets are
  // neither equivalent nor complementary, because each is a separate choice.
  const std::vector<Case> cases = {
      {"x, x", x, var(0), true, false},
      {"e, e", xAndY, andOf({var(0), var(1)}), true, false},
      {"x & y, y & x", xAndY, andOf({var(1), var(0)}), true, false},
      {"x, x'", x, xPrimed, false, false},
      {"x, !x", x, notOf(var(0)), false, true},
      {"x, y", x, y, false, false},
      {"*, *", nondet(), nondet(), false, false},
      {"x -> y, !x | y", impliesOf(x, y), orOf({notOf(var(0)), var(1)}), true, false},
      {"x & y, !x | !y", xAndY, orOf({notOf(var(0)), notOf(var(1))}), false, true},
      {"T, F", constTrue(), constFalse(), false, true},
      {"x == y, x != y", eqOf(x, y), neqOf(var(0), var(1)), false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      Sat::CompareExprVisitor checker;
      EXPECT_EQ(checker.areEquivalent(c.a, c.b), c.equivalent);
    }
    Sat::CompareExprVisitor checker;
    EXPECT_EQ(checker.areComplementary(c.a, c.b), c.complementary);
  }
}

TEST_F(ExpressionCheckTest, PartialComparison) {
  struct Case {
    const char *name;
    IST::ExprPtr a;
    IST::ExprPtr b;
    bool found;
    std::string negatedRest;
  };
  // The cases show what a match needs: a must be a two-operand AND and b a NOT over an AND of at
  // least two operands. a's first operand must then occur in b, in any position. The negated rest
  // drops every copy of that operand from b and negates what remains; !z negates to z, not !!z. y
  // & z does not match, because y is a's second operand.
  const std::vector<Case> cases = {
      {"x & y, !(x & z)", andOf({x, y}), notOf(andOf({var(0), z})), true, "!z"},
      {"x & y, !(z & x)", andOf({x, y}), notOf(andOf({z, var(0)})), true, "!z"},
      {"x & y, !(x & !z & x)", andOf({x, y}), notOf(andOf({var(0), notOf(z), var(0)})), true, "z"},
      {"x & y, !(y & z)", andOf({x, y}), notOf(andOf({var(1), z})), false, ""},
      {"three operands", andOf({x, y, z}), notOf(andOf({var(0), z})), false, ""},
      {"b = !(z)", andOf({x, y}), notOf(z), false, ""},
      {"one-operand AND", andOf({x, y}), notOf(andOf({z})), false, ""},
      {"a not an AND", orOf({x, y}), notOf(andOf({var(0), z})), false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sat::ComparePartialExprVisitor checker;
    EXPECT_EQ(checker.comparePartial(c.a, c.b), c.found);
    if (!c.found) {
      // A failed match leaves the common part null, so callers can test that instead of the return
      // value.
      EXPECT_EQ(checker.getCommonPart(), nullptr);
      continue;
    }
    // The cast holds because every found case has an ExprAnd as a.
    const auto &first = static_cast<const IST::ExprAnd &>(*c.a);
    EXPECT_EQ(checker.getCommonPart(), first.operands[0]);
    EXPECT_EQ(checker.getRestOfFirst(), first.operands[1]);
    std::ostringstream os;
    checker.getNegatedRestOfSecond()->print(os);
    EXPECT_EQ(os.str(), c.negatedRest);
  }
}
