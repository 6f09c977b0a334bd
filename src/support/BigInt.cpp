// Sign-magnitude integers of unbounded size with 32-bit limbs. Addition,
// subtraction and multiplication by one limb work in place; products of two
// multi-limb values and long division build new magnitudes. Storage grows in
// steps of 6, 14, 22, ... limbs so that growing one limb at a time rarely
// reallocates.
#include "support/BigInt.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <ostream>
#include <vector>

namespace {

using Magnitude = std::vector<uint32_t>;

void trimMagnitude(Magnitude &m) {
  while (!m.empty() && m.back() == 0)
    m.pop_back();
}

// Divides m in place by a single limb and answers the remainder.
uint32_t divideByLimb(Magnitude &m, uint32_t divisor) {
  uint64_t remainder = 0;
  // Works from the most significant limb down, carrying the running remainder as the high 32 bits
  // of a 64-bit window. For example, {1, 1} (that is, 2^32 + 1) divided by 2 gives the limbs
  // {0x80000000, 0} and remainder 1. The divisor must be nonzero.
  for (size_t i = m.size(); i-- > 0;) {
    const uint64_t current = (remainder << 32) | m[i];
    m[i] = static_cast<uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  trimMagnitude(m);
  return static_cast<uint32_t>(remainder);
}

// Counts the shifts until the top bit is set. The argument must be nonzero, which holds for the
// top limb of a trimmed magnitude.
int leadingZeros(uint32_t x) {
  int n = 0;
  while (!(x & 0x80000000u)) {
    x <<= 1;
    ++n;
  }
  return n;
}

// Long division of magnitudes (Knuth's algorithm D); u has more limbs than
// v, and v has at least two.
void longDivide(const Magnitude &u, const Magnitude &v, Magnitude &quotient, Magnitude &remainder) {
  const size_t m = u.size();
  const size_t n = v.size();
  const int shift = leadingZeros(v[n - 1]);
  Magnitude vn(n), un(m + 1);
  // Both operands are shifted left by the same amount, so that the top limb of v has its high bit
  // set. This keeps each quotient estimate at most two above the true digit.
  for (size_t i = n - 1; i > 0; --i)
    vn[i] = (v[i] << shift) | (shift ? v[i - 1] >> (32 - shift) : 0);
  vn[0] = v[0] << shift;
  un[m] = shift ? u[m - 1] >> (32 - shift) : 0;
  for (size_t i = m - 1; i > 0; --i)
    un[i] = (u[i] << shift) | (shift ? u[i - 1] >> (32 - shift) : 0);
  un[0] = u[0] << shift;

  const uint64_t base = uint64_t(1) << 32;
  quotient.assign(m - n + 1, 0);
  for (size_t j = m - n + 1; j-- > 0;) {
    const uint64_t top = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    // Each quotient digit is estimated from the top two limbs of the running remainder and then
    // refined using the divisor's second limb. The refinement stops once rhat no longer fits in 32
    // bits.
    uint64_t qhat = top / vn[n - 1];
    uint64_t rhat = top % vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= base)
        break;
    }
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t product = qhat * vn[i] + carry;
      carry = product >> 32;
      const int64_t difference = int64_t(un[i + j]) - borrow - int64_t(product & 0xFFFFFFFFu);
      un[i + j] = static_cast<uint32_t>(difference);
      borrow = difference < 0 ? 1 : 0;
    }
    const int64_t difference = int64_t(un[j + n]) - borrow - int64_t(carry);
    un[j + n] = static_cast<uint32_t>(difference);
    // A negative result means qhat was still one too large. One add-back of the divisor restores
    // the remainder, and the carry out of the top limb is dropped.
    if (difference < 0) {
      --qhat;
      uint64_t addCarry = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint64_t sum = uint64_t(un[i + j]) + vn[i] + addCarry;
        un[i + j] = static_cast<uint32_t>(sum);
        addCarry = sum >> 32;
      }
      un[j + n] = static_cast<uint32_t>(un[j + n] + addCarry);
    }
    quotient[j] = static_cast<uint32_t>(qhat);
  }
  remainder.assign(n, 0);
  // The remainder is shifted back right by the normalisation amount. The quotient needs no such
  // correction.
  for (size_t i = 0; i < n; ++i)
    remainder[i] = (un[i] >> shift) | (shift ? un[i + 1] << (32 - shift) : 0);
  trimMagnitude(quotient);
  trimMagnitude(remainder);
}

} // namespace

// Sizes 0 to 6 get 6 limbs, and larger ones round up to 6, 14, 22, ... For example, 7 limbs gives
// 8 * ((7 + 9) / 8) - 2 = 14, and 15 limbs gives 22.
int32_t BigInt::capacityFor(uint32_t limbCount) {
  if (limbCount <= 6)
    return 6;
  return static_cast<int32_t>(8 * ((uint64_t(limbCount) + 2 + 7) / 8) - 2);
}

// Returns 0, 1 or 2 limbs, so the value zero gets length 0.
uint32_t BigInt::splitMagnitude(uint64_t magnitude, uint32_t (&buffer)[2]) {
  buffer[0] = static_cast<uint32_t>(magnitude);
  buffer[1] = static_cast<uint32_t>(magnitude >> 32);
  return buffer[1] ? 2 : (buffer[0] ? 1 : 0);
}

// Capacity 0 marks limbs the object does not own. They are never freed, and both reserve methods
// always move such an object to fresh storage instead of writing into the borrowed limbs.
BigInt::BigInt(const uint32_t *borrowedLimbs, uint32_t limbCount, bool isNonNegative)
    : capacity(0), length(limbCount), limbs(const_cast<uint32_t *>(borrowedLimbs)),
      nonNegative(isNonNegative || limbCount == 0) {}

// Storage is always 6 limbs. A magnitude of zero is forced non-negative.
void BigInt::init64(bool negative, uint64_t magnitude) {
  capacity = 6;
  limbs = new uint32_t[6];
  uint32_t buffer[2];
  length = splitMagnitude(magnitude, buffer);
  limbs[0] = buffer[0];
  limbs[1] = buffer[1];
  nonNegative = !negative || length == 0;
}

static uint64_t magnitudeOf(int64_t value) { return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value); }

BigInt::BigInt() { init64(false, 0); }
BigInt::BigInt(int value) { init64(value < 0, magnitudeOf(value)); }
BigInt::BigInt(unsigned value) { init64(false, value); }
BigInt::BigInt(long value) { init64(value < 0, magnitudeOf(value)); }
BigInt::BigInt(unsigned long value) { init64(false, value); }
BigInt::BigInt(long long value) { init64(value < 0, magnitudeOf(value)); }
BigInt::BigInt(unsigned long long value) { init64(false, value); }

BigInt::BigInt(const std::string &text, unsigned base) {
  init64(false, 0);
  parse(text, base);
}

// The copy owns its storage, sized by `capacityFor`, even when the source borrows its limbs.
BigInt::BigInt(const BigInt &other)
    : capacity(capacityFor(other.length)), length(other.length), limbs(new uint32_t[capacity]),
      nonNegative(other.nonNegative) {
  std::copy(other.limbs, other.limbs + other.length, limbs);
}

BigInt::~BigInt() {
  // Only owned storage (capacity nonzero) is cleared and freed.
  if (capacity != 0) {
    std::fill(limbs, limbs + capacity, 0u);
    delete[] limbs;
  }
}

// Grows the storage while keeping the first `length` limbs. Limbs beyond `length` are left
// uninitialised.
void BigInt::reserveKeeping(uint32_t limbCount) {
  if (capacity != 0 && limbCount <= uint32_t(capacity))
    return;
  const int32_t newCapacity = capacityFor(limbCount);
  uint32_t *newLimbs = new uint32_t[newCapacity];
  std::copy(limbs, limbs + length, newLimbs);
  if (capacity != 0)
    delete[] limbs;
  limbs = newLimbs;
  capacity = newCapacity;
}

// Like `reserveKeeping`, but the old contents are lost whenever new storage is taken. Callers
// overwrite the limbs afterwards.
void BigInt::reserveDiscarding(uint32_t limbCount) {
  if (capacity != 0 && limbCount <= uint32_t(capacity))
    return;
  const int32_t newCapacity = capacityFor(limbCount);
  uint32_t *newLimbs = new uint32_t[newCapacity];
  if (capacity != 0)
    delete[] limbs;
  limbs = newLimbs;
  capacity = newCapacity;
}

// Keeps two rules: the top limb is nonzero, and zero is always non-negative. For example, a
// subtraction that leaves "-0" becomes 0.
void BigInt::trim() {
  while (length > 0 && limbs[length - 1] == 0)
    --length;
  if (length == 0)
    nonNegative = true;
}

BigInt &BigInt::operator=(const BigInt &other) {
  if (this == &other)
    return *this;
  // An object that borrows its limbs always gets storage of its own before the copy.
  if (capacity == 0 || uint32_t(capacity) < other.length)
    reserveDiscarding(other.length);
  length = other.length;
  nonNegative = other.nonNegative;
  std::copy(other.limbs, other.limbs + other.length, limbs);
  return *this;
}

BigInt &BigInt::operator=(int64_t value) {
  // Storage below the 2 limbs needed, including borrowed storage (capacity 0), is replaced by 6
  // owned limbs.
  if (capacity < 2) {
    if (capacity != 0)
      delete[] limbs;
    capacity = 6;
    limbs = new uint32_t[6];
  }
  uint32_t buffer[2];
  length = splitMagnitude(magnitudeOf(value), buffer);
  limbs[0] = buffer[0];
  limbs[1] = buffer[1];
  nonNegative = value >= 0;
  return *this;
}

// Relies on both magnitudes being trimmed, so the one with more limbs is the larger. For equal
// lengths, limbs are compared from the top down.
int BigInt::compareMagnitude(const uint32_t *operand, uint32_t operandLength) const {
  if (length != operandLength)
    return length < operandLength ? -1 : 1;
  for (uint32_t i = length; i-- > 0;) {
    if (limbs[i] != operand[i])
      return limbs[i] < operand[i] ? -1 : 1;
  }
  return 0;
}

// Works on magnitudes. With equal signs the magnitudes are added and the extra reserved limb takes
// the final carry. Otherwise the smaller magnitude is subtracted from the larger, and the result
// takes the sign of the larger. For example, 5 + (-8) gives 8 - 5 = 3 with the operand's sign, so
// -3. Equal magnitudes give zero, and `trim` makes it non-negative.
void BigInt::addSigned(const uint32_t *operand, uint32_t operandLength, bool operandNonNegative) {
  const uint32_t longer = std::max(length, operandLength);
  reserveKeeping(longer + 1);
  const bool targetLarger = compareMagnitude(operand, operandLength) >= 0;
  if (nonNegative == operandNonNegative) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < longer; ++i) {
      const uint64_t sum = uint64_t(i < length ? limbs[i] : 0) + (i < operandLength ? operand[i] : 0) + carry;
      limbs[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    length = longer;
    if (carry)
      limbs[length++] = 1;
    return;
  }
  // Subtract the smaller magnitude from the larger one, in place.
  int64_t borrow = 0;
  for (uint32_t i = 0; i < longer; ++i) {
    const int64_t mine = i < length ? limbs[i] : 0;
    const int64_t theirs = i < operandLength ? operand[i] : 0;
    const int64_t difference = targetLarger ? mine - theirs - borrow : theirs - mine - borrow;
    limbs[i] = static_cast<uint32_t>(difference);
    borrow = difference < 0 ? 1 : 0;
  }
  length = longer;
  if (!targetLarger)
    nonNegative = operandNonNegative;
  trim();
}

// Multiplies the magnitude in place, appending a limb when the final carry is nonzero. A zero
// value (length 0) stays zero.
void BigInt::multiplyLimb(uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint64_t product = uint64_t(limbs[i]) * factor + carry;
    limbs[i] = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry) {
    reserveKeeping(length + 1);
    limbs[length++] = static_cast<uint32_t>(carry);
  }
}

void BigInt::multiply(const uint32_t *operand, uint32_t operandLength, bool operandNonNegative) {
  // Three cases: an operand of at most one limb scales in place, with 0 clearing the value and 1
  // leaving it alone; a target of one limb copies the operand in and scales it by the saved old
  // limb; otherwise a schoolbook product is built in new storage.
  if (operandLength <= 1) {
    const uint32_t factor = operandLength == 0 ? 0 : operand[0];
    if (factor == 0) {
      length = 0;
      nonNegative = true;
      return;
    }
    if (factor != 1)
      multiplyLimb(factor);
  } else if (length <= 1) {
    if (length == 0) {
      nonNegative = true;
      return;
    }
    const uint32_t factor = limbs[0];
    reserveDiscarding(operandLength + 1);
    std::copy(operand, operand + operandLength, limbs);
    length = operandLength;
    if (factor != 1)
      multiplyLimb(factor);
  } else {
    const uint32_t productLength = length + operandLength;
    const int32_t newCapacity = capacityFor(productLength);
    uint32_t *product = new uint32_t[newCapacity];
    std::fill(product, product + productLength, 0u);
    // The shorter operand drives the outer loop. The value is unchanged either way.
    const bool outerIsTarget = operandLength > length;
    const uint32_t *outer = outerIsTarget ? limbs : operand;
    const uint32_t outerLength = outerIsTarget ? length : operandLength;
    const uint32_t *inner = outerIsTarget ? operand : limbs;
    const uint32_t innerLength = outerIsTarget ? operandLength : length;
    for (uint32_t i = 0; i < outerLength; ++i) {
      uint64_t carry = 0;
      for (uint32_t j = 0; j < innerLength; ++j) {
        const uint64_t sum = uint64_t(outer[i]) * inner[j] + product[i + j] + carry;
        product[i + j] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
      }
      product[i + innerLength] = static_cast<uint32_t>(carry);
    }
    if (capacity != 0)
      delete[] limbs;
    limbs = product;
    capacity = newCapacity;
    length = productLength;
    // Two nonzero top limbs give a product of n + m - 1 or n + m limbs, so one decrement is
    // enough.
    if (limbs[length - 1] == 0)
      --length;
  }
  // The sign flips only for a negative operand and a nonzero result.
  if (!operandNonNegative && length != 0)
    nonNegative = !nonNegative;
}

BigInt &BigInt::operator+=(const BigInt &other) {
  // Adding a value to itself works from a copy, because `addSigned` writes into the limbs it is
  // also reading.
  if (&other == this) {
    const BigInt copy(other);
    addSigned(copy.limbs, copy.length, copy.nonNegative);
  } else {
    addSigned(other.limbs, other.length, other.nonNegative);
  }
  return *this;
}

BigInt &BigInt::operator-=(const BigInt &other) {
  // x - x is zero for any x, so the value is cleared without arithmetic.
  if (&other == this) {
    length = 0;
    nonNegative = true;
    return *this;
  }
  // The operand is added with its sign reversed. A zero operand is passed as non-negative.
  addSigned(other.limbs, other.length, !other.nonNegative || other.length == 0);
  return *this;
}

BigInt &BigInt::operator+=(int64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  addSigned(buffer, count, value >= 0);
  return *this;
}

BigInt &BigInt::operator+=(uint64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(value, buffer);
  addSigned(buffer, count, true);
  return *this;
}

BigInt &BigInt::operator-=(int64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  // Subtracting `value` adds its magnitude with the opposite sign, so a non-positive `value` is
  // added as non-negative.
  addSigned(buffer, count, value <= 0);
  return *this;
}

BigInt &BigInt::operator-=(uint64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(value, buffer);
  // The magnitude is added as negative unless it is zero.
  addSigned(buffer, count, count == 0);
  return *this;
}

BigInt &BigInt::operator*=(const BigInt &other) {
  multiply(other.limbs, other.length, other.nonNegative);
  return *this;
}

BigInt &BigInt::operator*=(int64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  multiply(buffer, count, value >= 0);
  return *this;
}

BigInt &BigInt::operator*=(uint64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(value, buffer);
  multiply(buffer, count, true);
  return *this;
}

// The quotient truncates toward zero and the remainder takes the dividend's sign. For example, -7
// / 2 divides the magnitudes 7 and 2 into 3 and 1, giving -3 and -1. A result of zero is always
// non-negative. Either output pointer may be null.
bool BigInt::divide(const BigInt &a, const BigInt &b, BigInt *quotient, BigInt *remainder) {
  // A zero divisor is refused before anything else, 0 / 0 included.
  if (b.length == 0) {
    std::cerr << "Division by zero." << endLine;
    return false;
  }
  Magnitude q, r;
  const int order = a.compareMagnitude(b.limbs, b.length);
  // |a| < |b| gives quotient 0 and remainder |a|. Equal magnitudes give quotient 1 and remainder
  // 0.
  if (order < 0) {
    r.assign(a.limbs, a.limbs + a.length);
  } else if (order == 0) {
    q.push_back(1);
  } else if (a.length <= 2) {
    const uint64_t dividend = (a.length > 1 ? uint64_t(a.limbs[1]) << 32 : 0) | a.limbs[0];
    const uint64_t divisor = (b.length > 1 ? uint64_t(b.limbs[1]) << 32 : 0) | b.limbs[0];
    uint32_t buffer[2];
    q.assign(buffer, buffer + splitMagnitude(dividend / divisor, buffer));
    r.assign(buffer, buffer + splitMagnitude(dividend % divisor, buffer));
  } else if (b.length == 1) {
    q.assign(a.limbs, a.limbs + a.length);
    const uint32_t rest = divideByLimb(q, b.limbs[0]);
    if (rest)
      r.push_back(rest);
  } else {
    longDivide(Magnitude(a.limbs, a.limbs + a.length), Magnitude(b.limbs, b.limbs + b.length), q, r);
  }
  const bool quotientNonNegative = a.nonNegative == b.nonNegative || q.empty();
  const bool remainderNonNegative = a.nonNegative || r.empty();
  if (quotient)
    *quotient = BigInt(q.data(), static_cast<uint32_t>(q.size()), quotientNonNegative);
  if (remainder)
    *remainder = BigInt(r.data(), static_cast<uint32_t>(r.size()), remainderNonNegative);
  return true;
}

BigInt &BigInt::operator/=(const BigInt &other) {
  BigInt quotient;
  // On division by zero the value is left unchanged.
  if (divide(*this, other, &quotient, nullptr))
    *this = quotient;
  return *this;
}

BigInt &BigInt::operator%=(const BigInt &other) {
  BigInt remainder;
  if (divide(*this, other, nullptr, &remainder))
    *this = remainder;
  return *this;
}

BigInt &BigInt::operator/=(int64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  return *this /= BigInt(buffer, count, value >= 0);
}

BigInt &BigInt::operator%=(int64_t value) {
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  return *this %= BigInt(buffer, count, value >= 0);
}

void BigInt::divMod(const BigInt &divisor, BigInt &quotient, BigInt &remainder) const {
  BigInt q, r;
  // On a zero divisor both outputs keep their previous values.
  if (divide(*this, divisor, &q, &r)) {
    quotient = q;
    remainder = r;
  }
}

int BigInt::compare(const BigInt &other) const {
  // Zero is non-negative by the `trim` rule, so a sign mismatch alone decides the order. For two
  // negatives the magnitude order is reversed.
  if (nonNegative != other.nonNegative)
    return nonNegative ? 1 : -1;
  const int order = compareMagnitude(other.limbs, other.length);
  return nonNegative ? order : -order;
}

int BigInt::compare(int64_t value) const {
  if (value < 0 && nonNegative)
    return 1;
  if (value >= 0 && !nonNegative)
    return -1;
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(magnitudeOf(value), buffer);
  const int order = compareMagnitude(buffer, count);
  return nonNegative ? order : -order;
}

int BigInt::compare(uint64_t value) const {
  if (!nonNegative)
    return -1;
  uint32_t buffer[2];
  const uint32_t count = splitMagnitude(value, buffer);
  return compareMagnitude(buffer, count);
}

// Square-and-multiply over the bits of the exponent from the lowest up. The break skips a final
// squaring that would go unused. For example, exponent 5 (binary 101) multiplies base by base^4.
// Exponent 0 gives 1.
BigInt BigInt::pow(const BigInt &base, uint32_t exponent) {
  BigInt result(1);
  BigInt power(base);
  while (exponent != 0) {
    if (exponent & 1)
      result *= power;
    exponent >>= 1;
    if (exponent == 0)
      break;
    power *= power;
  }
  return result;
}

// Euclid's algorithm, reducing the two values against each other in turn. When one becomes zero
// the other is returned, so gcd(a, 0) is a.
BigInt BigInt::gcd(const BigInt &a, const BigInt &b) {
  BigInt first(a), second(b);
  for (;;) {
    if (second.isZero())
      return first;
    first %= second;
    if (first.isZero())
      return second;
    second %= first;
  }
}

// Extended Euclid, tracking only the coefficient of `value`. For 3 mod 7: step one has quotient 2
// and coefficient 0 - 2 * 1 = -2; step two has remainder 0. The loop ends with previousCoefficient
// -2, and adding 7 gives 5 (3 * 5 = 15 ≡ 1 mod 7).
BigInt BigInt::modInverse(const BigInt &value, const BigInt &modulus) {
  BigInt previousRemainder(modulus), remainder(value);
  BigInt previousCoefficient(0), coefficient(1);
  while (!remainder.isZero()) {
    BigInt quotient, rest;
    previousRemainder.divMod(remainder, quotient, rest);
    previousRemainder = remainder;
    remainder = rest;
    BigInt nextCoefficient(previousCoefficient);
    quotient *= coefficient;
    nextCoefficient -= quotient;
    previousCoefficient = coefficient;
    coefficient = nextCoefficient;
  }
  if (previousCoefficient.isNegative())
    previousCoefficient += modulus;
  return previousCoefficient;
}

// Right-to-left binary exponentiation: the base is reduced by the modulus on each pass and folded
// into the result for each set low bit of the halving exponent. Exponent 0 returns 1.
BigInt BigInt::modPow(const BigInt &base, const BigInt &exponent, const BigInt &modulus) {
  BigInt result(1), power(base), rest(exponent);
  for (;;) {
    power %= modulus;
    if (!rest.isZero() && (rest.limbs[0] & 1)) {
      result *= power;
      result %= modulus;
    }
    rest /= int64_t(2);
    if (rest.isZero())
      break;
    power *= power;
  }
  return result;
}

// Newton's iteration toward the integer square root, starting from x = n and stopping when the
// estimate no longer falls. For n = 10: y goes 5, 3, 3, and the loop stops at x = 3.
BigInt BigInt::sqrt(const BigInt &n) {
  BigInt x(n);
  BigInt y(n);
  y += int64_t(1);
  y /= int64_t(2);
  while (y.compare(x) < 0) {
    x = y;
    BigInt next(n);
    next /= x;
    next += x;
    next /= int64_t(2);
    y = next;
  }
  return x;
}

// Shifts by repeated doubling or halving. Halving uses truncating division, so for example -5
// shifted right by 1 gives -2.
BigInt BigInt::shiftLeft(unsigned positions) const {
  BigInt result(*this);
  for (unsigned i = 0; i < positions; ++i)
    result *= int64_t(2);
  return result;
}

BigInt BigInt::shiftRight(unsigned positions) const {
  BigInt result(*this);
  for (unsigned i = 0; i < positions; ++i)
    result /= int64_t(2);
  return result;
}

// Assumes the value starts at zero. An optional sign is read, then digits until the first
// character that is not a digit below `base`; letters are case-insensitive. Each digit does value
// = value * base + digit, and a carry into an empty value appends the first limb. `trim` turns
// "-0" into 0.
void BigInt::parse(const std::string &text, unsigned base) {
  size_t position = 0;
  if (position < text.size() && text[position] == '-') {
    nonNegative = false;
    ++position;
  } else if (position < text.size() && text[position] == '+') {
    ++position;
  }
  for (; position < text.size(); ++position) {
    const int c = std::toupper(static_cast<unsigned char>(text[position]));
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = unsigned(c - '0');
    else if (c >= 'A' && c <= 'Z')
      digit = unsigned(c - 'A' + 10);
    else
      break;
    if (digit >= base)
      break;
    multiplyLimb(base);
    uint64_t carry = digit;
    for (uint32_t i = 0; i < length && carry; ++i) {
      const uint64_t sum = uint64_t(limbs[i]) + carry;
      limbs[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry) {
      reserveKeeping(length + 1);
      limbs[length++] = static_cast<uint32_t>(carry);
    }
  }
  trim();
}

// Any character that is not alphanumeric, other than a leading '-', gives zero, so a leading '+'
// is refused here. Letters that are not digits in `base` are still accepted and end the parse
// early, so "12x" in base 10 gives 12.
BigInt BigInt::fromString(const std::string &text, unsigned base) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && !(i == 0 && c == '-'))
      return BigInt();
  }
  return BigInt(text, base);
}

std::string BigInt::toString(unsigned base) const {
  if (length == 0)
    return "0";
  // Repeated division of a copy produces the digits least significant first. The sign is appended
  // last, and reversing puts it in front. Digits above 9 use capital letters.
  Magnitude scratch(limbs, limbs + length);
  std::string digits;
  while (!scratch.empty()) {
    const uint32_t digit = divideByLimb(scratch, base);
    digits.push_back(static_cast<char>(digit <= 9 ? '0' + digit : 'A' + digit - 10));
  }
  if (!nonNegative)
    digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// The low `width` bits of the two's-complement form. For -6 in 4 bits: 5 is "101", inverted to
// "010", padded with ones to "1010". For -1, the bits of zero are empty, so the result is all
// ones.
std::string BigInt::toBitString(unsigned width) const {
  if (width == 0)
    return "";
  std::string bits;
  char fill = '0';
  if (nonNegative) {
    bits = toString(2);
  } else {
    // Two's complement: invert the bits of (magnitude - 1), extend with ones.
    BigInt lessOne(*this);
    lessOne.nonNegative = true;
    lessOne -= int64_t(1);
    bits = lessOne.toString(2);
    if (lessOne.isZero())
      bits.clear();
    for (char &bit : bits)
      bit = bit == '0' ? '1' : '0';
    fill = '1';
  }
  if (bits.size() < width)
    return std::string(width - bits.size(), fill) + bits;
  return bits.substr(bits.size() - width);
}

// Reads the most significant bit first. When `isSigned` is set, the leading bit weighs negative,
// so "110" gives -4 + 2 = -2. Any character other than '0' or '1' gives zero.
BigInt BigInt::fromBitString(const std::string &text, bool isSigned) {
  BigInt result;
  if (text.empty())
    return result;
  BigInt weight = pow(BigInt(2), static_cast<uint32_t>(text.size() - 1));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') {
      if (i == 0 && isSigned)
        result -= weight;
      else
        result += weight;
    } else if (text[i] != '0') {
      return BigInt();
    }
    weight /= int64_t(2);
  }
  return result;
}

// Only the low two limbs of the magnitude are read. The sign is applied by `toInt64` through
// unsigned negation.
uint64_t BigInt::toUInt64() const {
  uint64_t value = 0;
  if (length > 0)
    value = limbs[0];
  if (length > 1)
    value |= uint64_t(limbs[1]) << 32;
  return value;
}

int64_t BigInt::toInt64() const {
  const uint64_t value = toUInt64();
  return static_cast<int64_t>(nonNegative ? value : uint64_t(0) - value);
}

bool BigInt::fitsInt64() const {
  if (length <= 1)
    return true;
  if (length == 2)
    return limbs[1] < 0x80000000u || (!nonNegative && limbs[1] == 0x80000000u && limbs[0] == 0);
  return false;
}

// Writes the magnitude big-endian into the last bytes of a zero-filled buffer, ignoring the sign.
// For example, 0x1234 in 4 bytes gives 00 00 12 34. Returns false when the significant bytes
// outnumber `count`.
bool BigInt::toBytes(unsigned char *buffer, unsigned count) const {
  std::fill(buffer, buffer + count, static_cast<unsigned char>(0));
  uint64_t needed = uint64_t(length) * 4;
  while (needed > 0 && ((limbs[(needed - 1) / 4] >> (8 * ((needed - 1) % 4))) & 0xFF) == 0)
    --needed;
  if (needed > count)
    return false;
  for (uint64_t i = 0; i < needed; ++i)
    buffer[count - 1 - i] = static_cast<unsigned char>(limbs[i / 4] >> (8 * (i % 4)));
  return true;
}

// Leading zero bytes are skipped and the rest are packed into little-endian limbs. The sign is
// left as it was unless the result is zero.
void BigInt::fromBytes(const unsigned char *buffer, unsigned count) {
  unsigned first = 0;
  while (first < count && buffer[first] == 0)
    ++first;
  const unsigned bytes = count - first;
  const uint32_t limbCount = (bytes + 3) / 4;
  reserveDiscarding(limbCount);
  std::fill(limbs, limbs + limbCount, 0u);
  for (unsigned i = 0; i < bytes; ++i)
    limbs[i / 4] |= uint32_t(buffer[count - 1 - i]) << (8 * (i % 4));
  length = limbCount;
  trim();
}

std::ostream &operator<<(std::ostream &out, const BigInt &value) { return out << value.toString(); }
