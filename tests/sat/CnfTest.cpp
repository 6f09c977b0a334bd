/*
 * Tests Sat::Cnf, whose literals are 2 * variable + sign. Variable 1 exists in every Cnf and gives
 * the constant true literal 2 and false literal 3, and clause 0 is the unit (2). The cases cover
 * how addClause and addUnit normalise or skip clauses, and how each gate folds constant or
 * repeated inputs or else adds one variable with its defining clauses. They also cover DIMACS
 * printing and reading and copy independence. addedClauses skips clause 0, so expectations list
 * only what a call added.
 */
#include "sat/Cnf.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using Sat::Cnf;
using Clauses = std::vector<std::vector<uint32_t>>;

namespace {

// Every clause after the constant-true unit.
Clauses addedClauses(const Cnf &cnf) {
  Clauses result;
  for (size_t i = 1; i < cnf.numClauses(); ++i)
    result.push_back(cnf.clause(i).toVector());
  return result;
}

std::string dimacs(const Cnf &cnf) {
  std::ostringstream os;
  cnf.print(os);
  return os.str();
}

} // namespace

TEST(CnfTest, NewCnfHoldsTheConstant) {
  Cnf cnf;
  EXPECT_EQ(cnf.getNumVars(), 1u);
  EXPECT_EQ(cnf.getTrueLiteral(), 2u);
  EXPECT_EQ(cnf.getFalseLiteral(), 3u);
  ASSERT_EQ(cnf.numClauses(), 1u);
  EXPECT_EQ(cnf.clause(0).toVector(), std::vector<uint32_t>{2});
  EXPECT_EQ(dimacs(cnf), "p cnf 1 1\n1 0\n");
  // The next variable is 2, whose positive literal is 2 * 2 = 4.
  EXPECT_EQ(cnf.newVar(), 4u);
  EXPECT_EQ(cnf.getNumVars(), 2u);
}

TEST(CnfTest, AddClauseNormalises) {
  struct Case {
    std::vector<uint32_t> clause;
    Clauses stored;
  };
  // Duplicates drop, so {4, 6, 4} keeps {4, 6}. Both signs of one variable, 4 and 5 or 8 and 9,
  // make a tautology that is not stored, and the empty clause is not stored either. The false
  // literal 3 stays as a unit. The true literal 2 does not count as satisfying, so {2, 8, 8, 8}
  // keeps {2, 8}.
  const std::vector<Case> cases = {
      {{4, 6, 4}, {{4, 6}}}, {{4, 5}, {}}, {{}, {}}, {{6, 4, 8, 9, 10}, {}}, {{3}, {{3}}}, {{2, 8, 8, 8}, {{2, 8}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.clause));
    Cnf cnf;
    cnf.addClause(c.clause);
    EXPECT_EQ(addedClauses(cnf), c.stored);
  }
}

TEST(CnfTest, AddUnit) {
  struct Case {
    uint32_t literal;
    bool polarity;
    Clauses stored;
  };
  // polarity false negates the literal. A unit equal to the true literal is skipped, one equal to
  // false is stored as (3), and 7 negated is stored as (6).
  const std::vector<Case> cases = {
      {2, true, {}}, {3, false, {}}, {2, false, {{3}}}, {3, true, {{3}}}, {7, false, {{6}}}, {6, true, {{6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.literal) + (c.polarity ? " +" : " -"));
    Cnf cnf;
    cnf.addUnit(c.literal, c.polarity);
    EXPECT_EQ(addedClauses(cnf), c.stored);
  }
}

TEST(CnfTest, GateTables) {
  // Three input variables exist: literals 4, 6, 8; a new gate variable is 10.
  using Gate = std::function<uint32_t(Cnf &)>;
  struct Case {
    const char *name;
    Gate gate;
    uint32_t output;
    Clauses clauses;
  };
  // Constants, repeated inputs and single list elements fold to an existing literal; for example,
  // xor with true returns the negation, 7 for 6. Otherwise gate literal 10 is made with clauses
  // tying it to the inputs, and a with !a is not folded. equivGate returns 11, the negated xor
  // output. With three inputs, andGateList keeps true literal 2 as an input.
  const std::vector<Case> cases = {
      {"and T b", [](Cnf &c) { return c.andGate(2, 6); }, 6, {}},
      {"and a T", [](Cnf &c) { return c.andGate(4, 2); }, 4, {}},
      {"and F b", [](Cnf &c) { return c.andGate(3, 6); }, 3, {}},
      {"and a F", [](Cnf &c) { return c.andGate(4, 3); }, 3, {}},
      {"and a a", [](Cnf &c) { return c.andGate(4, 4); }, 4, {}},
      {"and a !a", [](Cnf &c) { return c.andGate(4, 5); }, 10, {{4, 11}, {5, 11}}},
      {"and a b", [](Cnf &c) { return c.andGate(4, 7); }, 10, {{4, 11}, {7, 11}, {5, 6, 10}}},
      {"or F b", [](Cnf &c) { return c.orGate(3, 6); }, 6, {}},
      {"or a F", [](Cnf &c) { return c.orGate(4, 3); }, 4, {}},
      {"or T b", [](Cnf &c) { return c.orGate(2, 6); }, 2, {}},
      {"or a T", [](Cnf &c) { return c.orGate(4, 2); }, 2, {}},
      {"or a a", [](Cnf &c) { return c.orGate(5, 5); }, 5, {}},
      {"or a b", [](Cnf &c) { return c.orGate(4, 6); }, 10, {{5, 10}, {7, 10}, {4, 6, 11}}},
      {"xor F b", [](Cnf &c) { return c.xorGate(3, 6); }, 6, {}},
      {"xor a F", [](Cnf &c) { return c.xorGate(4, 3); }, 4, {}},
      {"xor T b", [](Cnf &c) { return c.xorGate(2, 6); }, 7, {}},
      {"xor a T", [](Cnf &c) { return c.xorGate(4, 2); }, 5, {}},
      {"xor T !a", [](Cnf &c) { return c.xorGate(2, 5); }, 4, {}},
      {"xor a b", [](Cnf &c) { return c.xorGate(4, 6); }, 10, {{5, 7, 11}, {4, 6, 11}, {5, 6, 10}, {4, 7, 10}}},
      {"equiv a b", [](Cnf &c) { return c.equivGate(4, 6); }, 11, {{5, 7, 11}, {4, 6, 11}, {5, 6, 10}, {4, 7, 10}}},
      {"equiv T b", [](Cnf &c) { return c.equivGate(2, 6); }, 6, {}},
      {"andList []", [](Cnf &c) { return c.andGateList({}); }, 2, {}},
      {"andList [a]", [](Cnf &c) { return c.andGateList({5}); }, 5, {}},
      {"andList [a b]",
       [](Cnf &c) {
         return c.andGateList({4, 2});
       },
       4,
       {}},
      {"andList [a F b]",
       [](Cnf &c) {
         return c.andGateList({4, 3, 6});
       },
       3,
       {}},
      {"andList [a a b]",
       [](Cnf &c) {
         return c.andGateList({4, 4, 6});
       },
       10,
       {{4, 11}, {6, 11}, {5, 7, 10}}},
      {"andList [a b c]",
       [](Cnf &c) {
         return c.andGateList({4, 7, 8});
       },
       10,
       {{4, 11}, {7, 11}, {8, 11}, {5, 6, 9, 10}}},
      {"andList keeps T",
       [](Cnf &c) {
         return c.andGateList({2, 4, 6});
       },
       10,
       {{2, 11}, {4, 11}, {6, 11}, {3, 5, 7, 10}}},
      {"orList []", [](Cnf &c) { return c.orGateList({}); }, 3, {}},
      {"orList [a]", [](Cnf &c) { return c.orGateList({6}); }, 6, {}},
      {"orList [a b]",
       [](Cnf &c) {
         return c.orGateList({4, 6});
       },
       10,
       {{5, 10}, {7, 10}, {4, 6, 11}}},
      {"orList [a T b]",
       [](Cnf &c) {
         return c.orGateList({4, 2, 6});
       },
       2,
       {}},
      {"orList [a b a]",
       [](Cnf &c) {
         return c.orGateList({4, 6, 4});
       },
       10,
       {{5, 10}, {7, 10}, {4, 6, 11}}},
      {"orList [a b c]",
       [](Cnf &c) {
         return c.orGateList({4, 6, 9});
       },
       10,
       {{5, 10}, {7, 10}, {8, 10}, {4, 6, 9, 11}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Cnf cnf;
    // Variables 2, 3 and 4 give the inputs 4, 6 and 8, so a new gate is variable 5.
    cnf.newVar();
    cnf.newVar();
    cnf.newVar();
    EXPECT_EQ(c.gate(cnf), c.output);
    EXPECT_EQ(addedClauses(cnf), c.clauses);
    // A gate adds a variable exactly when it adds clauses.
    EXPECT_EQ(cnf.getNumVars(), c.clauses.empty() ? 4u : 5u);
  }
}

TEST(CnfTest, PrintAndRead) {
  Cnf cnf;
  cnf.newVar();
  cnf.newVar();
  cnf.addClause({5, 6});
  const std::string text = dimacs(cnf);
  EXPECT_EQ(text, "p cnf 3 2\n1 0\n-2 3 0\n");

  Cnf copy;
  // read stores clauses as written: the repeated -2 stays and the bare 0 becomes an empty clause.
  // The variable count comes from the header even though variable 4 never occurs.
  std::istringstream is("p cnf 4 3\n1 0\n-2 3 -2 0\n0\n");
  copy.read(is);
  EXPECT_EQ(copy.getNumVars(), 4u);
  ASSERT_EQ(copy.numClauses(), 3u);
  EXPECT_EQ(copy.clause(1).toVector(), (std::vector<uint32_t>{5, 6, 5})); // stored as read
  EXPECT_TRUE(copy.clause(2).empty());
  EXPECT_EQ(dimacs(copy), "p cnf 4 3\n1 0\n-2 3 -2 0\n0\n");

  std::istringstream back(text);
  Cnf reread;
  reread.read(back);
  EXPECT_TRUE(reread.sameClauses(cnf));
  EXPECT_EQ(reread.getNumVars(), 3u);
}

TEST(CnfTest, CopyIsDeep) {
  Cnf cnf;
  // The new variable's literal 4 is added as a unit clause.
  cnf.addClause({cnf.newVar()});
  Cnf copy(cnf);
  copy.addClause({copy.newVar()});
  // Changes to the copy leave the original at two clauses and two variables.
  EXPECT_EQ(cnf.numClauses(), 2u);
  EXPECT_EQ(cnf.getNumVars(), 2u);
  EXPECT_EQ(copy.numClauses(), 3u);
  EXPECT_EQ(copy.getNumVars(), 3u);
}
