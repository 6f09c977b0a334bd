// The nondeterminism-aware expression builder: its BDDs in the shared kernel
// and the rewriting of nondeterministic assignments.

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "bdd/Bdd.h"
#include "bdd/OptimizeNondetExprVisitior.h"
#include "frontend/ParseProgram.h"
#include "support/ProgramText.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef Bdd::OptimizeNondetExprVisitior Optimizer;

class OptimizeNondetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Globals a, b and x are the only symbols the tests look up.
    program = TestSupport::buildProgram("decl a, b, x; void main() begin skip; end");
    // Variables of an earlier user of the kernel: the builder appends after them.
    manager = std::make_unique<Bdd::Manager>(3);
    // The optimizer is made after the manager; its variables are appended to the manager's kernel.
    optimizer = std::make_unique<Optimizer>(7);
  }
  void TearDown() override {
    optimizer.reset();
    // The optimizer is released before the manager it draws variables from.
    manager.reset();
    program.reset();
    ParseProgram::instance().reset();
  }
  IST::Symbol *symbol(const std::string &name) const {
    for (IST::Symbol *global : program->globals.symbols)
      if (global->getName() == name)
        return global;
    // An unknown name throws instead of returning null.
    throw std::logic_error("no global " + name);
  }
  IST::ExprPtr var(const char *name, bool primed = false) const {
    return std::make_shared<IST::ExprVar>(symbol(name), primed);
  }
  static IST::ExprPtr nondet() { return std::make_shared<IST::ExprNondet>(); }
  static IST::ExprPtr andOf(IST::ExprList operands) { return std::make_shared<IST::ExprAnd>(operands); }
  static IST::ExprPtr orOf(IST::ExprList operands) { return std::make_shared<IST::ExprOr>(operands); }
  static IST::ExprPtr notOf(IST::ExprPtr operand) { return std::make_shared<IST::ExprNot>(operand); }
  static IST::ExprPtr schoose(IST::ExprPtr a, IST::ExprPtr b) { return std::make_shared<IST::ExprSchoose>(a, b); }
  // first is the current copy, second the next copy.
  Bdd::BDD current(const char *name) { return optimizer->variableOf(symbol(name)).first; }
  Bdd::BDD next(const char *name) { return optimizer->variableOf(symbol(name)).second; }
  // The BDD of an expression without nondeterministic choices.
  Bdd::BDD meaning(const IST::ExprPtr &expr) {
    // A rise in the choice count means evaluation created a choice, so the expression was not
    // deterministic.
    size_t nondets = optimizer->nondetVariables.size();
    Bdd::BDD value = optimizer->evaluate(*expr);
    EXPECT_EQ(optimizer->nondetVariables.size(), nondets) << "expression is not deterministic";
    return value;
  }

  std::shared_ptr<IST> program;
  std::unique_ptr<Bdd::Manager> manager;
  std::unique_ptr<Optimizer> optimizer;
};

TEST_F(OptimizeNondetTest, VariablesAreAppendedToTheSharedKernelOnFirstUse) {
  EXPECT_EQ(optimizer->value, 7);
  // a's pair gets indices 3 and 4, after the three existing variables.
  const Optimizer::VariablePair &a = optimizer->variableOf(symbol("a"));
  EXPECT_EQ(a.first, manager->var(3));
  EXPECT_EQ(a.second, manager->var(4));
  // Asking again returns the same stored pair, not a new one.
  EXPECT_EQ(&optimizer->variableOf(symbol("a")), &a);
  EXPECT_EQ(manager->variableCount(), 5u);
  // The choice takes index 5, the next free index after a's pair.
  const Bdd::BDD choice = optimizer->newNondetVariable(); // before var(5) exists to be asked for
  EXPECT_EQ(choice, manager->var(5));
  ASSERT_EQ(optimizer->nondetVariables.size(), 1u);
  EXPECT_EQ(optimizer->nondetVariables[0], manager->var(5));
}

TEST_F(OptimizeNondetTest, VisitsBuildTheBddOfEachKind) {
  Bdd::BDD a = current("a"), b = current("b"), bNext = next("b");
  struct Case {
    const char *name;
    IST::ExprPtr expr;
    Bdd::BDD expected;
  };
  // The empty and is one and the empty or is zero.
  Case cases[] = {
      {"true", IST::constTrue(), manager->one()},
      {"false", IST::constFalse(), manager->zero()},
      {"empty and", andOf({}), manager->one()},
      {"empty or", orOf({}), manager->zero()},
      {"and", andOf({var("a"), notOf(var("b"))}), a & ~b},
      {"or", orOf({var("a"), var("b", true)}), a | bNext},
      {"eq", std::make_shared<IST::ExprEq>(var("a"), var("b")), a.xnor(b)},
      {"neq", std::make_shared<IST::ExprNeq>(var("a"), var("b")), a ^ b},
      {"implies", std::make_shared<IST::ExprImplies>(var("a"), var("b", true)), ~a | bNext},
      {"primed", var("b", true), bNext},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meaning(c.expr), c.expected);
  }
}

TEST_F(OptimizeNondetTest, ChoicesBecomeFreshVariables) {
  Bdd::BDD a = current("a"), b = current("b");
  // Each nondet makes a fresh variable, so two nondets give the conjunction of two distinct
  // variables.
  Bdd::BDD both = optimizer->evaluate(*andOf({nondet(), nondet()}));
  ASSERT_EQ(optimizer->nondetVariables.size(), 2u);
  EXPECT_EQ(both, optimizer->nondetVariables[0] & optimizer->nondetVariables[1]);
  // schoose[a, b]: its choice variable is made after both operands.
  Bdd::BDD choice = optimizer->evaluate(*schoose(andOf({var("a"), nondet()}), var("b")));
  ASSERT_EQ(optimizer->nondetVariables.size(), 4u);
  Bdd::BDD inner = optimizer->nondetVariables[2], n = optimizer->nondetVariables[3];
  // The lower index was created earlier, so the inner nondet precedes the choice variable.
  EXPECT_LT(inner.topVar(), n.topVar());
  EXPECT_EQ(choice, (a & inner) | (n & ~b));
  // Unlike the ordinary evaluator, schoose of constants is fine.
  EXPECT_EQ(optimizer->evaluate(*schoose(IST::constTrue(), IST::constFalse())), manager->one());
}

TEST_F(OptimizeNondetTest, DeterministicRightHandSideIsKept) {
  IST::ExprPtr e = andOf({var("a"), var("b")});
  // A deterministic right-hand side comes back as the same pointer, with a true constraint.
  auto answer = optimizer->optimize(symbol("x"), e, IST::constFalse());
  EXPECT_EQ(answer.first, e);
  EXPECT_EQ(answer.second->kind, IST::CONST_TRUE);
  // x's variables are made first, before e's.
  EXPECT_EQ(optimizer->variableOf(symbol("x")).first, manager->var(3));
}

TEST_F(OptimizeNondetTest, ContradictoryConditionGivesFalse) {
  IST::ExprPtr e = orOf({var("a"), nondet()});
  struct Case {
    const char *name;
    IST::ExprPtr condition;
  };
  // With e = a | nondet, a true forces x' true, so requiring a & !x' cannot be met, and neither
  // can false.
  Case cases[] = {
      {"false", IST::constFalse()},
      {"new value false where a forces it true", andOf({var("a"), notOf(var("x", true))})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = optimizer->optimize(symbol("x"), e, c.condition);
    EXPECT_EQ(answer.first, e);
    EXPECT_EQ(answer.second->kind, IST::CONST_FALSE);
  }
}

TEST_F(OptimizeNondetTest, DeterminedNewValueGivesAnEquivalentRightHandSide) {
  Bdd::BDD a = current("a"), b = current("b");
  struct Case {
    const char *name;
    IST::ExprPtr e;
    IST::ExprPtr condition;
    Bdd::BDD expected;
  };
  // Worked: a | (n & a) is a; the choice between a and !a is a; x' != b fixes the choice to !b;
  // the and with F drops, leaving !a.
  Case cases[] = {
      {"choice that cannot matter", orOf({var("a"), andOf({nondet(), var("a")})}), IST::constTrue(), a},
      {"schoose of complements", schoose(var("a"), notOf(var("a"))), IST::constTrue(), a},
      {"choice fixed by the condition", nondet(), std::make_shared<IST::ExprNeq>(var("x", true), var("b")), ~b},
      {"negated", notOf(orOf({var("a"), andOf({var("b"), nondet(), IST::constFalse()})})), IST::constTrue(), ~a},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = optimizer->optimize(symbol("x"), c.e, c.condition);
    EXPECT_EQ(answer.second->kind, IST::CONST_TRUE);
    EXPECT_EQ(meaning(answer.first), c.expected);
  }
}

TEST_F(OptimizeNondetTest, OpenNewValueBecomesAChoiceWithAConstraint) {
  Bdd::BDD a = current("a"), b = current("b"), xNext = next("x");
  struct Case {
    const char *name;
    IST::ExprPtr e;
    Bdd::BDD constraint;
    int constraintKind;
  };
  Case cases[] = {
      // a -> x'; !a & b -> !x'; neither: x' free, so that cube adds nothing.
      {"schoose", schoose(var("a"), var("b")), (~a | xNext) & (a | ~b | ~xNext), IST::AND},
      {"only a true side", orOf({var("a"), nondet()}), ~a | xNext, IST::IMPLIES},
      {"only a false side", andOf({var("b"), nondet()}), b | ~xNext, IST::IMPLIES},
      {"unconstrained", nondet(), manager->one(), IST::CONST_TRUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = optimizer->optimize(symbol("x"), c.e, IST::constTrue());
    EXPECT_EQ(answer.first->kind, IST::NONDET);
    EXPECT_EQ(answer.second->kind, c.constraintKind);
    EXPECT_EQ(meaning(answer.second), c.constraint);
  }
}

TEST_F(OptimizeNondetTest, EarlierChoicesStillCount) {
  // Creates one choice before optimize is called.
  optimizer->evaluate(*nondet());
  IST::ExprPtr e = var("a");
  auto answer = optimizer->optimize(symbol("x"), e, IST::constTrue());
  // No shortcut once a choice exists: the answer is rebuilt from cubes.
  EXPECT_NE(answer.first, e);
  EXPECT_EQ(meaning(answer.first), current("a"));
  EXPECT_EQ(answer.second->kind, IST::CONST_TRUE);
}

TEST_F(OptimizeNondetTest, CubeEnumerations) {
  Bdd::BDD a = current("a"), b = current("b"), xNext = next("x");
  // The first cube puts x' on the true side, the second on the false side; split returns the
  // current-state condition for each side.
  Bdd::BDD f = (a & xNext) | (~a & ~b & ~xNext) | (~a & b); // the last cube leaves x' free
  auto sides = optimizer->split(f, symbol("x"));
  EXPECT_EQ(meaning(sides.first), a);
  EXPECT_EQ(meaning(sides.second), ~a & ~b);
  // Summing the cubes gives back f, and the blocking form gives its complement.
  EXPECT_EQ(meaning(optimizer->sumOfCubes(f, symbol("x"))), f);
  EXPECT_EQ(meaning(optimizer->blockingForm(f, symbol("x"))), ~f);
  // Zero has neither side, and the blocking form of one is false.
  auto none = optimizer->split(manager->zero(), symbol("x"));
  EXPECT_EQ(none.first->kind, IST::CONST_FALSE);
  EXPECT_EQ(none.second->kind, IST::CONST_FALSE);
  EXPECT_EQ(optimizer->sumOfCubes(manager->zero(), symbol("x"))->kind, IST::CONST_FALSE);
  EXPECT_EQ(optimizer->blockingForm(manager->one(), symbol("x"))->kind, IST::CONST_FALSE);
}

TEST_F(OptimizeNondetTest, PrintsVariablesInSymbolOrder) {
  // b is asked first and gets 3 and 4, then a gets 5 and 6, yet a is printed first; each name's
  // primed copy follows it with a quote.
  optimizer->variableOf(symbol("b"));
  optimizer->variableOf(symbol("a"));
  std::ostringstream out;
  optimizer->printVariables(out);
  EXPECT_EQ(out.str(), "a 5\n'a 6\nb 3\n'b 4\n");
}

TEST_F(OptimizeNondetTest, Errors) {
  // A null symbol, expression or condition is rejected as an invalid argument.
  EXPECT_THROW(optimizer->variableOf(nullptr), std::invalid_argument);
  EXPECT_THROW(optimizer->optimize(nullptr, IST::constTrue(), IST::constTrue()), std::invalid_argument);
  EXPECT_THROW(optimizer->optimize(symbol("x"), nullptr, IST::constTrue()), std::invalid_argument);
  EXPECT_THROW(optimizer->optimize(symbol("x"), IST::constTrue(), nullptr), std::invalid_argument);
  optimizer.reset();
  manager.reset();
  // After both the optimizer and the manager are released, making an optimizer throws a runtime
  // error.
  EXPECT_THROW(Optimizer(0), std::runtime_error);
}

} // namespace
