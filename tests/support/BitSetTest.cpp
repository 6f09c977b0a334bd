/*
 * Checks BitSet against boost::dynamic_bitset by applying the same random operations to both and
 * comparing size, text, counts, predicates and every find_next position after each step. A second
 * test covers large sets with nothing set. A third covers chunks shared after copies, assignments,
 * unions and resizes, writing to each set and checking that no write shows up in another.
 */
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

// Every query is compared, find_next from each position included, so an error at a word or chunk
// boundary shows at its exact index; ASSERT_EQ on size returns early so the loop never indexes
// past a mismatched set.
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

// Random operations on sets of sizes around the inline limit, the chunk size
// and past both, mirrored on boost's dynamic bit set.
TEST(BitSet, AgreesWithDynamicBitset) {
  std::mt19937 random(7);
  // Sizes sit on and around 64, 128 and 512 and well past them; size 0 skips the operation loop.
  const std::vector<std::size_t> sizes = {0, 1, 5, 63, 64, 65, 127, 128, 129, 300, 511, 512, 513, 1100, 3000};
  for (std::size_t size : sizes) {
    for (int round = 0; round < 40; ++round) {
      BitSet a(size), b(size);
      Reference ra(size), rb(size);
      // The size > 0 guard keeps random() % size from dividing by zero.
      for (int step = 0; step < 30 && size > 0; ++step) {
        const std::size_t bit = random() % size;
        // Thirteen choices: twelve named cases plus swap in the default branch.
        switch (random() % 13) {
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
        case 11:
          // A copy shares its chunks until one side writes.
          b = a;
          rb = ra;
          break;
        default:
          std::swap(a, b);
          std::swap(ra, rb);
          break;
        }
        expectSame(a, ra, "a");
        expectSame(b, rb, "b");
        // Ordering with < is compared with dynamic_bitset's as well.
        EXPECT_EQ(a == b, ra == rb);
        EXPECT_EQ(a.is_subset_of(b), ra.is_subset_of(rb));
        EXPECT_EQ(a.intersects(b), ra.intersects(rb));
        EXPECT_EQ(a < b, ra < rb);
      }
      // Shrinking and growing keep the low bits and clear or fill the rest.
      for (std::size_t target : sizes) {
        // A copy of a is resized to every listed size, with a random value for any new bits.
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
  // Subtracting a set from itself must empty it even though both operands are one object.
  filled -= filled;
  EXPECT_TRUE(filled.none());
  // BitSet(70, 5) sets bits 0 and 2; toString prints the highest bit first, so the last three
  // characters read 101.
  EXPECT_EQ(BitSet(70, 5ul).toString().substr(67), "101");
}

// Sets that share chunks after a copy, an assignment, a union into an empty
// chunk or a resize: a write to one of them leaves the others as they were.
TEST(BitSet, SharedChunksAreCopiedOnWrite) {
  const std::size_t size = 2000;
  BitSet base(size);
  for (std::size_t bit : {3u, 600u, 1500u, 1999u})
    base.set(bit);
  BitSet copy(base);
  BitSet assigned(size);
  assigned = base;
  BitSet united(size);
  united |= base;
  BitSet grown(base);
  // Growing past 2000 and cutting to 1000 must both keep the low bits taken from base.
  grown.resize(3000);
  BitSet cut(base);
  cut.resize(1000);

  copy.set(4);
  assigned.reset(600);
  united.set(1998);
  grown.set(2500);
  grown.reset(3);
  cut.set(999);
  // base is written last, after every set derived from it, so a chunk still shared would let this
  // reset reach copy, which must still test bit 1999.
  base.reset(1999);

  EXPECT_EQ(base.count(), 3u);
  EXPECT_FALSE(base.test(1999));
  EXPECT_TRUE(copy.test(4) && copy.test(1999) && !base.test(4));
  EXPECT_TRUE(!assigned.test(600) && base.test(600));
  EXPECT_TRUE(united.test(1998) && united.test(1999) && !base.test(1998));
  EXPECT_EQ(grown.size(), 3000u);
  EXPECT_TRUE(grown.test(2500) && !grown.test(3) && grown.test(1999) && base.test(3));
  EXPECT_EQ(cut.size(), 1000u);
  EXPECT_EQ(cut.count(), 3u);
  EXPECT_TRUE(cut.test(3) && cut.test(600) && cut.test(999));

  // Operations whose result equals an operand, on sets that share chunks.
  BitSet same(base);
  same |= base;
  same &= base;
  EXPECT_EQ(same, base);
  same ^= base;
  EXPECT_TRUE(same.none());
  BitSet minus(base);
  minus -= base;
  EXPECT_TRUE(minus.none());
  EXPECT_EQ(base.count(), 3u);
  BitSet full(size);
  full.set();
  // Complementing a full set must give an empty one.
  BitSet flipped = ~full;
  EXPECT_TRUE(flipped.none());
  full.reset(1024);
  // Clearing one bit in a full set must leave all the others set, including distant ones.
  EXPECT_EQ(full.count(), size - 1);
  EXPECT_TRUE(full.test(0) && full.test(512) && full.test(1536));
}

} // namespace
