/*
 * Tests a bit-pattern trie that maps Key bit sets to lists of ints: its node layout after inserts
 * and removes, its independence from insertion order, and its subset, superset and ordered
 * searches. Tree shapes are compared as printed text, with node addresses masked so the strings
 * are the same on every run. checkInvariants walks the nodes recursively, collects leaves left to
 * right and checks each inner node's stored bits against those leaves. The randomized test runs
 * every operation on both the trie and a BruteForce list and compares each answer.
 */
#include "bdd/counter/bitpattern_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace bitpattern_tree;

namespace {

using Values = std::list<int>;
using Trie = TreeSearch<Values>;

Key keyOf(const std::string &text) { return Key(text); }

// Renders the trie through printNodes and keeps each '@' but writes ADDR in place of everything up
// to the next ']'. For example, "[LEAF_NODE@0x5a10]" becomes "[LEAF_NODE@ADDR]", so expected
// strings do not depend on where nodes were allocated.
std::string masked(const Trie &trie) {
  std::ostringstream out;
  trie.printNodes(out);
  std::string text = out.str(), result;
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == '@') {
      result += "ADDR";
      while (i + 1 < text.size() && text[i + 1] != ']')
        ++i;
    }
  }
  return result;
}

// A null key prints as "-", so a missing result and a wrong key both show up readably in a string
// comparison.
std::string text(const Key *key) { return key ? keyText(*key) : std::string("-"); }

// The reference: stored keys in ascending order with their lists.
struct BruteForce {
  // Entries are kept in insertion order, not sorted; smallest() scans all of them on every query.
  std::vector<std::pair<Key, Values>> entries;

  // True when every bit of a is also set in b.
  static bool sub(const Key &a, const Key &b) { return a.is_subset_of(b); }

  // Smallest stored key after `after` (none: no bound) satisfying the test.
  template <class Test> const std::pair<Key, Values> *smallest(Test test, const Key *after) const {
    const std::pair<Key, Values> *best = nullptr;
    for (const auto &entry : entries) {
      // Skips keys that are not strictly greater than the bound under isLess, which gives the
      // "next after" semantics of the trie's next* searches.
      if (after && !isLess(*after, entry.first))
        continue;
      if (!test(entry.first))
        continue;
      if (!best || entry.first < best->first)
        best = &entry;
    }
    return best;
  }
};

// Checks the stored union and intersection sets, split bits and leaf order.
void checkInvariants(const tree::Node<Values> *node, std::vector<Key> &leaves) {
  // Only inner nodes are checked here; the function returns the leaves of this subtree in order,
  // so the caller's range [before, end) covers exactly this node's leaves.
  if (auto *inner = dynamic_cast<const tree::InterNode<Values> *>(node)) {
    // Both children must be real subtrees; that guarantees at least one leaf, so leaves[before]
    // below is valid.
    ASSERT_NE(inner->left, tree::EmptyNode<Values>::instance);
    ASSERT_NE(inner->right, tree::EmptyNode<Values>::instance);
    size_t before = leaves.size();
    checkInvariants(inner->left, leaves);
    size_t middle = leaves.size();
    checkInvariants(inner->right, leaves);
    Key unionBits = leaves[before], intersectionBits = leaves[before];
    for (size_t i = before; i < leaves.size(); ++i) {
      unionBits |= leaves[i];
      intersectionBits &= leaves[i];
      // Leaves from the left child (index below middle) must have the split bit cleared, and
      // leaves from the right child must have it set.
      EXPECT_EQ(leaves[i][inner->splitBit], i >= middle);
      // All leaves under a node share every bit above its split bit, so the split is at the
      // highest bit where they differ.
      for (size_t b = inner->splitBit + 1; b < leaves[i].size(); ++b)
        EXPECT_EQ(leaves[i][b], leaves[before][b]);
    }
    EXPECT_EQ(unionBits, inner->keyUnionBits);
    EXPECT_EQ(intersectionBits, inner->keyIntersectionBits);
  } else if (auto *leaf = dynamic_cast<const tree::LeafNode<Values> *>(node)) {
    leaves.push_back(leaf->key);
  }
}

// Key text is written with bit 0 rightmost. 0101 and 0110 first differ at bit 1, so the root
// splits there, with 0101 on the left (bit 1 clear). Their union is 0111 and their intersection is
// 0100. 1000 differs from both at bit 3, so it becomes the right child of a new bit-3 root.
TEST(BitpatternTreeTest, SplitsAtTheHighestDifferingBit) {
  Trie trie;
  Key a = keyOf("0101"), b = keyOf("0110"), c = keyOf("1000");
  trie.insertValues(a, {1});
  // insertValues takes the key by reference and moves it into a newly created leaf.
  EXPECT_EQ(a.size(), 0u) << "a new leaf takes the key over";
  trie.insertValues(b, {2});
  EXPECT_EQ(masked(trie), "[INTER_NODE@ADDR] (bit=1)\n union=0111\n inter=0100\n left=\n"
                          "  [LEAF_NODE@ADDR] (0101)\n right=\n  [LEAF_NODE@ADDR] (0110)");
  trie.insertValues(c, {3});
  EXPECT_EQ(masked(trie), "[INTER_NODE@ADDR] (bit=3)\n union=1111\n inter=0000\n left=\n"
                          "  [INTER_NODE@ADDR] (bit=1)\n   union=0111\n   inter=0100\n   left=\n"
                          "    [LEAF_NODE@ADDR] (0101)\n   right=\n    [LEAF_NODE@ADDR] (0110)\n right=\n"
                          "  [LEAF_NODE@ADDR] (1000)");
  Key again = keyOf("0110");
  // For an existing key, the stored list is returned as it is; the supplied {9} is not appended.
  Values *stored = trie.insertValues(again, {9});
  EXPECT_EQ(again, keyOf("0110")) << "a stored key leaves the caller's key unchanged";
  EXPECT_EQ(*stored, Values{2});
  EXPECT_TRUE(trie.remove(keyOf("0101")));
  // Removing 0101 collapses the bit-1 node into its remaining leaf, and the root's union is
  // recomputed from 1111 to 1110.
  EXPECT_EQ(masked(trie), "[INTER_NODE@ADDR] (bit=3)\n union=1110\n inter=0000\n left=\n"
                          "  [LEAF_NODE@ADDR] (0110)\n right=\n  [LEAF_NODE@ADDR] (1000)");
  EXPECT_FALSE(trie.remove(keyOf("0101")));
  EXPECT_TRUE(trie.remove(keyOf("0110")));
  EXPECT_TRUE(trie.remove(keyOf("1000")));
  EXPECT_TRUE(trie.empty());
  EXPECT_EQ(masked(trie), "[EMPTY_NODE@ADDR]");
}

TEST(BitpatternTreeTest, EmptyTrieFindsNothing) {
  Trie trie;
  Key q = keyOf("0000");
  EXPECT_EQ(trie.firstSuperSet(q).key, nullptr);
  EXPECT_EQ(trie.firstSubSet(q).key, nullptr);
  // Relation 0 marks that no related key was found.
  EXPECT_EQ(trie.firstSubOrSuperSet(q, 0).relation, 0);
  EXPECT_EQ(trie.first().key, nullptr);
  EXPECT_EQ(trie.find(q).values, nullptr);
  EXPECT_FALSE(trie.remove(q));
  EXPECT_EQ(trie.size(), 0u);
}

// The fixed seed 7 makes the 20 shuffles reproducible; the first round's rendering becomes the
// shape that every later order must reproduce.
TEST(BitpatternTreeTest, ShapeDoesNotDependOnInsertionOrder) {
  std::vector<std::string> keys{"00111", "10000", "00110", "11111", "00000", "01010"};
  std::string expected;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(keys.begin(), keys.end(), random);
    Trie trie;
    for (const auto &k : keys) {
      // A named Key is needed because insertValues takes a reference to it and may take the key
      // over.
      Key key = keyOf(k);
      trie.insertValues(key, {});
    }
    if (round == 0)
      expected = masked(trie);
    EXPECT_EQ(masked(trie), expected);
  }
}

// Random inserts, removes and all nine searches against the brute-force list,
// on widths within one block, at a block edge and across blocks.
TEST(BitpatternTreeTest, AgreesWithBruteForce) {
  std::mt19937 random(12345);
  // Widths from 1 to 100 vary how many storage blocks a key spans.
  for (unsigned width : {1u, 3u, 8u, 31u, 32u, 33u, 64u, 65u, 100u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    for (int trial = 0; trial < 12; ++trial) {
      Trie trie;
      BruteForce brute;
      // Sparse or dense keys, so that subset relations actually occur.
      double density = std::uniform_real_distribution<double>(0.05, 0.95)(random);
      // Between 1 and 10 candidate bit positions, capped at the width; fewer positions make subset
      // relations between random keys more likely.
      unsigned active = std::min<unsigned>(width, 1u + random() % 10); // few distinct bits: many relations
      auto randomKey = [&] {
        Key key(width);
        for (unsigned i = 0; i < active; ++i) {
          // Positions are spread by a multiplier modulo the width. With width 8, i=1 gives 7919 %
          // 8 = 7 and i=2 gives 15838 % 8 = 6. With width 1, every i maps to bit 0.
          unsigned bit = (i * 7919u) % width;
          if (std::bernoulli_distribution(density)(random))
            key.set(bit);
        }
        // One key in eight gets an extra random bit, which produces keys outside the usual
        // pattern.
        if (random() % 8 == 0)
          key.set(random() % width);
        return key;
      };
      auto storedOrRandom = [&] {
        // Half of the time, when entries exist, a stored key is used, so removes and exact matches
        // actually hit.
        if (!brute.entries.empty() && random() % 2)
          return brute.entries[random() % brute.entries.size()].first;
        return randomKey();
      };
      for (int op = 0; op < 400; ++op) {
        // Choices 0–4 insert (5 in 16), 5–7 remove (3 in 16) and 8–15 query (8 in 16).
        unsigned choice = random() % 16;
        if (choice < 5) {
          // copy keeps the key's value, because insertValues may leave key empty.
          Key key = randomKey(), copy = key;
          int value = op;
          Values *list = trie.insertValues(key, {value});
          auto it =
              std::find_if(brute.entries.begin(), brute.entries.end(), [&](const auto &e) { return e.first == copy; });
          if (it == brute.entries.end()) {
            brute.entries.push_back({copy, {value}});
            EXPECT_EQ(key.size(), 0u);
          } else {
            // For a duplicate, the caller's key is untouched, and the returned list is the stored
            // one; the value is appended to both lists so they stay equal.
            EXPECT_EQ(key, copy);
            list->push_back(value);
            it->second.push_back(value);
          }
        } else if (choice < 8) {
          Key key = storedOrRandom();
          auto it =
              std::find_if(brute.entries.begin(), brute.entries.end(), [&](const auto &e) { return e.first == key; });
          EXPECT_EQ(trie.remove(key), it != brute.entries.end());
          if (it != brute.entries.end())
            brute.entries.erase(it);
        } else {
          Key q = storedOrRandom();
          // One query in ten uses a default-constructed Key as the bound instead of a stored or
          // random key.
          Key after = random() % 10 == 0 ? Key() : storedOrRandom();
          // Compares the found key with the expected one as text, and compares the value lists
          // only when a result is expected; the ASSERT returns from this lambda only.
          auto same = [&](auto found, const std::pair<Key, Values> *expected, const char *what) {
            SCOPED_TRACE(std::string(what) + " q=" + keyText(q) + " after=" + keyText(after));
            ASSERT_EQ(text(found.key), text(expected ? &expected->first : nullptr));
            if (expected) {
              EXPECT_EQ(*found.values, expected->second);
            }
          };
          using BF = BruteForce;
          same(trie.firstSuperSet(q), brute.smallest([&](const Key &k) { return BF::sub(q, k); }, nullptr),
               "firstSuperSet");
          same(trie.nextSuperSet(q, after), brute.smallest([&](const Key &k) { return BF::sub(q, k); }, &after),
               "nextSuperSet");
          same(trie.firstSubSet(q), brute.smallest([&](const Key &k) { return BF::sub(k, q); }, nullptr),
               "firstSubSet");
          same(trie.nextSubSet(q, after), brute.smallest([&](const Key &k) { return BF::sub(k, q); }, &after),
               "nextSubSet");
          auto related = [&](const Key &k) { return BF::sub(k, q) || BF::sub(q, k); };
          auto expectedRelated = brute.smallest(related, nullptr);
          auto firstRelated = trie.firstSubOrSuperSet(q, 0);
          same(firstRelated, expectedRelated, "firstSubOrSuperSet");
          if (expectedRelated) {
            // Relation bit 1 means the found key is a subset of q, and bit 2 means it is a
            // superset. For q=0110, k=0100 gives 1, k=1110 gives 2 and k=0110 gives 3.
            EXPECT_EQ(firstRelated.relation,
                      (BF::sub(expectedRelated->first, q) ? 1 : 0) | (BF::sub(q, expectedRelated->first) ? 2 : 0));
          }
          same(trie.nextSubOrSuperSet(q, after, 0), brute.smallest(related, &after), "nextSubOrSuperSet");
          same(trie.find(q), brute.smallest([&](const Key &k) { return k == q; }, nullptr), "find");
          same(trie.first(), brute.smallest([](const Key &) { return true; }, nullptr), "first");
          same(trie.next(after), brute.smallest([](const Key &) { return true; }, &after), "next");

          // Restricted modes: an ascending enumeration that holds every wanted
          // key and nothing unrelated.
          for (int mode : {1, 2}) {
            std::vector<Key> found;
            // Each step searches for the next related key after the previous result, and every
            // result must be strictly greater than the last.
            for (auto r = trie.firstSubOrSuperSet(q, mode); r.key; r = trie.nextSubOrSuperSet(q, *r.key, mode)) {
              EXPECT_TRUE(related(*r.key));
              if (!found.empty()) {
                EXPECT_TRUE(isLess(found.back(), *r.key));
              }
              found.push_back(*r.key);
            }
            for (const auto &e : brute.entries) {
              // Mode 1 must reach every superset of q, and mode 2 every subset; other related keys
              // may also appear.
              bool wanted = mode == 1 ? BF::sub(q, e.first) : BF::sub(e.first, q);
              if (wanted) {
                EXPECT_NE(std::find(found.begin(), found.end(), e.first), found.end()) << "mode " << mode;
              }
            }
          }

          // The one-walk enumeration meets the keys and relations of the
          // first/next enumeration, in the same order, and stops when asked
          // (every third query: the enumeration is slow under sanitizers).
          for (int mode : {0, 1, 2}) {
            // The break skips all three modes on two ops in three.
            if (op % 3 != 0)
              break;
            // Records each key with its relation and asks the walk to stop once stopAfter keys are
            // seen. With stopAfter 0, the size is never 0 after a push, so the walk visits
            // everything.
            struct Collect final : RelatedLeafVisitor<Values> {
              std::vector<std::pair<Key, int>> seen;
              std::size_t stopAfter = 0;
              bool visit(const Key &key, Values &, int relation) override {
                seen.emplace_back(key, relation);
                return seen.size() == stopAfter;
              }
            };
            std::vector<std::pair<Key, int>> expected;
            for (auto r = trie.firstSubOrSuperSet(q, mode); r.key; r = trie.nextSubOrSuperSet(q, *r.key, mode))
              expected.emplace_back(*r.key, r.relation);
            Collect all;
            // The walk returns false when it runs to the end and true when the visitor stops it.
            EXPECT_FALSE(trie.walkSubOrSuperSets(q, mode, all));
            EXPECT_EQ(all.seen, expected) << "mode " << mode;
            if (expected.size() >= 2) {
              Collect some;
              some.stopAfter = 2;
              EXPECT_TRUE(trie.walkSubOrSuperSets(q, mode, some));
              EXPECT_EQ(some.seen.size(), 2u);
            }
          }
        }
        EXPECT_EQ(trie.size(), brute.entries.size());
        // The full structural check runs every 50 ops and after the last op, because it walks the
        // whole tree.
        if (op % 50 == 0 || op == 399) {
          std::vector<Key> leaves;
          checkInvariants(trie.root, leaves);
          EXPECT_TRUE(std::is_sorted(leaves.begin(), leaves.end(), isLess));
          EXPECT_EQ(leaves.size(), brute.entries.size());
          // The one-walk enumeration meets the leaves as first/next do.
          std::vector<Key> walked, stepped;
          trie.forEachLeaf([&](const Key &key, Values &) { walked.push_back(key); });
          for (auto r = trie.first(); r.key; r = trie.next(*r.key))
            stepped.push_back(*r.key);
          EXPECT_EQ(walked, stepped);
        }
        // Stops this test at the first failure, so that one mismatch does not repeat across the
        // remaining ops and widths.
        if (HasFailure())
          return;
      }
    }
  }
}

} // namespace
