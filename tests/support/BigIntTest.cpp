/*
 * Checks BigInt against the compiler's 128-bit integers. Random operands become decimal text
 * through wideText and are parsed into BigInt by bigOf. Each result is printed through operator<<
 * and compared as text with the reference's own decimal form, so a mismatch shows both numbers
 * readably and parsing and printing are checked on every step. Further tests rebuild many-limb
 * dividends to check the division identity, use an operand that is the target itself, divide by
 * zero, cover bit, byte and radix conversions, and try the number-theory helpers on known small
 * results.
 */
#include "support/BigInt.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

using Wide = __int128;

// Renders a signed 128-bit value in decimal, since the standard streams have no overload for
// __int128; digits come from the least significant end and are prepended.
std::string wideText(Wide value) {
  if (value == 0)
    return "0";
  const bool negative = value < 0;
  // Negating in the unsigned type keeps the most negative value representable: -(2^127) becomes
  // magnitude 2^127 without signed overflow.
  unsigned __int128 magnitude = negative ? -(unsigned __int128)value : (unsigned __int128)value;
  std::string digits;
  while (magnitude != 0) {
    // Example: 305 yields 5, then 0, then 3, each inserted at the front, giving "305".
    digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

BigInt bigOf(Wide value) { return BigInt(wideText(value)); }

std::string text(const BigInt &value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Random values of mixed sizes, sign and limb patterns (all-ones limbs,
// exact limb boundaries) that a 128-bit reference can still hold.
Wide randomWide(std::mt19937_64 &random, int maxBits) {
  // bits ranges from 0 to maxBits inclusive and decides how many low bits survive the mask below.
  const int bits = int(random() % (maxBits + 1));
  unsigned __int128 value = ((unsigned __int128)random() << 64) | random();
  switch (random() % 4) {
  case 0:
    value = ~(unsigned __int128)0;
    break;
  case 1:
    // Case 1 leaves a single set bit, which the final halving turns into a power of two, so values
    // land on exact limb boundaries.
    value = (unsigned __int128)1 << (bits == 0 ? 0 : bits - 1);
    break;
  default:
    break;
  }
  // The mask is skipped at 128 bits because shifting a 128-bit type by 128 is undefined.
  value = bits == 0 ? 0 : (bits >= 128 ? value : value & (((unsigned __int128)1 << bits) - 1));
  // Halving keeps magnitudes below 2^(maxBits-1): with 126, sums and differences of two values
  // stay inside the signed 128-bit range, and with 64, products of two small values do too.
  const Wide signedValue = (Wide)(value >> 1);
  return random() % 2 ? -signedValue : signedValue;
}

TEST(BigIntTest, ArithmeticAgreesWithWideIntegers) {
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 20000; ++i) {
    const Wide a = randomWide(random, 126);
    const Wide b = randomWide(random, 126);
    const Wide smallA = randomWide(random, 64);
    const Wide smallB = randomWide(random, 64);
    // All four operands go into the trace so a failing iteration can be reproduced by hand.
    SCOPED_TRACE(wideText(a) + " " + wideText(b) + " " + wideText(smallA) + " " + wideText(smallB));

    BigInt sum = bigOf(a);
    sum += bigOf(b);
    EXPECT_EQ(text(sum), wideText(a + b));
    BigInt difference = bigOf(a);
    difference -= bigOf(b);
    EXPECT_EQ(text(difference), wideText(a - b));
    BigInt product = bigOf(smallA);
    product *= bigOf(smallB);
    // Only the 64-bit operands are multiplied, since a product of two 126-bit values would
    // overflow the reference.
    EXPECT_EQ(text(product), wideText(smallA * smallB));
    EXPECT_EQ(bigOf(a).compare(bigOf(b)), a < b ? -1 : (a > b ? 1 : 0));

    if (b != 0) {
      BigInt quotient = bigOf(a);
      quotient /= bigOf(b);
      EXPECT_EQ(text(quotient), wideText(a / b));
      BigInt remainder = bigOf(a);
      remainder %= bigOf(b);
      EXPECT_EQ(text(remainder), wideText(a % b));
    }
    if (smallB != 0) {
      BigInt quotient, remainder;
      // The expected values follow C++ truncating division, so the remainder takes the dividend's
      // sign, e.g. -7 divided by 2 gives -3 remainder -1.
      bigOf(a).divMod(bigOf(smallB), quotient, remainder);
      EXPECT_EQ(text(quotient), wideText(a / smallB));
      EXPECT_EQ(text(remainder), wideText(a % smallB));
    }
    // The conversion is exact because smallB's magnitude is below 2^63, so the int64_t overloads
    // see the same value as the reference.
    const int64_t machine = int64_t(smallB);
    BigInt machineSum = bigOf(smallA);
    machineSum += machine;
    EXPECT_EQ(text(machineSum), wideText(smallA + machine));
    BigInt machineDifference = bigOf(smallA);
    machineDifference -= machine;
    EXPECT_EQ(text(machineDifference), wideText(smallA - machine));
    BigInt machineProduct = bigOf(smallA);
    machineProduct *= machine;
    EXPECT_EQ(text(machineProduct), wideText(smallA * machine));
    EXPECT_EQ(bigOf(a).compare(machine), a < machine ? -1 : (a > machine ? 1 : 0));
  }
}

// Each operand starts at 1 and gets 1 to 12 (or 1 to 8) chunks appended by multiplying by 2^32 and
// adding 32 bits, a third of the time all ones, so operands reach 13 and 9 limbs.
TEST(BigIntTest, LongDivisionOfManyLimbs) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    BigInt a(1), b(1);
    const int aLimbs = 1 + int(random() % 12), bLimbs = 1 + int(random() % 8);
    for (int k = 0; k < aLimbs; ++k) {
      a *= uint64_t(0x100000000ull);
      a += uint64_t(random() % 3 == 0 ? 0xFFFFFFFFull : random() & 0xFFFFFFFFull);
    }
    for (int k = 0; k < bLimbs; ++k) {
      b *= uint64_t(0x100000000ull);
      b += uint64_t(random() % 3 == 0 ? 0xFFFFFFFFull : random() & 0xFFFFFFFFull);
    }
    if (random() % 2)
      a *= int64_t(-1);
    SCOPED_TRACE(text(a) + " / " + text(b));
    BigInt quotient, remainder;
    // No reference holds these sizes, so the test checks quotient*b + remainder == a and
    // |remainder| < b; b is always positive, so only the remainder needs its sign removed.
    a.divMod(b, quotient, remainder);
    BigInt back = quotient;
    back *= b;
    back += remainder;
    EXPECT_EQ(back.compare(a), 0);
    BigInt magnitude = remainder;
    if (magnitude.isNegative())
      magnitude *= int64_t(-1);
    EXPECT_LT(magnitude.compare(b), 0);
    // (a * b) / b gives a back with remainder 0.
    BigInt product = a;
    product *= b;
    BigInt exact, none;
    product.divMod(b, exact, none);
    EXPECT_EQ(exact.compare(a), 0);
    EXPECT_TRUE(none.isZero());
    // Decimal round trip through text and the string constructor.
    EXPECT_EQ(BigInt(text(a)).compare(a), 0);
  }
}

TEST(BigIntTest, EdgeCases) {
  // The most negative int has no positive int counterpart, so its magnitude must be formed without
  // overflow.
  EXPECT_EQ(text(BigInt(int(-2147483647 - 1))), "-2147483648");
  BigInt x(12345);
  // Subtracting a value through a reference to itself must not read limbs already overwritten, and
  // the zero result must not be negative.
  const BigInt &alias = x; // the operand is the value itself
  x -= alias;
  EXPECT_EQ(text(x), "0");
  EXPECT_EQ(x.compare(int64_t(0)), 0);
  EXPECT_FALSE(x.isNegative());
  EXPECT_EQ(text(BigInt::pow(BigInt(2), 64)), "18446744073709551616");
  EXPECT_EQ(text(BigInt::pow(BigInt(-7), 0)), "1");
  EXPECT_EQ(text(BigInt::pow(BigInt(-3), 3)), "-27");

  // All ones in one limb carries into a second limb on adding 1, so these tests expect 32-bit
  // limbs.
  BigInt limb(0xFFFFFFFFu);
  EXPECT_EQ(limb.limbCount(), 1u);
  limb += int64_t(1);
  EXPECT_EQ(limb.limbCount(), 2u);
  EXPECT_EQ(text(limb), "4294967296");

  BigInt zero;
  zero *= int64_t(-5);
  EXPECT_EQ(text(zero), "0");
  EXPECT_EQ(zero.compare(int64_t(0)), 0);

  EXPECT_EQ(BigInt(-5).compare(int64_t(-3)), -1);
  EXPECT_EQ(BigInt(5).compare(int64_t(-3)), 1);
  EXPECT_EQ(BigInt(-1).compare(uint64_t(0)), -1);

  BigInt doubling(1);
  for (int i = 1; i <= 96; ++i) {
    doubling *= int64_t(2);
    // After i doublings the value is 2^i, needing i/32+1 limbs: 2^31 fits one, 2^32 needs two.
    EXPECT_EQ(doubling.limbCount(), uint32_t(i / 32 + 1));
  }
  BigInt seven = BigInt::pow(BigInt(2), 7 * 32 - 1);
  EXPECT_EQ(seven.limbCount(), 7u);
  EXPECT_EQ(BigInt(seven).limbCapacity(), 14);
  EXPECT_EQ(BigInt(BigInt::pow(BigInt(2), 40)).limbCapacity(), 6);
  EXPECT_EQ(BigInt().limbCapacity(), 6);
}

TEST(BigIntTest, SelfOperands) {
  // Adding or multiplying a value by itself is compared with a separate copy's result or a known
  // decimal, so an in-place loop that reads its own output fails.
  BigInt value = BigInt::pow(BigInt(3), 200); // fills a fresh storage block
  BigInt twice = value;
  twice *= int64_t(2);
  value += value;
  EXPECT_EQ(value.compare(twice), 0);
  BigInt small(-21);
  small += small;
  EXPECT_EQ(text(small), "-42");
  small *= small;
  EXPECT_EQ(text(small), "1764");
  BigInt square = BigInt::pow(BigInt(10), 30);
  // 10^30 squared is 10^60, a 1 followed by 60 zeros.
  square *= square;
  EXPECT_EQ(text(square), "1" + std::string(60, '0'));
  BigInt same = square;
  const BigInt &sameAlias = same;
  same -= sameAlias;
  EXPECT_EQ(text(same), "0");
}

TEST(BigIntTest, DivisionByZeroLeavesOperands) {
  BigInt a(17), zero;
  // Each of the three divisions by zero prints one line on stderr and leaves target, quotient and
  // remainder as they were: 17, 1 and 2.
  testing::internal::CaptureStderr();
  a /= zero;
  a %= int64_t(0);
  BigInt q(1), r(2);
  BigInt(0).divMod(zero, q, r);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text(a), "17");
  EXPECT_EQ(text(q), "1");
  EXPECT_EQ(text(r), "2");
  EXPECT_EQ(err, "Division by zero.\nDivision by zero.\nDivision by zero.\n");
}

TEST(BigIntTest, TextAndBitConversions) {
  struct Case {
    int64_t value;
    unsigned width;
    const char *bits;
  };
  // Narrow widths keep the low bits of the two's complement: -9 in 4 bits is 0111, 13 in 3 bits is
  // 101, and width 0 gives an empty string.
  const Case cases[] = {
      {5, 8, "00000101"}, {-1, 4, "1111"}, {-2, 4, "1110"}, {-8, 4, "1000"}, {-5, 8, "11111011"},
      {-9, 4, "0111"},    {13, 3, "101"},  {0, 3, "000"},   {7, 0, ""},      {-128, 8, "10000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(BigInt(c.value).toBitString(c.width), c.bits);
    // Only values that fit the width as signed numbers are read back, so wrapped cases such as -9
    // and 13 are skipped.
    if (c.width > 0 && c.value >= -(int64_t(1) << (c.width - 1)) && c.value < (int64_t(1) << (c.width - 1))) {
      EXPECT_EQ(BigInt::fromBitString(c.bits, /*isSigned=*/true).toInt64(), c.value);
    }
  }
  EXPECT_EQ(text(BigInt::fromBitString("1011", /*isSigned=*/false)), "11");
  // A digit other than 0 or 1 makes the whole parse give zero.
  EXPECT_EQ(text(BigInt::fromBitString("1021", /*isSigned=*/false)), "0");
  EXPECT_EQ(text(BigInt::fromBitString("", /*isSigned=*/true)), "0");

  EXPECT_EQ(BigInt("-ff", 16).toString(10), "-255");
  // A leading plus sign is accepted, and radix 36 output uses upper-case letters.
  EXPECT_EQ(BigInt("+1z", 36).toString(36), "1Z");
  // The constructor keeps the digits read before the first invalid character, while fromString
  // gives zero for "12-3".
  EXPECT_EQ(BigInt("123abc").toString(), "123");
  EXPECT_EQ(text(BigInt::fromString("12-3")), "0");
  EXPECT_EQ(text(BigInt::fromString("-123")), "-123");
  const std::string big = "123456789012345678901234567890123456789";
  EXPECT_EQ(text(BigInt(big)), big);
  EXPECT_EQ(BigInt(big).toString(16), "5CE0E9A56015FEC5AADFA328AE398115");

  EXPECT_EQ(BigInt(int64_t(-9223372036854775807 - 1)).toInt64(), -9223372036854775807 - 1);
  EXPECT_TRUE(BigInt(int64_t(-9223372036854775807 - 1)).fitsInt64());
  // 2^63 fits uint64_t but is one past the int64_t maximum.
  EXPECT_FALSE(BigInt(uint64_t(9223372036854775808ull)).fitsInt64());
  EXPECT_TRUE(BigInt(int64_t(9223372036854775807)).fitsInt64());
  EXPECT_EQ(BigInt(uint64_t(18446744073709551615ull)).toUInt64(), 18446744073709551615ull);

  unsigned char bytes[4];
  // Bytes come out most significant first.
  EXPECT_TRUE(BigInt(0x01020304).toBytes(bytes, 4));
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
  // A value needing five bytes fails, and the buffer filled by the previous call is expected to be
  // all zero afterwards.
  EXPECT_FALSE(BigInt(int64_t(0x100000000ll)).toBytes(bytes, 4));
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
  const unsigned char input[] = {0, 0, 1, 0, 0, 0, 0};
  BigInt fromBytes(-3);
  // The bytes are read most significant first, giving 2^32, and the existing negative sign of -3
  // is kept, so the result is -4294967296.
  fromBytes.fromBytes(input, sizeof input);
  EXPECT_EQ(text(fromBytes), "-4294967296");
}

TEST(BigIntTest, NumberTheory) {
  EXPECT_EQ(text(BigInt::gcd(BigInt(462), BigInt(1071))), "21");
  EXPECT_EQ(text(BigInt::modInverse(BigInt(3), BigInt(11))), "4");
  // Modular inverses check out by hand: 3*4 = 12 ≡ 1 mod 11, 10*12 = 120 ≡ 1 mod 17.
  EXPECT_EQ(text(BigInt::modInverse(BigInt(10), BigInt(17))), "12");
  EXPECT_EQ(text(BigInt::modPow(BigInt(4), BigInt(13), BigInt(497))), "445");
  EXPECT_EQ(text(BigInt::sqrt(BigInt::pow(BigInt(10), 40))), "100000000000000000000");
  // sqrt rounds down: 99 gives 9.
  EXPECT_EQ(text(BigInt::sqrt(BigInt(99))), "9");
  EXPECT_EQ(text(BigInt::sqrt(BigInt(0))), "0");
  EXPECT_EQ(text(BigInt(-5).shiftLeft(3)), "-40");
  // -41 / 8 is -5.125, and the expected -5 means shiftRight rounds toward zero, not down.
  EXPECT_EQ(text(BigInt(-41).shiftRight(3)), "-5");
}

} // namespace
