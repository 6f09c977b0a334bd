/*
 * Tests PersistentVector of pointers against std::vector as reference: copies made and written at
 * random points must each keep their own contents, and assignment, range and fill construction,
 * move, sharing and forEach must agree with plain vector behavior.
 */
#include "support/PersistentVector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

typedef PersistentVector<const int *> Values;

// Compares through every read path (size, toVector, indexing and iteration), so a fault in any one
// of them shows.
void expectSame(const Values &values, const std::vector<const int *> &reference) {
  ASSERT_EQ(values.size(), reference.size());
  EXPECT_EQ(values.toVector(), reference);
  for (size_t i = 0; i < reference.size(); ++i)
    ASSERT_EQ(values[i], reference[i]) << i;
  std::vector<const int *> iterated(values.begin(), values.end());
  EXPECT_EQ(iterated, reference);
}

// Copies of vectors of sizes around the leaf width and past two levels, each
// written at random places: every copy keeps its own values, as a plain
// vector copied at the same points would.
TEST(PersistentVector, CopiesKeepTheirOwnValues) {
  // Only the 64 distinct, stable addresses are stored; the contents are never read.
  static const int cells[64] = {};
  // A fixed seed keeps the copies and writes the same on every run.
  std::mt19937 random(11);
  for (size_t size : {0u, 1u, 3u, 4u, 5u, 31u, 32u, 33u, 1024u, 1025u, 40000u}) {
    Values built;
    std::vector<const int *> reference;
    for (size_t i = 0; i < size; ++i) {
      built.push_back(&cells[i % 64]);
      reference.push_back(&cells[i % 64]);
    }
    expectSame(built, reference);
    std::vector<Values> copies{built};
    std::vector<std::vector<const int *>> references{reference};
    // An empty vector gets no writes, since random() % size would divide by zero. Each step copies
    // any existing copy, writes into any copy (possibly an older one the new copy shares with),
    // and sometimes appends to it.
    for (int step = 0; step < 60 && size > 0; ++step) {
      const size_t from = random() % copies.size();
      copies.push_back(copies[from]);
      references.push_back(references[from]);
      const size_t index = random() % size;
      const int *value = &cells[random() % 64];
      const size_t target = random() % copies.size();
      copies[target].set(index, value);
      references[target][index] = value;
      if (random() % 4 == 0) {
        copies[target].push_back(value);
        references[target].push_back(value);
      }
    }
    for (size_t i = 0; i < copies.size(); ++i)
      expectSame(copies[i], references[i]);
  }
}

TEST(PersistentVector, AssignmentAndRangeConstruction) {
  static const int cells[3] = {};
  std::vector<const int *> values;
  for (int i = 0; i < 100; ++i)
    values.push_back(&cells[i % 3]);
  Values whole(values);
  Values prefix(whole.begin(), whole.begin() + 40);
  expectSame(prefix, std::vector<const int *>(values.begin(), values.begin() + 40));
  Values assigned;
  assigned = whole;
  // Even a set that writes the value already there detaches assigned from whole; the write at 98
  // then shows whole keeps its own value, cells[2].
  EXPECT_TRUE(assigned.sharesWith(whole));
  assigned.set(99, &cells[0]);
  EXPECT_FALSE(assigned.sharesWith(whole));
  EXPECT_EQ(whole[99], &cells[0]); // 99 % 3 == 0
  assigned.set(98, &cells[0]);
  EXPECT_EQ(whole[98], &cells[2]);
  Values moved(std::move(assigned));
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_EQ(moved[98], &cells[0]);
  // The moved-from object is assigned again and then to itself through a reference, which must
  // leave its 100 values.
  assigned = moved;
  const Values &alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.size(), 100u);
  Values filled(70, &cells[1]);
  size_t visited = 0;
  filled.forEach([&visited](const int *value) {
    EXPECT_EQ(value, &cells[1]);
    ++visited;
  });
  EXPECT_EQ(visited, 70u);
}

} // namespace
