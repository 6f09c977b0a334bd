/*
 * Exercises the BDD handle and manager wrapper, using a fixture that makes a three-variable
 * manager for each test and turns functions into cube strings for comparison. The tests cover
 * constants and unset handles, the operators against their expected cubes, simultaneous renaming,
 * quantification and inclusion, cube order and printing, appending variables, kernel failures
 * raised as runtime errors, silent garbage collection, and managers that come and go. Handles
 * declared in a test body are destroyed before TearDown releases the manager.
 */
#include "bdd/Bdd.h"

#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace {

class BddHandleTest : public ::testing::Test {
protected:
  // Three variables make every cube string three characters wide: x & y over variables 0 and 1
  // gives "11-", with variable 2 left free.
  void SetUp() override { manager = std::make_unique<Bdd::Manager>(3); }
  void TearDown() override { manager.reset(); }

  // Keeps cubes in the manager's enumeration order, one character per variable: '0' and '1' for
  // fixed literals and '-' for any other entry.
  std::vector<std::string> cubes(const Bdd::BDD &f) {
    std::vector<std::string> lines;
    manager->forEachCube(f, [&lines](const Bdd::Cube &cube) {
      std::string line;
      for (auto entry : cube)
        line += entry == 0 ? '0' : entry == 1 ? '1' : '-';
      lines.push_back(line);
      return true;
    });
    return lines;
  }

  // Reset in TearDown, after the test body's handles have been destroyed.
  std::unique_ptr<Bdd::Manager> manager;
};

TEST_F(BddHandleTest, ConstantsAndUnsetHandles) {
  Bdd::BDD unset;
  EXPECT_TRUE(unset.isNull());
  EXPECT_FALSE(unset.isZero());
  EXPECT_TRUE(manager->one().isOne());
  EXPECT_TRUE(manager->zero().isZero());
  // The node count includes the terminal: one for a constant, two for a single variable.
  EXPECT_EQ(manager->one().nodeCount(), 1);
  EXPECT_EQ(manager->var(0).nodeCount(), 2);
  EXPECT_EQ(!manager->one(), manager->zero());
  unset = manager->var(1);
  EXPECT_FALSE(unset.isNull());
}

TEST_F(BddHandleTest, OperatorsFollowTheirTruthTables) {
  Bdd::BDD x = manager->var(0), y = manager->var(1);
  struct Case {
    const char *name;
    Bdd::BDD result;
    std::vector<std::string> expected;
  };
  // ite(x, y, !y) is x xnor y, so its cubes are the same as the xnor case.
  std::vector<Case> cases = {
      {"and", x & y, {"11-"}},        {"or", x | y, {"01-", "1--"}},
      {"xor", x ^ y, {"01-", "10-"}}, {"xnor", x.xnor(y), {"00-", "11-"}},
      {"not", !x, {"0--"}},           {"ite", x.ite(y, !y), {"00-", "11-"}},
  };
  for (const Case &c : cases) {
    // Names the failing operator in the test output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cubes(c.result), c.expected);
  }
}

TEST_F(BddHandleTest, PermuteRenamesSimultaneously) {
  Bdd::BDD x = manager->var(0), y = manager->var(1), z = manager->var(2);
  // Both entries are set before permuting, so x & !y becomes y & !x rather than collapsing onto a
  // single variable; applying the swap twice gives the original back.
  Bdd::Permutation swap = Bdd::Permutation::identity(3);
  swap.set(0, 1);
  swap.set(1, 0);
  EXPECT_EQ((x & !y).permute(swap), y & !x);
  EXPECT_EQ((x & !y).permute(swap).permute(swap), x & !y);
  // Entry i is variable i's new index: x goes to y and z goes to x, so x & !z becomes y & !x.
  Bdd::Permutation rotate(std::vector<unsigned>{1, 2, 0});
  EXPECT_EQ((x & !z).permute(rotate), y & !x);
  EXPECT_EQ(z.permute(Bdd::Permutation::identity(3)), z);
}

TEST_F(BddHandleTest, AbstractionRelationalProductAndInclusion) {
  Bdd::BDD x = manager->var(0), y = manager->var(1), z = manager->var(2);
  // Worked examples: exist x of x & y is y; forall x of x | y is y, because x = 0 leaves only y;
  // and-exist of x with x xnor z over x forces z.
  EXPECT_EQ((x & y).exist(x), y);
  EXPECT_EQ((x | y).forall(x), y);
  EXPECT_EQ(x.andExist(x.xnor(z), x), z);
  // A cube of one quantifies nothing, so this is a plain conjunction.
  EXPECT_EQ(x.andExist(y, manager->one()), x & y);
  EXPECT_TRUE((x & y).leq(x));
  EXPECT_FALSE(x.leq(x & y));
  EXPECT_EQ(manager->cube({0, 2}), x & z);
  EXPECT_EQ((x & !z).support(), x & z);
  // Identity ordering and hashing deduplicate equal functions: x listed twice counts once, and x &
  // y equals y & x, so the hashed set holds two.
  std::set<Bdd::BDD, Bdd::IdLess> keys = {x, y, x & y, x};
  EXPECT_EQ(keys.size(), 3u);
  std::unordered_set<Bdd::BDD, Bdd::IdHash> hashed = {x, x & y, y & x};
  EXPECT_EQ(hashed.size(), 2u);
}

TEST_F(BddHandleTest, CubesComeElseBranchFirst) {
  Bdd::BDD x = manager->var(0), y = manager->var(1);
  // The else branch comes first: the x = 0 path gives "01-" before the x = 1 path gives "1--".
  EXPECT_EQ(cubes(x | y), (std::vector<std::string>{"01-", "1--"}));
  EXPECT_EQ(cubes(manager->one()), (std::vector<std::string>{"---"}));
  EXPECT_TRUE(cubes(manager->zero()).empty());
  std::ostringstream out;
  manager->printMinterm(out, x ^ y);
  EXPECT_EQ(out.str(), "01-\n10-\n");
}

// New variables are numbered from 3, after the fixture's three.
TEST_F(BddHandleTest, VariablesAppendAtTheBottom) {
  for (unsigned i = 0; i < 1000; ++i) {
    Bdd::BDD v = manager->newVar();
    EXPECT_EQ(v.topVar(), 3 + i);
  }
  EXPECT_EQ(manager->variableCount(), 1003u);
  Bdd::BDD f = manager->var(1002) & manager->var(0);
  // The lower index sits on top, so var(0) is the root, its high branch is var(1002) and its low
  // branch is zero.
  EXPECT_EQ(f.topVar(), 0u);
  EXPECT_EQ(f.high(), manager->var(1002));
  EXPECT_TRUE(f.low().isZero());
}

TEST_F(BddHandleTest, KernelFailuresBecomeRuntimeErrors) {
  // A second manager made while the fixture's manager is alive throws.
  EXPECT_THROW(Bdd::Manager second, std::runtime_error);
  // Index 100 lies beyond the three variables, so the permutation is refused.
  Bdd::Permutation outside(std::vector<unsigned>{100, 1, 2});
  EXPECT_THROW(manager->var(0).permute(outside), std::runtime_error);
  // The kernel still works afterwards.
  EXPECT_EQ((manager->var(0) & manager->var(1)).nodeCount(), 3);
}

TEST_F(BddHandleTest, GarbageCollectionIsSilent) {
  // 40 new variables plus 3 gives 43, so every index taken mod 43 below stays in range.
  for (int i = 0; i < 40; ++i)
    manager->newVar();
  testing::internal::CaptureStdout();
  // The rounds build many short-lived functions so that the kernel collects garbage; the captured
  // stdout must stay empty.
  for (int round = 0; round < 30; ++round) {
    Bdd::BDD f = manager->zero();
    for (unsigned i = 0; i + 1 < 43; ++i)
      f |= manager->var(i) ^ manager->var((i * 7 + round) % 43);
    Bdd::BDD g = manager->one();
    for (unsigned i = 0; i + 2 < 43; i += 2)
      g &= (manager->var(i) | manager->var(i + 1)).xnor(manager->var((i + round) % 43));
    f &= g;
  }
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "");
  EXPECT_GT(manager->collectionCount(), 0);
  EXPECT_GE(manager->peakNodeCount(), manager->liveNodeCount());
}

// Managers with no variables are created and destroyed three times in a row, then a two-variable
// manager must still work.
TEST(BddManagerLifetime, KernelsWithoutVariablesComeAndGo) {
  for (int round = 0; round < 3; ++round) {
    Bdd::Manager manager(0);
    EXPECT_EQ(manager.variableCount(), 0u);
    Bdd::Permutation identity = Bdd::Permutation::identity(1);
    EXPECT_TRUE(manager.one().permute(identity).isOne());
    EXPECT_EQ(manager.one().nodeCount(), 1);
  }
  Bdd::Manager manager(2);
  Bdd::Permutation swap(std::vector<unsigned>{1, 0});
  EXPECT_EQ(manager.var(0).permute(swap), manager.var(1));
}

// The handle's manager is destroyed while the handle is still alive; clearing the handle
// afterwards must leave the next manager's nodes intact.
TEST(BddManagerLifetime, HandlesOutlivingTheirManagerAreInert) {
  Bdd::BDD survivor;
  {
    Bdd::Manager manager(2);
    survivor = manager.var(0) & manager.var(1);
  }
  Bdd::Manager next(2);
  Bdd::BDD fresh = next.var(0) | next.var(1);
  survivor = Bdd::BDD();
  EXPECT_EQ(fresh.nodeCount(), 3);
}

} // namespace
