/*
 * Checks three expression passes: the visitor adapter's operand walk, VariableCollectVisitor's
 * sorting of variables into locals and globals and its nondet flag, and ExpandNondetVisitor, which
 * rewrites away nondeterministic leaves into a disjunction over their values. The fixture builds a
 * table with global g and one function holding formal x and local y. Each test builds expressions
 * from those symbols and compares visited names, collected counts or printed text.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/ExpandNondetVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"
#include "ir/VariableCollectVisitor.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef IST::ExprPtr ExprPtr;

std::string text(const ExprPtr &expr) {
  std::ostringstream out;
  expr->print(out);
  return out.str();
}

class ExpressionPassesTest : public ::testing::Test {
protected:
  // g goes into the globals and x and y into the function, yet var() finds all three in
  // table.symbols, so these tests rely on addSymbol registering them there too.
  ExpressionPassesTest() : table(nullptr) {
    table.globals.addSymbol(new IST::SimpleSymbol(nullptr, "g", &table.globals, IST::GLOBAL));
    function = new IST::ASTFunction(&table, nullptr, 1, 0);
    table.functions.push_back(function);
    function->addSymbol(new IST::SimpleSymbol(nullptr, "x", function, IST::FORMAL));
    function->addSymbol(new IST::SimpleSymbol(nullptr, "y", function, IST::LOCAL));
  }
  // Makes a new variable node for the first symbol with that name, or null when no symbol has it.
  ExprPtr var(const char *name, bool primed = false) {
    std::string wanted(name);
    for (IST::Symbol *symbol : table.symbols)
      if (symbol->getName() == wanted)
        return std::make_shared<IST::ExprVar>(symbol, primed);
    return nullptr;
  }
  // A new expander per call, so no state carries from one expansion to the next.
  ExprPtr expand(const ExprPtr &expr) {
    Internal::ExpandNondetVisitor expander(&table);
    return expander.expand(expr);
  }
  IST table;
  IST::ASTFunction *function;
};

// Records the variable names in visiting order through the adapter's walk.
struct VariableOrder : Internal::InternalExprVisitorAdapter {
  using Internal::InternalExprVisitorAdapter::visit;
  void visit(IST::ExprVar &expr) override { names.push_back(expr.symbol->getName()); }
  std::vector<std::string> names;
};

// Operands are visited left to right, depth first: the conjunction gives x, y; the schoose gives
// g, x; the implication gives y, then x and g from its equality.
TEST_F(ExpressionPassesTest, AdapterWalksEveryOperandInOrder) {
  VariableOrder order;
  IST::makeAnd(var("x"), IST::negate(var("y")))->accept(order);
  std::make_shared<IST::ExprSchoose>(var("g"), var("x"))->accept(order);
  std::make_shared<IST::ExprImplies>(var("y"), IST::makeEq(var("x"), var("g")))->accept(order);
  EXPECT_EQ(order.names, (std::vector<std::string>{"x", "y", "g", "x", "y", "x", "g"}));
}

// 'x == x | g has three variable occurrences, primed x first. The formal x counts once among
// locals although it occurs twice, and g counts among globals.
TEST_F(ExpressionPassesTest, CollectsVariables) {
  Internal::VariableCollectVisitor collector;
  // constrain 'x == x | g
  ExprPtr constrain = IST::makeOr(IST::makeEq(var("x", true), var("x")), var("g"));
  constrain->accept(collector);
  ASSERT_EQ(collector.variables.size(), 3u);
  EXPECT_TRUE(collector.variables[0]->primed);
  EXPECT_EQ(collector.locals.size(), 1u);
  EXPECT_EQ(collector.globals.size(), 1u);
  EXPECT_FALSE(collector.hasNondet);

  // Constants and nondet leaves add no variables but set hasNondet.
  Internal::VariableCollectVisitor constants;
  IST::makeAnd(IST::constTrue(), std::make_shared<IST::ExprNondet>())->accept(constants);
  EXPECT_TRUE(constants.variables.empty());
  EXPECT_TRUE(constants.globals.empty());
  EXPECT_TRUE(constants.locals.empty());
  EXPECT_TRUE(constants.hasNondet);
}

// A conjunction with one leaf expands to (x & F) | (x & T), which folds to x. In the two-leaf case
// the first leaf varies fastest, giving the order FF, TF, FT, TT.
TEST_F(ExpressionPassesTest, ExpandsNondeterministicChoice) {
  ExprPtr star = std::make_shared<IST::ExprNondet>();
  ExprPtr other = std::make_shared<IST::ExprNondet>();
  struct Case {
    const char *name;
    ExprPtr input;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"no choice", IST::makeAnd(var("x"), IST::negate(var("y"))), "(x & !y)"},
      {"single leaf", std::make_shared<IST::ExprNondet>(), "T"},
      {"conjunction with one leaf", IST::makeAnd(var("x"), star), "x"},
      // A shared leaf is one choice: (* == *) over one node is always true.
      {"shared leaf", std::make_shared<IST::ExprEq>(star, star), "T"},
      // Two leaves: passes FF, TF, FT, TT of (* != x) & (other == y).
      {"two leaves",
       std::make_shared<IST::ExprAnd>(IST::ExprList{std::make_shared<IST::ExprNeq>(star, var("x")),
                                                    std::make_shared<IST::ExprEq>(other, var("y"))}),
       "((x & !y) | (!x & !y) | (x & y) | (!x & y))"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(expand(c.input)), c.expected);
  }
  ExprPtr plain = var("x");
  // Even an expression without nondet leaves comes back as a new node.
  EXPECT_NE(expand(plain).get(), plain.get());
}

} // namespace
