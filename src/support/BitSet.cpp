#include "support/BitSet.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t lowBits(std::size_t count) { return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1; }

} // namespace

BitSet::BitSet(size_type size, unsigned long value) : bits(size) {
  if (inline_()) {
    word = value & lowBits(size);
  } else if (value != 0) {
    words = new block_type[blockCount(size)]();
    words[0] = value;
  } else {
    words = nullptr;
  }
}

BitSet::BitSet(const BitSet &other) : bits(other.bits) {
  if (inline_()) {
    word = other.word;
  } else if (other.words) {
    const size_type n = blockCount(bits);
    words = new block_type[n];
    std::memcpy(words, other.words, n * sizeof(block_type));
  } else {
    words = nullptr;
  }
}

BitSet &BitSet::operator=(const BitSet &other) {
  if (this == &other)
    return *this;
  if (!inline_() && !other.inline_() && blockCount(bits) == blockCount(other.bits) && words && other.words) {
    bits = other.bits;
    std::memcpy(words, other.words, blockCount(bits) * sizeof(block_type));
    return *this;
  }
  BitSet copy(other);
  swap(copy);
  return *this;
}

BitSet::block_type *BitSet::ownBlocks() {
  if (inline_())
    return &word;
  if (!words)
    words = new block_type[blockCount(bits)]();
  return words;
}

void BitSet::trim() {
  if (bits % 64 == 0)
    return;
  if (inline_()) {
    word &= lowBits(bits);
  } else if (words) {
    words[blockCount(bits) - 1] &= lowBits(bits % 64);
  }
}

void BitSet::resize(size_type size, bool value) {
  if (size == bits)
    return;
  BitSet resized(size);
  const block_type *data = blocks();
  if (data && any()) {
    block_type *target = resized.ownBlocks();
    std::memcpy(target, data, std::min(blockCount(bits), blockCount(size)) * sizeof(block_type));
    resized.trim();
  }
  if (value) {
    for (size_type i = bits; i < size; ++i)
      resized.set(i);
  }
  swap(resized);
}

void BitSet::clear() {
  if (!inline_())
    delete[] words;
  bits = 0;
  word = 0;
}

void BitSet::push_back(bool value) {
  resize(bits + 1);
  if (value)
    set(bits - 1);
}

BitSet &BitSet::set(size_type position, bool value) {
  assert(position < bits);
  if (!value)
    return reset(position);
  ownBlocks()[position / 64] |= std::uint64_t(1) << (position % 64);
  return *this;
}

BitSet &BitSet::set() {
  block_type *data = ownBlocks();
  std::fill(data, data + blockCount(bits), ~block_type(0));
  trim();
  return *this;
}

BitSet &BitSet::reset(size_type position) {
  assert(position < bits);
  if (inline_())
    word &= ~(std::uint64_t(1) << position);
  else if (words)
    words[position / 64] &= ~(std::uint64_t(1) << (position % 64));
  return *this;
}

BitSet &BitSet::reset() {
  if (inline_()) {
    word = 0;
  } else {
    delete[] words;
    words = nullptr;
  }
  return *this;
}

BitSet &BitSet::flip() {
  block_type *data = ownBlocks();
  for (size_type i = 0, n = blockCount(bits); i < n; ++i)
    data[i] = ~data[i];
  trim();
  return *this;
}

bool BitSet::any() const {
  const block_type *data = blocks();
  if (!data)
    return false;
  for (size_type i = 0, n = blockCount(bits); i < n; ++i)
    if (data[i])
      return true;
  return false;
}

bool BitSet::all() const {
  const size_type full = bits / 64;
  for (size_type i = 0; i < full; ++i)
    if (blockAt(i) != ~block_type(0))
      return false;
  return bits % 64 == 0 || blockAt(full) == lowBits(bits % 64);
}

BitSet::size_type BitSet::count() const {
  const block_type *data = blocks();
  if (!data)
    return 0;
  size_type total = 0;
  for (size_type i = 0, n = blockCount(bits); i < n; ++i)
    total += static_cast<size_type>(__builtin_popcountll(data[i]));
  return total;
}

BitSet::size_type BitSet::findFrom(size_type position) const {
  const block_type *data = blocks();
  if (!data || position >= bits)
    return npos;
  size_type index = position / 64;
  block_type current = data[index] & (~block_type(0) << (position % 64));
  const size_type n = blockCount(bits);
  for (;;) {
    if (current)
      return index * 64 + static_cast<size_type>(__builtin_ctzll(current));
    if (++index >= n)
      return npos;
    current = data[index];
  }
}

template <class Combine> BitSet &BitSet::combineWords(const block_type *source, Combine combine) {
  block_type *data = ownBlocks();
  for (size_type i = 0, n = blockCount(bits); i < n; ++i)
    data[i] = combine(data[i], source[i]);
  return *this;
}

BitSet &BitSet::operator|=(const BitSet &other) {
  assert(bits == other.bits);
  const block_type *source = other.blocks();
  if (!source)
    return *this;
  return combineWords(source, [](block_type a, block_type b) { return a | b; });
}

BitSet &BitSet::operator&=(const BitSet &other) {
  assert(bits == other.bits);
  if (!blocks())
    return *this;
  const block_type *source = other.blocks();
  if (!source)
    return reset();
  return combineWords(source, [](block_type a, block_type b) { return a & b; });
}

BitSet &BitSet::operator^=(const BitSet &other) {
  assert(bits == other.bits);
  const block_type *source = other.blocks();
  if (!source)
    return *this;
  return combineWords(source, [](block_type a, block_type b) { return a ^ b; });
}

BitSet &BitSet::operator-=(const BitSet &other) {
  assert(bits == other.bits);
  const block_type *source = other.blocks();
  if (!source || !blocks())
    return *this;
  return combineWords(source, [](block_type a, block_type b) { return a & ~b; });
}

BitSet BitSet::operator~() const {
  BitSet result(*this);
  return result.flip();
}

bool BitSet::is_subset_of(const BitSet &other) const {
  assert(bits == other.bits);
  for (size_type i = 0, n = blockCount(bits); i < n; ++i)
    if (blockAt(i) & ~other.blockAt(i))
      return false;
  return true;
}

bool BitSet::intersects(const BitSet &other) const {
  const size_type n = std::min(blockCount(bits), blockCount(other.bits));
  for (size_type i = 0; i < n; ++i)
    if (blockAt(i) & other.blockAt(i))
      return true;
  return false;
}

bool operator==(const BitSet &a, const BitSet &b) {
  if (a.bits != b.bits)
    return false;
  for (BitSet::size_type i = 0, n = BitSet::blockCount(a.bits); i < n; ++i)
    if (a.blockAt(i) != b.blockAt(i))
      return false;
  return true;
}

bool operator<(const BitSet &a, const BitSet &b) {
  if (a.bits != b.bits)
    return a.bits < b.bits;
  for (BitSet::size_type i = BitSet::blockCount(a.bits); i-- > 0;) {
    if (a.blockAt(i) != b.blockAt(i))
      return a.blockAt(i) < b.blockAt(i);
  }
  return false;
}

std::string BitSet::toString() const {
  std::string text(bits, '0');
  for (size_type i = find_first(); i != npos; i = find_next(i))
    text[bits - 1 - i] = '1';
  return text;
}

std::ostream &operator<<(std::ostream &os, const BitSet &set) { return os << set.toString(); }
