/*
 * Tests FormulaFactory's constant folding at construction and the shapes of the nodes it does
 * build. They also cover fresh variables, structural equality, printing, operator counts and depth
 * checks, FormulaMap order, substitution and the factory's node list. The fixture builds T, F,
 * program variables x (v1) and y (v2), and !x from one factory. Pointer equality of results shows
 * whether folding returned an existing node or made a new one. Several tests build chains hundreds
 * of thousands deep to show that counting, depth, equality, printing and rebuilding finish on
 * them.
 */
#include "sat/FormulaFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using Sat::Formula_nodet;
using Sat::FormulaFactory;
using Node = Formula_nodet *;

namespace {

// Prints a node to a string for comparison against expected text.
std::string text(const Formula_nodet *node) {
  std::ostringstream os;
  node->print(os);
  return os.str();
}

} // namespace

class FormulaFactoryTest : public ::testing::Test {
protected:
  FormulaFactory factory;
  Node T = factory.getTrue();
  Node F = factory.getFalse();
  Node x = factory.mkVariable(Formula_nodet::VAR, 1);
  Node y = factory.mkVariable(Formula_nodet::VAR, 2);
  Node notX = factory.mkNot(x);
};

TEST_F(FormulaFactoryTest, FoldingReturnsOperandsOrConstants) {
  struct Case {
    const char *name;
    Node result;
    Node expected;
  };
  // EQ and NEQ with a constant fold to the other operand or to its negation, and negating !x
  // returns x itself. So F == !x gives x, and T != !x gives x. ite y x x folds because both
  // branches are the same node.
  const std::vector<Case> cases = {
      {"!T", factory.mkNot(T), F},
      {"!F", factory.mkNot(F), T},
      {"!!x", factory.mkNot(notX), x},
      {"T & y", factory.mkAnd(T, y), y},
      {"x & T", factory.mkAnd(x, T), x},
      {"F & y", factory.mkAnd(F, y), F},
      {"x & F", factory.mkAnd(x, F), F},
      {"T | y", factory.mkOr(T, y), T},
      {"x | T", factory.mkOr(x, T), T},
      {"F | y", factory.mkOr(F, y), y},
      {"x | F", factory.mkOr(x, F), x},
      {"and []", factory.mkAndList({}), T},
      {"and [T x T]", factory.mkAndList({T, x, T}), x},
      {"and [x F y]", factory.mkAndList({x, F, y}), F},
      {"or []", factory.mkOrList({}), F},
      {"or [T x]", factory.mkOrList({T, x}), T},
      {"or [F x F]", factory.mkOrList({F, x, F}), x},
      {"or [x !x]", factory.mkOrList({x, notX}), T},
      {"T == y", factory.mkEq(T, y), y},
      {"x == T", factory.mkEq(x, T), x},
      {"F == !x", factory.mkEq(F, notX), x},
      {"!x == F", factory.mkEq(notX, F), x},
      {"x == x", factory.mkEq(x, x), T},
      {"T != !x", factory.mkNeq(T, notX), x},
      {"F != y", factory.mkNeq(F, y), y},
      {"x != F", factory.mkNeq(x, F), x},
      {"x != x", factory.mkNeq(x, x), F},
      {"schoose T y", factory.mkSchoose(T, y), T},
      {"schoose x T", factory.mkSchoose(x, T), x},
      {"schoose x !x", factory.mkSchoose(x, notX), x},
      {"ite T x y", factory.mkIte(T, x, y), x},
      {"ite F x y", factory.mkIte(F, x, y), y},
      {"ite y x x", factory.mkIte(y, x, x), x},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST_F(FormulaFactoryTest, FoldedOperationsMakeNoNodes) {
  // Every call below folds to an existing node, so the node count must not move.
  const size_t before = factory.nodeCount();
  factory.mkNot(notX);
  factory.mkEq(x, x);
  factory.mkNeq(x, x);
  factory.mkAndList({T, T});
  factory.mkOrList({x, notX});
  EXPECT_EQ(factory.nodeCount(), before);
}

// A node's operand list keeps vector semantics: copies own their operands,
// a move empties its source, assignment grows and shrinks, appends keep order.
TEST_F(FormulaFactoryTest, OperandListsActAsVectors) {
  Node z = factory.mkVariable(Formula_nodet::VAR, 3);
  Formula_nodet::Operands list;
  EXPECT_TRUE(list.empty());
  for (Node operand : {x, y, z, notX, x})
    list.push_back(operand);
  EXPECT_EQ(list, (std::vector<Node>{x, y, z, notX, x}));
  // A copy gets its own storage, so writing copy[0] leaves list unchanged.
  Formula_nodet::Operands copy = list;
  copy[0] = T;
  EXPECT_EQ(list[0], x) << "a copy owns its operands";
  EXPECT_NE(copy, list);
  Formula_nodet::Operands moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved.back(), x);
  moved = {y};
  EXPECT_EQ(moved, (std::vector<Node>{y}));
  moved.insert(moved.end(), list.begin(), list.end());
  EXPECT_EQ(moved, (std::vector<Node>{y, x, y, z, notX, x}));
  // Assigning eight entries to a list that held six checks that assignment can grow it.
  moved = std::vector<Node>{z, z, z, z, z, z, z, z};
  EXPECT_EQ(moved.size(), 8u);
  moved = list;
  EXPECT_EQ(moved, list);
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

TEST_F(FormulaFactoryTest, ShapesOfNewNodes) {
  // mkAnd keeps duplicate operands as given.
  Node andXX = factory.mkAnd(x, x);
  EXPECT_EQ(andXX->kind, Formula_nodet::AND);
  EXPECT_EQ(andXX->children, (std::vector<Node>{x, x}));

  Node z = factory.mkVariable(Formula_nodet::PRIMED_VAR, 3);
  Node or3 = factory.mkOrList({x, y, z});
  // An OR operand is spliced into the new OR, so x | y | z combined with !x gives four children,
  // and or3 | or3 gives six with duplicates kept.
  Node or4 = factory.mkOr(or3, notX);
  EXPECT_EQ(or4->children, (std::vector<Node>{x, y, z, notX}));
  Node or6 = factory.mkOr(or3, or3);
  EXPECT_EQ(or6->children.size(), 6u);
  // With !x first no fold happens and an OR node is built, while {x, !x} folds to T.
  Node notXOrX = factory.mkOrList({notX, x});
  EXPECT_EQ(notXOrX->kind, Formula_nodet::OR);
  // T is dropped from an AND list, but the repeated x is kept.
  Node andDup = factory.mkAndList({x, T, x});
  EXPECT_EQ(andDup->children, (std::vector<Node>{x, x}));
  // AND lists are not flattened.
  Node nested = factory.mkAnd(andXX, y);
  EXPECT_EQ(nested->children, (std::vector<Node>{andXX, y}));
}

TEST_F(FormulaFactoryTest, FreshVariables) {
  // Fresh indices run on from getFreshCount, one per newVariable call.
  const int32_t first = factory.getFreshCount();
  Node a = factory.newVariable();
  Node b = factory.newVariable();
  EXPECT_EQ(a->index, static_cast<uint32_t>(first));
  EXPECT_EQ(b->index, static_cast<uint32_t>(first + 1));
  EXPECT_FALSE(a->equals(b));
  EXPECT_TRUE(a->equals(a));
  // mkSchoose(F, b) builds fresh & !b, and !F folds to T. So mkSchoose(F, F) reduces to a bare
  // fresh node, and each call makes a new one.
  Node c1 = factory.mkSchoose(F, F);
  Node c2 = factory.mkSchoose(F, F);
  EXPECT_EQ(c1->kind, Formula_nodet::FRESH);
  EXPECT_EQ(c2->kind, Formula_nodet::FRESH);
  EXPECT_NE(c1, c2);
  // The nodes list is newest first.
  EXPECT_EQ(&*factory.nodes().begin(), c2);
}

// Each call takes the next fresh index, so the choices print *0, *1 and *2 in turn. The general
// shape is (fresh & !b) | a.
TEST_F(FormulaFactoryTest, SchooseAndIteBuildOrder) {
  // a FALSE: the negation of b comes before the fresh variable.
  Node choice = factory.mkSchoose(F, y);
  EXPECT_EQ(text(choice), "(*0 & !v2)");
  Node general = factory.mkSchoose(x, y);
  EXPECT_EQ(text(general), "((*1 & !v2) | v1)");
  // With b false, fresh & !F folds to fresh, leaving fresh | a.
  Node bFalse = factory.mkSchoose(x, F);
  EXPECT_EQ(text(bFalse), "(*2 | v1)");
  // ite c t e is built as (c & t) | (!c & e), and !x & T folds to !x.
  Node ite = factory.mkIte(x, y, T);
  EXPECT_EQ(text(ite), "((v1 & v2) | !v1)");
  // mkMux does not fold equal branches, unlike mkIte, so both arms stay.
  Node mux = factory.mkMux(y, x, x);
  EXPECT_EQ(text(mux), "((v2 & v1) | (!v2 & v1))");
}

TEST_F(FormulaFactoryTest, StructuralEquality) {
  Node x2 = factory.mkVariable(Formula_nodet::VAR, 1);
  Node px = factory.mkVariable(Formula_nodet::PRIMED_VAR, 1);
  struct Case {
    const char *name;
    Node a;
    Node b;
    bool equal;
  };
  Node andA = factory.mkAnd(x, y);
  Node andB = factory.mkAnd(x, y);
  Node andC = factory.mkAnd(x2, y);
  // equals recurses through variables, NOT and EQ/NEQ, but AND children must be the same nodes.
  // andA and andB share x and y and match, while andC uses x2, which is equal but a distinct node,
  // and does not match. A null argument is never equal.
  const std::vector<Case> cases = {
      {"same var index", x, x2, true},
      {"var vs primed", x, px, false},
      {"not of equal vars", factory.mkNot(x2), notX, true},
      {"eq recursive", factory.mkEq(factory.mkNot(x), y), factory.mkEq(factory.mkNot(x2), y), true},
      {"neq vs eq", factory.mkNeq(x, y), factory.mkEq(x, y), false},
      {"and same children", andA, andB, true},
      {"and equal but distinct children", andA, andC, false},
      {"not of distinct ands", factory.mkNot(andA), factory.mkNot(andB), true},
      {"null", x, nullptr, false},
      {"constants", T, T, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a->equals(c.b), c.equal);
  }
}

TEST_F(FormulaFactoryTest, Printing) {
  Node fresh = factory.newVariable();
  Node v1 = factory.mkVariable(Formula_nodet::PRIMED_VAR, 1);
  Node v3 = factory.mkVariable(Formula_nodet::VAR, 3);
  // An OR whose first operand is T cannot be built by folding; build one by hand.
  Node orNode = factory.mkOrList({x, v1});
  orNode->children[0] = T;
  Node andNode = factory.mkAndList({v3, factory.mkNot(fresh), orNode});
  // Fresh variables print as *n, primed variables as 'vn and VAR as vn. Operand lists print in
  // parentheses with & or | between them.
  EXPECT_EQ(text(andNode), "(v3 & !*0 & (T | 'v1))");
  EXPECT_EQ(text(factory.mkNeq(y, factory.mkVariable(Formula_nodet::VAR, 7))), "(v2 != v7)");
  Node neq = factory.mkNeq(y, x);
  neq->right = T;
  EXPECT_EQ(text(neq), "(v2 != T)");
  Node empty = factory.mkAnd(x, y);
  empty->children.clear();
  EXPECT_EQ(text(empty), "()");
  EXPECT_EQ(text(F), "F");
}

TEST_F(FormulaFactoryTest, CountAndDepth) {
  Node andXY = factory.mkAnd(x, y);
  Node shared = factory.mkEq(andXY, factory.mkNot(andXY));
  uint64_t count = 0;
  // countOperators adds to its argument and counts shared subtrees once per occurrence. Here that
  // is EQ, AND, NOT and the AND again.
  shared->countOperators(count);
  EXPECT_EQ(count, 4u); // EQ, AND, NOT, AND again (tree count)
  shared->countOperators(count);
  EXPECT_EQ(count, 8u); // adds to the counter

  // Each level uses the one below twice: the tree count doubles per level
  // and is found without walking the tree; beyond 64 bits it saturates.
  Node doubling = andXY;
  for (int level = 1; level < 40; ++level)
    doubling = factory.mkEq(doubling, factory.mkNot(doubling));
  count = 0;
  doubling->countOperators(count);
  // Each level adds an EQ and a NOT over two copies of the level below, so count(n) = 2*count(n-1)
  // + 2. From 1 at level 0 this gives 4, then 10, and so on.
  uint64_t expected = 1; // the AND at level 0
  for (int level = 1; level < 40; ++level)
    expected = 2 * expected + 2;
  EXPECT_EQ(count, expected);
  for (int level = 40; level < 70; ++level)
    doubling = factory.mkEq(doubling, factory.mkNot(doubling));
  // By level 70 the tree count is past 2^64, so even when starting from 5 the counter stops at
  // UINT64_MAX instead of wrapping.
  count = 5;
  doubling->countOperators(count);
  EXPECT_EQ(count, UINT64_MAX);

  // Depth counts nested operators, with leaves at 0. So !x exceeds 0 but not 1, the EQ-NOT-AND
  // path of shared has depth 3, and any node exceeds -1.
  EXPECT_FALSE(x->exceedsDepth(0));
  EXPECT_TRUE(notX->exceedsDepth(0));
  EXPECT_FALSE(notX->exceedsDepth(1));
  EXPECT_TRUE(x->exceedsDepth(-1));
  EXPECT_TRUE(shared->exceedsDepth(2));
  EXPECT_FALSE(shared->exceedsDepth(3));
  Node empty = factory.mkAnd(x, y);
  empty->children.clear();
  EXPECT_FALSE(empty->exceedsDepth(0));
}

TEST_F(FormulaFactoryTest, DeepChainsNeedNoRecursion) {
  Node chain = x;
  // Each pass adds a NOT and an AND, so 200000 passes give depth and count 400000. Each pass also
  // adds the eight characters of "(! & v2)" to the printed text, around the two of v1.
  for (int i = 0; i < 200000; ++i)
    chain = factory.mkAnd(factory.mkNot(chain), y);
  EXPECT_FALSE(chain->exceedsDepth(400000));
  EXPECT_TRUE(chain->exceedsDepth(399999));
  uint64_t count = 0;
  chain->countOperators(count);
  EXPECT_EQ(count, 400000u);
  EXPECT_TRUE(chain->equals(chain));
  std::ostringstream os;
  chain->print(os);
  EXPECT_EQ(os.str().size(), 200000u * std::string("(! & v2)").size() + 2);
}

TEST_F(FormulaFactoryTest, FormulaMapOrder) {
  Node x2 = factory.mkVariable(Formula_nodet::VAR, 1);
  Node v0 = factory.mkVariable(Formula_nodet::VAR, 0);
  Node fresh = factory.newVariable();
  Sat::FormulaMap map;
  map[fresh] = T;
  map[x] = y;
  map[notX] = F;
  map[v0] = x;
  // The map treats x2 as the same key as x, so this overwrites x's entry instead of adding one.
  map[x2] = F; // the same key as x
  ASSERT_EQ(map.size(), 4u);
  std::vector<Node> keys;
  for (const auto &entry : map)
    keys.push_back(entry.first);
  // Kind-1 nodes first by index, then the rest by creation.
  EXPECT_EQ(keys, (std::vector<Node>{v0, x, notX, fresh}));
  EXPECT_EQ(map[x], F);
}

TEST_F(FormulaFactoryTest, Substitute) {
  Node f = factory.mkAnd(factory.mkEq(x, y), notX);
  Sat::FormulaMap map;
  map[x] = T;
  // With x mapped to T, (T == y) & !T folds to y & F, which is F. The map also records f's image
  // under f.
  Node result = factory.substitute(f, map);
  EXPECT_EQ(result, F); // (T == y) & !T
  EXPECT_EQ(map.at(f), F);
  Sat::FormulaMap other;
  other[y] = x;
  Node g = factory.substitute(f, other);
  // With y mapped to x, x == x folds to T and T & !x to !x.
  EXPECT_EQ(text(g), "!v1"); // (x == x) folds to T
}

// Past 65536 nodes, so that the list runs through the largest chunks too.
TEST_F(FormulaFactoryTest, NodeListIsNewestFirst) {
  FormulaFactory fresh;
  // A new factory's node list is empty, even though it holds T and F.
  EXPECT_TRUE(fresh.nodes().begin() == fresh.nodes().end());
  std::vector<const Formula_nodet *> made;
  for (int i = 0; i < 50000; ++i)
    made.push_back(i % 3 ? fresh.newVariable() : fresh.mkNot(fresh.newVariable()));
  std::vector<const Formula_nodet *> listed;
  for (const Formula_nodet &node : fresh.nodes())
    listed.push_back(&node);
  ASSERT_EQ(listed.size(), fresh.nodeCount());
  // Every third entry made two nodes: the variable, then its negation.
  std::vector<const Formula_nodet *> expected;
  // Builds creation order with each NOT's operand just before it, then reverses it to get newest
  // first.
  for (const Formula_nodet *node : made) {
    if (node->kind == Formula_nodet::NOT)
      expected.push_back(node->left);
    expected.push_back(node);
  }
  EXPECT_EQ(listed, std::vector<const Formula_nodet *>(expected.rbegin(), expected.rend()));
  // An operand list in a large chunk is released with it (the leak check of
  // the sanitized build sees it otherwise).
  Node conjunction = fresh.mkAndList({fresh.newVariable(), fresh.newVariable(), fresh.newVariable()});
  EXPECT_EQ(conjunction->children.size(), 3u);
}
