/*
 * Checks the expression factories of the internal symbol table: constant folding in the and, or,
 * implies, eq, neq, negate, schoose and ite builders, structural equality, clone and substitute.
 * The fixture registers six global symbols and keeps one variable node per symbol, so a test can
 * tell by pointer whether a factory handed back an operand unchanged. Expectations mostly compare
 * printed text. The last test checks makeIte against ExpressionValues under two readings of
 * nondeterminism: every occurrence chooses on its own, or every node is one choice.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/ExprResultWalk.h"
#include "ir/InternalSymbolTable.h"
#include "support/ExpressionValues.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef IST::ExprPtr ExprPtr;

// Renders an expression through its own print method, so expectations compare strings rather than
// tree shapes.
std::string text(const ExprPtr &expr) {
  std::ostringstream out;
  expr->print(out);
  return out.str();
}

class ExpressionFactoryTest : public ::testing::Test {
protected:
  // Symbols are made in the order x, y, z, c, t, e, so var(i) follows that order: var(3..5) are c,
  // t, e, and the valuation test relies on t and e being slots 4 and 5.
  ExpressionFactoryTest() : program(nullptr) {
    for (const char *name : {"x", "y", "z", "c", "t", "e"}) {
      auto *symbol = new IST::SimpleSymbol(nullptr, name, &program.globals, IST::GLOBAL);
      program.globals.addSymbol(symbol);
      vars.push_back(std::make_shared<IST::ExprVar>(symbol, false));
    }
  }
  // Returns the same shared node on every call, so pointer comparisons in FoldingRules show
  // whether a factory returned its operand itself.
  ExprPtr var(size_t i) const { return vars[i]; }
  // Each call makes a new node, so star and star2 are two distinct choices.
  static ExprPtr nondet() { return std::make_shared<IST::ExprNondet>(); }

  IST program;
  std::vector<ExprPtr> vars;
};

// Each case holds the built expression, its expected printed text and, when set, the existing node
// the factory must return rather than a copy.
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
  // Worked folds: makeImplies(x, F) becomes !x. makeEq(T, x) returns x itself and makeNeq(x, F)
  // returns x. Of two distinct nondet leaves in a conjunction, only the first is kept. A plain
  // makeIte(c, t, e) prints as ((c & t) | (!c & e)). makeSchoose(F, F) has no sameNode because it
  // yields a fresh nondet.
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
    // A null sameNode means only the text is checked for that case.
    if (c.sameNode) {
      EXPECT_EQ(c.result.get(), c.sameNode.get());
    }
  }
  // A new conjunction, not the old node, even for a single spliced operand.
  EXPECT_NE(IST::makeAnd(IST::ExprList{yz}).get(), yz.get());
  // schoose (false, false) makes a fresh nondeterministic node.
  EXPECT_EQ(IST::makeSchoose(F, F)->kind, IST::NONDET);
  // Two calls give two different nodes, so the folded schoose is never a shared singleton.
  EXPECT_NE(IST::makeSchoose(F, F).get(), IST::makeSchoose(F, F).get());
}

// equals compares structure, not identity: a1 and a2 are distinct nodes yet equal. Implies and
// schoose over the same operands differ, any two nondet nodes compare equal, and the primed flag
// takes part in equality and prints as a leading apostrophe.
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

// clone makes new composite and variable nodes but reuses the nondet leaf and the constTrue node.
// The copy still equals the original, and clone(nullptr) gives null.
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

// substitute returns the rewritten expression, or null when it rewrote nothing.
TEST_F(ExpressionFactoryTest, SubstituteRewritesAndFolds) {
  IST::Symbol *x = static_cast<IST::ExprVar &>(*var(0)).symbol;
  ExprPtr conjunction = IST::makeAnd(IST::ExprList{var(0), var(1), var(2)});
  // Replacing x by T in x & y & z drops the true conjunct, leaving (y & z).
  ExprPtr rewritten = IST::substitute(conjunction, x, IST::constTrue());
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(text(rewritten), "(y & z)");
  // The same call again returns null: after the first substitution, this conjunction has no
  // occurrence of x left to rewrite.
  EXPECT_EQ(IST::substitute(conjunction, x, IST::constTrue()), nullptr);
  ExprPtr implication = IST::makeImplies(var(1), IST::negate(var(0)));
  // y -> !x with x := T becomes y -> F, which folds to !y.
  EXPECT_EQ(text(IST::substitute(implication, x, IST::constTrue())), "!y");
  // A constant holds no x, so null comes back.
  EXPECT_EQ(IST::substitute(IST::constFalse(), x, IST::constTrue()), nullptr);
  // A rewritten node that no constant rule folds is kept and changed in place.
  ExprPtr equivalence = IST::makeEq(var(0), var(1));
  // z == y matches no folding rule, so the original node comes back with its operand swapped in
  // place.
  ExprPtr replaced = IST::substitute(equivalence, x, var(2));
  EXPECT_EQ(replaced.get(), equivalence.get());
  EXPECT_EQ(text(equivalence), "z == y");
  ExprPtr disjunction = IST::makeOr(var(0), var(1));
  // x | y with x := T folds to the true constant.
  EXPECT_EQ(IST::substitute(disjunction, x, IST::constTrue())->kind, IST::CONST_TRUE);
}

// Values an expression can take when every node is one choice however often
// it occurs (the other extreme from ExpressionValues, where every occurrence
// chooses on its own): each assignment of the choice nodes is tried.
unsigned valuesWithSharedChoices(const IST::ExprBase &root, ExpressionValues::Valuation values) {
  // Keyed by node address, so a node reached through several parents is one choice. emplace keeps
  // the first entry for a repeated node.
  std::map<const IST::ExprBase *, bool> choices;
  // Walks every operand and records NONDET and SCHOOSE nodes, the two kinds whose value depends on
  // a choice.
  std::function<void(const IST::ExprBase &)> collect = [&](const IST::ExprBase &node) {
    if (node.kind == IST::NONDET || node.kind == IST::SCHOOSE)
      choices.emplace(&node, false);
    std::vector<const ExprPtr *> operands;
    Internal::operandsOf(node, operands);
    for (const ExprPtr *operand : operands)
      collect(**operand);
  };
  collect(root);
  // Evaluates a node under the current choice assignment and the variable valuation.
  std::function<bool(const IST::ExprBase &)> value = [&](const IST::ExprBase &node) -> bool {
    switch (node.kind) {
    case IST::NONDET:
      return choices.at(&node);
    case IST::CONST_TRUE:
      return true;
    case IST::CONST_FALSE:
      return false;
    case IST::VAR:
      // A variable reads the bit of the valuation at its symbol's variable index.
      return ExpressionValues::bit(values, static_cast<const IST::ExprVar &>(node).symbol->getVariableIndex());
    case IST::NOT:
      return !value(*static_cast<const IST::ExprNot &>(node).operand);
    default: {
      std::vector<const ExprPtr *> operands;
      Internal::operandsOf(node, operands);
      std::vector<bool> of;
      for (const ExprPtr *operand : operands)
        of.push_back(value(**operand));
      switch (node.kind) {
      case IST::AND:
        return std::find(of.begin(), of.end(), false) == of.end();
      case IST::OR:
        return std::find(of.begin(), of.end(), true) != of.end();
      case IST::EQ:
        return of[0] == of[1];
      case IST::NEQ:
        return of[0] != of[1];
      case IST::IMPLIES:
        return !of[0] || of[1];
      // schoose [a, b] is true when a holds, false when b holds and a does not, and otherwise the
      // node's own choice. For example, a = F, b = F gives the choice.
      default: // schoose
        return of[0] || (!of[1] && choices.at(&node));
      }
    }
    }
  };
  // result is a bitmask, the OR of ExpressionValues::single for every value the root reached.
  unsigned result = 0;
  const size_t count = choices.size();
  // Tries every assignment of the choices. Bit i of pattern goes to the i-th choice in map order;
  // two choices give patterns 0 to 3.
  for (unsigned pattern = 0; pattern < (1u << count); ++pattern) {
    size_t i = 0;
    for (auto &choice : choices)
      choice.second = (pattern >> i++) & 1u;
    result |= ExpressionValues::single(value(root));
  }
  return result;
}

// A conditional whose condition can go both ways takes the value of either
// branch, never a value neither has: c is one choice, not one in c and
// another in !c. The built form must mean this whether the translation
// chooses once per node or once per occurrence.
TEST_F(ExpressionFactoryTest, ConditionalWithChoiceInCondition) {
  // x, y: state; t, e: branch values (slots 4 and 5).
  std::vector<std::pair<const char *, std::function<ExprPtr()>>> conditions = {
      {"*", [&] { return nondet(); }},
      {"!*", [&] { return IST::negate(nondet()); }},
      {"x & *", [&] { return IST::makeAnd(var(0), nondet()); }},
      {"!(x & *)", [&] { return IST::negate(IST::makeAnd(var(0), nondet())); }},
      {"* == x", [&] { return IST::makeEq(nondet(), var(0)); }},
      {"x != (y | *)", [&] { return IST::makeNeq(var(0), IST::makeOr(var(1), nondet())); }},
      {"x -> *", [&] { return IST::makeImplies(var(0), nondet()); }},
      {"schoose [x, y]", [&] { return IST::makeSchoose(var(0), var(1)); }},
      {"(x ? * : y)", [&] { return IST::makeIte(var(0), nondet(), var(1)); }},
      {"(* ? x : y)", [&] { return IST::makeIte(nondet(), var(0), var(1)); }},
  };
  // Each branch pair either has no choice, puts a choice in one branch, or puts a conditional with
  // its own choice in the then branch.
  std::vector<std::pair<std::function<ExprPtr()>, std::function<ExprPtr()>>> branchPairs = {
      {[&] { return var(4); }, [&] { return var(5); }},
      {[&] { return IST::makeAnd(var(4), nondet()); }, [&] { return var(5); }},
      {[&] { return var(4); }, [&] { return IST::makeOr(var(5), nondet()); }},
      {[&] { return IST::makeIte(nondet(), var(4), var(5)); }, [&] { return IST::negate(var(4)); }},
  };
  // Builds the condition and branches afresh for each combination, so nodes are not shared between
  // combinations.
  for (const auto &condition : conditions) {
    for (size_t b = 0; b < branchPairs.size(); ++b) {
      SCOPED_TRACE(std::string(condition.first) + ", branches " + std::to_string(b));
      const ExprPtr c = condition.second(), t = branchPairs[b].first(), e = branchPairs[b].second();
      const ExprPtr ite = IST::makeIte(c, t, e);
      // 64 valuations cover every bit pattern of the six variables.
      for (ExpressionValues::Valuation values = 0; values < 64; ++values) {
        SCOPED_TRACE(values);
        const unsigned cond = ExpressionValues::evaluate(*c, values, values);
        unsigned expected = 0;
        // The expected set is the union of the then values where the condition can be true and the
        // else values where it can be false.
        if (cond & ExpressionValues::CAN_TRUE)
          expected |= ExpressionValues::evaluate(*t, values, values);
        if (cond & ExpressionValues::CAN_FALSE)
          expected |= ExpressionValues::evaluate(*e, values, values);
        // The built conditional must give exactly that set both with per-occurrence choices
        // (ExpressionValues) and with per-node choices (valuesWithSharedChoices).
        EXPECT_EQ(ExpressionValues::evaluate(*ite, values, values), expected);
        EXPECT_EQ(valuesWithSharedChoices(*ite, values), expected);
      }
    }
  }
  // The printed forms: a bare choice picks either branch; a condition that
  // can go both ways only in some states picks either there.
  EXPECT_EQ(text(IST::makeIte(nondet(), var(4), var(5))), "((t & e) | (* & (t | e)))");
  // With x false the condition is false and only e remains. With x true it is a bare choice, which
  // takes either branch.
  EXPECT_EQ(text(IST::makeIte(IST::makeAnd(var(0), nondet()), var(4), var(5))),
            "((x & ((t & e) | (* & (t | e)))) | (!x & e))");
  EXPECT_EQ(text(IST::makeIte(IST::makeSchoose(var(0), var(1)), var(4), var(5))),
            "((x | (!x & !y)) ? ((!x & ((t & e) | (* & (t | e)))) | (x & t)) : e)");
}

} // namespace
