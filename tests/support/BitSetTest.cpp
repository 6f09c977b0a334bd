#include "support/BitSet.h"

#include <gtest/gtest.h>

#include <boost/dynamic_bitset.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

using Reference = boost::dynamic_bitset<>;

std::string text(const Reference &set) {
  std::string bits;
  boost::to_string(set, bits);
  return bits;
}

void expectSame(const BitSet &set, const Reference &reference, const char *step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(set.size(), reference.size());
  EXPECT_EQ(set.toString(), text(reference));
  EXPECT_EQ(set.count(), reference.count());
  EXPECT_EQ(set.any(), reference.any());
  EXPECT_EQ(set.none(), reference.none());
  EXPECT_EQ(set.all(), reference.all());
  EXPECT_EQ(set.find_first(), reference.find_first());
  for (std::size_t i = 0; i < set.size(); ++i)
    EXPECT_EQ(set.find_next(i), reference.find_next(i)) << i;
}

// Random operations on sets of sizes around the inline limit and past it,
// mirrored on boost's dynamic bit set.
TEST(BitSet, AgreesWithDynamicBitset) {
  std::mt19937 random(7);
  const std::vector<std::size_t> sizes = {0, 1, 5, 63, 64, 65, 127, 128, 129, 300};
  for (std::size_t size : sizes) {
    for (int round = 0; round < 40; ++round) {
      BitSet a(size), b(size);
      Reference ra(size), rb(size);
      for (int step = 0; step < 30 && size > 0; ++step) {
        const std::size_t bit = random() % size;
        switch (random() % 12) {
        case 0:
          a.set(bit);
          ra.set(bit);
          break;
        case 1:
          b.set(bit);
          rb.set(bit);
          break;
        case 2:
          a.reset(bit);
          ra.reset(bit);
          break;
        case 3:
          a |= b;
          ra |= rb;
          break;
        case 4:
          a &= b;
          ra &= rb;
          break;
        case 5:
          a -= b;
          ra -= rb;
          break;
        case 6:
          a ^= b;
          ra ^= rb;
          break;
        case 7:
          b = ~a;
          rb = ~ra;
          break;
        case 8:
          a.reset();
          ra.reset();
          break;
        case 9:
          b.set();
          rb.set();
          break;
        case 10:
          a[bit] = !a[bit];
          ra[bit] = !ra[bit];
          break;
        default:
          std::swap(a, b);
          std::swap(ra, rb);
          break;
        }
        expectSame(a, ra, "a");
        expectSame(b, rb, "b");
        EXPECT_EQ(a == b, ra == rb);
        EXPECT_EQ(a.is_subset_of(b), ra.is_subset_of(rb));
        EXPECT_EQ(a.intersects(b), ra.intersects(rb));
        EXPECT_EQ(a < b, ra < rb);
      }
      // Shrinking and growing keep the low bits and clear or fill the rest.
      for (std::size_t target : sizes) {
        BitSet c(a);
        Reference rc(ra);
        const bool fill = (random() & 1) != 0;
        c.resize(target, fill);
        rc.resize(target, fill);
        expectSame(c, rc, "resize");
      }
    }
  }
}

TEST(BitSet, LargeEmptySetHoldsNoWordsAndCompares) {
  BitSet empty(200), other(200);
  EXPECT_TRUE(empty.none());
  EXPECT_EQ(empty, other);
  other.set(150);
  EXPECT_NE(empty, other);
  other.reset(150);
  EXPECT_EQ(empty, other);
  EXPECT_TRUE(empty.is_subset_of(other));
  EXPECT_EQ(empty.find_first(), BitSet::npos);
  BitSet filled(200);
  filled.set();
  EXPECT_EQ(filled.count(), 200u);
  filled -= filled;
  EXPECT_TRUE(filled.none());
  EXPECT_EQ(BitSet(70, 5ul).toString().substr(67), "101");
}

} // namespace
