#ifndef VORN_SUPPORT_BIGINT_H
#define VORN_SUPPORT_BIGINT_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Signed integer of unbounded size (sign and magnitude, 32-bit limbs, least
// significant first). Used for state counts that outgrow 64 bits.
class BigInt {
public:
  BigInt();
  BigInt(int value);
  BigInt(unsigned value);
  BigInt(long value);
  BigInt(unsigned long value);
  BigInt(long long value);
  BigInt(unsigned long long value);
  BigInt(const std::string &text, unsigned base = 10);
  BigInt(const BigInt &other);
  ~BigInt();

  BigInt &operator=(const BigInt &other);
  BigInt &operator=(int64_t value);

  BigInt &operator+=(const BigInt &other);
  BigInt &operator+=(int64_t value);
  BigInt &operator+=(uint64_t value);
  BigInt &operator-=(const BigInt &other);
  BigInt &operator-=(int64_t value);
  BigInt &operator-=(uint64_t value);
  BigInt &operator*=(const BigInt &other);
  BigInt &operator*=(int64_t value);
  BigInt &operator*=(uint64_t value);
  // Truncating division; a zero divisor writes "Division by zero." to the
  // error stream and leaves the target unchanged.
  BigInt &operator/=(const BigInt &other);
  BigInt &operator/=(int64_t value);
  BigInt &operator%=(const BigInt &other);
  BigInt &operator%=(int64_t value);
  // Quotient and remainder of this by divisor; untouched on a zero divisor.
  void divMod(const BigInt &divisor, BigInt &quotient, BigInt &remainder) const;

  // -1, 0 or 1 as this is less than, equal to or greater than the operand.
  int compare(const BigInt &other) const;
  int compare(int64_t value) const;
  int compare(uint64_t value) const;

  static BigInt pow(const BigInt &base, uint32_t exponent);
  static BigInt gcd(const BigInt &a, const BigInt &b);
  static BigInt modInverse(const BigInt &value, const BigInt &modulus);
  static BigInt modPow(const BigInt &base, const BigInt &exponent, const BigInt &modulus);
  static BigInt sqrt(const BigInt &n);
  static BigInt fromString(const std::string &text, unsigned base = 10);
  static BigInt fromBitString(const std::string &text, bool isSigned);

  BigInt shiftLeft(unsigned positions) const;
  BigInt shiftRight(unsigned positions) const;

  // Reads digits onto the current value (base 2..36).
  void parse(const std::string &text, unsigned base = 10);
  std::string toString(unsigned base = 10) const;
  // Two's complement in width bits, '0'/'1' characters.
  std::string toBitString(unsigned width) const;

  uint64_t toUInt64() const;
  int64_t toInt64() const;
  bool fitsInt64() const;
  // Big-endian magnitude, left-padded with zero bytes; false (and a zeroed
  // buffer) when it needs more than count bytes.
  bool toBytes(unsigned char *buffer, unsigned count) const;
  void fromBytes(const unsigned char *buffer, unsigned count);

  // Plain int and unsigned operands would be ambiguous between the 64-bit forms.
  BigInt &operator+=(int value) { return *this += int64_t(value); }
  BigInt &operator+=(unsigned value) { return *this += uint64_t(value); }
  BigInt &operator-=(int value) { return *this -= int64_t(value); }
  BigInt &operator-=(unsigned value) { return *this -= uint64_t(value); }
  BigInt &operator*=(int value) { return *this *= int64_t(value); }
  BigInt &operator*=(unsigned value) { return *this *= uint64_t(value); }
  BigInt &operator/=(int value) { return *this /= int64_t(value); }
  BigInt &operator%=(int value) { return *this %= int64_t(value); }
  int compare(int value) const { return compare(int64_t(value)); }
  int compare(unsigned value) const { return compare(uint64_t(value)); }
  BigInt &operator=(int value) { return *this = int64_t(value); }

  bool isZero() const { return length == 0; }
  bool isNegative() const { return !nonNegative; }
  // Limbs owned (storage rule 6, 14, 22, ...) and in use.
  int32_t limbCapacity() const { return capacity; }
  uint32_t limbCount() const { return length; }

private:
  // A read-only operand over limbs it does not own (capacity 0).
  BigInt(const uint32_t *borrowedLimbs, uint32_t limbCount, bool isNonNegative);
  static uint32_t splitMagnitude(uint64_t magnitude, uint32_t (&buffer)[2]);
  static int32_t capacityFor(uint32_t limbCount);
  void init64(bool negative, uint64_t magnitude);
  void reserveKeeping(uint32_t limbCount);
  void reserveDiscarding(uint32_t limbCount);
  void trim();
  void addSigned(const uint32_t *operand, uint32_t operandLength, bool operandNonNegative);
  void multiply(const uint32_t *operand, uint32_t operandLength, bool operandNonNegative);
  void multiplyLimb(uint32_t factor);
  int compareMagnitude(const uint32_t *operand, uint32_t operandLength) const;
  static bool divide(const BigInt &a, const BigInt &b, BigInt *quotient, BigInt *remainder);

  int32_t capacity = 0; // limbs owned; 0 = refers to limbs it does not own
  uint32_t length = 0;  // limbs in use; 0 for zero
  uint32_t *limbs = nullptr;
  bool nonNegative = true;
};

std::ostream &operator<<(std::ostream &out, const BigInt &value);

#endif
