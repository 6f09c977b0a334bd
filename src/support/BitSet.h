#ifndef VORN_SUPPORT_BITSET_H
#define VORN_SUPPORT_BITSET_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

// A dynamic bit set in 16 bytes. Up to 64 bits live in the object itself; a
// larger set keeps its words in chunks of 512 bits that copies share until one
// of them writes (copy on write, by reference count), and a chunk with no bit
// set is not kept at all. Its table of chunk pointers spans only the chunks
// from the first to the last one it has held bits in. Every statement of a
// program carries seventeen of these, and most are empty, hold a few bits or
// equal a neighbour's set but for a few bits: a wide program then costs a
// short table per set instead of all its words. The operations and their preconditions follow
// boost::dynamic_bitset (operands of the binary operations have equal sizes),
// so the two serve the same code. Not thread-safe: sets that share chunks
// must stay on one thread.
class BitSet {
public:
  typedef std::uint64_t block_type;
  typedef std::size_t size_type;
  static constexpr size_type bits_per_block = 64;
  static constexpr size_type npos = static_cast<size_type>(-1);

  class reference {
  public:
    reference(BitSet &set, size_type position) : set(set), position(position) {}
    operator bool() const { return set.test(position); }
    reference &operator=(bool value) {
      set.set(position, value);
      return *this;
    }
    reference &operator=(const reference &other) { return *this = static_cast<bool>(other); }
    reference &operator|=(bool value) {
      if (value)
        set.set(position);
      return *this;
    }
    reference &operator&=(bool value) {
      if (!value)
        set.reset(position);
      return *this;
    }
    bool operator~() const { return !set.test(position); }

  private:
    BitSet &set;
    size_type position;
  };

  BitSet() = default;
  explicit BitSet(size_type size, unsigned long value = 0);
  BitSet(const BitSet &other);
  BitSet(BitSet &&other) noexcept : bits(other.bits), word(other.word) {
    other.bits = 0;
    other.word = 0;
  }
  BitSet &operator=(const BitSet &other);
  BitSet &operator=(BitSet &&other) noexcept {
    swap(other);
    return *this;
  }
  ~BitSet() {
    if (!inline_())
      release(table);
  }

  size_type size() const { return bits; }
  bool empty() const { return bits == 0; }
  size_type num_blocks() const { return blockCount(bits); }
  void resize(size_type size, bool value = false);
  void clear();
  void push_back(bool value);
  void swap(BitSet &other) noexcept {
    std::swap(bits, other.bits);
    std::swap(word, other.word);
  }

  bool test(size_type position) const {
    assert(position < bits);
    return blockAt(position / 64) >> (position % 64) & 1u;
  }
  bool operator[](size_type position) const { return test(position); }
  reference operator[](size_type position) { return reference(*this, position); }
  BitSet &set(size_type position, bool value = true);
  BitSet &set();
  BitSet &reset(size_type position);
  BitSet &reset();
  BitSet &flip();

  bool any() const;
  bool none() const { return !any(); }
  bool all() const;
  size_type count() const;
  size_type find_first() const { return findFrom(0); }
  size_type find_next(size_type position) const { return position + 1 >= bits ? npos : findFrom(position + 1); }

  BitSet &operator|=(const BitSet &other);
  BitSet &operator&=(const BitSet &other);
  BitSet &operator^=(const BitSet &other);
  BitSet &operator-=(const BitSet &other);
  BitSet operator~() const;
  bool is_subset_of(const BitSet &other) const;
  bool is_proper_subset_of(const BitSet &other) const { return is_subset_of(other) && *this != other; }
  bool intersects(const BitSet &other) const;

  friend bool operator==(const BitSet &a, const BitSet &b);
  friend bool operator!=(const BitSet &a, const BitSet &b) { return !(a == b); }
  // By size, then as binary numbers (sets of one size order as in boost).
  friend bool operator<(const BitSet &a, const BitSet &b);

  // Bit i is character size()-1-i, as boost writes a set.
  std::string toString() const;
  // The words, bit i in word i / 64 (zero words where no chunk is kept).
  block_type blockAt(size_type index) const {
    if (inline_())
      return index == 0 ? word : 0;
    const Chunk *chunk = chunkAt(index / wordsPerChunk);
    return chunk ? chunk->words[index % wordsPerChunk] : 0;
  }

private:
  static constexpr size_type wordsPerChunk = 8;
  static constexpr size_type bitsPerChunk = wordsPerChunk * 64;
  struct Chunk {
    std::uint32_t references;
    block_type words[wordsPerChunk];
  };
  // Header of the chunk pointers that follow it in one block, null for a
  // chunk without bits; shared by copies. It covers chunks first to
  // first + count - 1; the chunks outside hold no bits.
  struct alignas(alignof(Chunk *)) Table {
    std::uint32_t references;
    std::uint32_t first;
    std::uint32_t count;
    Chunk **chunks() { return reinterpret_cast<Chunk **>(this + 1); }
    Chunk *const *chunks() const { return reinterpret_cast<Chunk *const *>(this + 1); }
  };

  static size_type blockCount(size_type bits) { return (bits + 63) / 64; }
  static size_type chunkCount(size_type bits) { return (bits + bitsPerChunk - 1) / bitsPerChunk; }
  bool inline_() const { return bits <= 64; }
  static Table *newTable(size_type first, size_type count);
  static Chunk *newChunk();
  static void release(Table *table);
  static void release(Chunk *chunk);
  // Chunk `index` of a large set, null where it holds no bits.
  const Chunk *chunkAt(size_type index) const {
    if (!table)
      return nullptr;
    const size_type offset = index - table->first; // wraps below the table
    return offset < table->count ? table->chunks()[offset] : nullptr;
  }
  // This set's table, made private (or made) for writing and widened to
  // cover chunks low to high - 1.
  Table *ownTable(size_type low, size_type high);
  // Widened once to cover every chunk with bits of `source`, so that a loop
  // over them does not widen the table chunk by chunk.
  void cover(const Table *source);
  // Chunk `index`, made private (or made) for writing.
  Chunk *ownChunk(size_type index);
  // Chunk `index` replaced by `chunk` (shared) or by none (null).
  void putChunk(size_type index, Chunk *chunk);
  // A chunk all of whose bits below `limit` are set.
  static Chunk *fullChunk(size_type limit);
  // Clears the bits beyond size() in the last word.
  void trim();
  size_type findFrom(size_type position) const;

  std::uint64_t bits = 0;
  union {
    block_type word = 0; // the bits of a set of up to 64
    Table *table;        // a larger set's chunks, or null while no bit is set
  };
};

inline BitSet operator|(const BitSet &a, const BitSet &b) {
  BitSet result(a);
  return result |= b;
}
inline BitSet operator&(const BitSet &a, const BitSet &b) {
  BitSet result(a);
  return result &= b;
}
inline BitSet operator^(const BitSet &a, const BitSet &b) {
  BitSet result(a);
  return result ^= b;
}
inline BitSet operator-(const BitSet &a, const BitSet &b) {
  BitSet result(a);
  return result -= b;
}

std::ostream &operator<<(std::ostream &os, const BitSet &set);

#endif
