/*
 * Implements BitSet in two forms: sets of up to 64 bits work on the one inline word, and larger
 * ones on a reference-counted table of reference-counted 512-bit chunks. Every write to a large
 * set goes through ownTable, ownChunk or putChunk, which copy a shared table or chunk before
 * changing it, so copies made by the copy constructor stay independent. The binary operations walk
 * chunk by chunk and skip or share a whole chunk when that chunk's result equals one operand's
 * chunk. Equal table or chunk pointers are taken as a shortcut for equal contents. Bits past
 * size() are kept zero by trim, which all, count, findFrom and the comparisons depend on.
 */
#include "support/BitSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

namespace {

// Mask of the low count bits; shifting a 64-bit value by 64 or more is undefined in C++, so 64 and
// up map to all ones. lowBits(3) is 0b111.
std::uint64_t lowBits(std::size_t count) { return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1; }

// Whether chunk `a` holds a bit that `b` lacks: a union with `a` grows `b`,
// an intersection with `b` shrinks `a`.
template <typename ChunkType> bool hasBitsOutside(const ChunkType &a, const ChunkType &b) {
  for (std::size_t w = 0; w < std::size(a.words); ++w)
    if (a.words[w] & ~b.words[w])
      return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Tables and chunks

BitSet::Table *BitSet::newTable(size_type first, size_type count) {
  // One allocation holds the header and, right after it, count chunk pointers, which
  // Table::chunks() reads; a malloc failure becomes std::bad_alloc as new would throw.
  const size_type bytes = sizeof(Table) + count * sizeof(Chunk *);
  void *memory = std::malloc(bytes);
  if (!memory)
    throw std::bad_alloc();
  Table *table = static_cast<Table *>(memory);
  table->references = 1;
  table->first = static_cast<std::uint32_t>(first);
  table->count = static_cast<std::uint32_t>(count);
  // Every slot starts null, meaning that chunk holds no bits.
  std::fill(table->chunks(), table->chunks() + count, nullptr);
  return table;
}

BitSet::Chunk *BitSet::newChunk() {
  Chunk *chunk = new Chunk;
  chunk->references = 1;
  std::fill(chunk->words, chunk->words + wordsPerChunk, 0);
  return chunk;
}

// Null is accepted, so a slot can be released without testing it first.
void BitSet::release(Chunk *chunk) {
  if (chunk && --chunk->references == 0)
    delete chunk;
}

void BitSet::release(Table *table) {
  if (!table || --table->references > 0)
    return;
  // Only the last reference frees the block, after dropping its hold on each chunk it points to.
  for (std::uint32_t i = 0; i < table->count; ++i)
    release(table->chunks()[i]);
  std::free(table);
}

BitSet::Table *BitSet::ownTable(size_type low, size_type high) {
  assert(!inline_() && low < high && high <= chunkCount(bits));
  if (table) {
    // The requested range is widened to the current span so no chunk is lost. Example: a table
    // covering chunk 2 only, asked for 5 to 6, becomes a new table covering 2 to 5 with the old
    // chunk in slot 0.
    low = std::min<size_type>(low, table->first);
    high = std::max<size_type>(high, table->first + table->count);
    if (table->references == 1 && low == table->first && high == table->first + table->count)
      return table;
  }
  Table *copy = newTable(low, high - low);
  if (table) {
    // A private table hands its chunks over; a shared one shares them.
    const bool shared = table->references > 1;
    for (std::uint32_t i = 0; i < table->count; ++i) {
      Chunk *chunk = table->chunks()[i];
      copy->chunks()[table->first + i - low] = chunk;
      if (chunk && shared)
        ++chunk->references;
    }
    // A private table's chunk references move to the copy, so the old block is freed without
    // releasing its chunks; a shared table keeps them, so each chunk gained a reference and the
    // table loses this set's.
    if (shared)
      --table->references;
    else
      std::free(table);
  }
  table = copy;
  return table;
}

void BitSet::cover(const Table *source) {
  size_type low = 0, high = 0;
  for (std::uint32_t i = 0; i < source->count; ++i) {
    const size_type index = source->first + i;
    // index - table->first wraps for chunks below this table, so one unsigned compare catches
    // chunks on either side of the current span; high of 0 means none were found.
    if (!source->chunks()[i] || (table && index - table->first < table->count))
      continue;
    if (high == 0)
      low = index;
    high = index + 1;
  }
  // When every chunk already lies in the span, the table is left as it is, possibly still shared;
  // the first later write makes it private.
  if (high > 0)
    ownTable(low, high);
}

BitSet::Chunk *BitSet::ownChunk(size_type index) {
  Table *own = ownTable(index, index + 1);
  Chunk *&chunk = own->chunks()[index - own->first];
  // An absent chunk is made zeroed; a shared one is copied with its words and this set's reference
  // moves to the copy, so other holders never see the write.
  if (!chunk) {
    chunk = newChunk();
  } else if (chunk->references > 1) {
    Chunk *copy = new Chunk(*chunk);
    copy->references = 1;
    --chunk->references;
    chunk = copy;
  }
  return chunk;
}

void BitSet::putChunk(size_type index, Chunk *chunk) {
  Table *own = ownTable(index, index + 1);
  Chunk *&slot = own->chunks()[index - own->first];
  // The new chunk gains its reference before the old slot is released, so putting back the chunk
  // already there does not free it.
  if (chunk)
    ++chunk->references;
  release(slot);
  slot = chunk;
}

BitSet::Chunk *BitSet::fullChunk(size_type limit) {
  Chunk *chunk = newChunk();
  // Example: limit 100 sets word 0 whole and the low 36 bits of word 1, and stops before word 2.
  for (size_type w = 0; w < wordsPerChunk && w * 64 < limit; ++w)
    chunk->words[w] = lowBits(limit - w * 64);
  return chunk;
}

// ---------------------------------------------------------------------------
// Construction and size

BitSet::BitSet(size_type size, unsigned long value) : bits(size) {
  // Example: size 3 with value 0xFF keeps 0b111, since bits at or past size must be zero.
  if (inline_()) {
    word = value & lowBits(size);
  } else {
    table = nullptr;
    // A large set keeps no chunk for zero; otherwise value becomes its lowest 64 bits.
    if (value != 0)
      ownChunk(0)->words[0] = value;
  }
}

BitSet::BitSet(const BitSet &other) : bits(other.bits) {
  if (inline_()) {
    word = other.word;
  } else {
    // Copying a large set only shares the table; ownTable and ownChunk copy on the first write.
    table = other.table;
    if (table)
      ++table->references;
  }
}

BitSet &BitSet::operator=(const BitSet &other) {
  if (this == &other)
    return *this;
  // Copy then swap: the old contents are released when copy is destroyed.
  BitSet copy(other);
  swap(copy);
  return *this;
}

void BitSet::trim() {
  // A size that is a multiple of 64 leaves no partial word to cut.
  if (bits % 64 == 0)
    return;
  if (inline_()) {
    word &= lowBits(bits);
    return;
  }
  const size_type last = blockCount(bits) - 1;
  const block_type kept = blockAt(last) & lowBits(bits % 64);
  // The chunk is made private only when a bit is really cleared, so shared chunks stay shared.
  if (kept != blockAt(last))
    ownChunk(last / wordsPerChunk)->words[last % wordsPerChunk] = kept;
}

void BitSet::resize(size_type size, bool value) {
  if (size == bits)
    return;
  const size_type oldBits = bits;
  // The result is built in a fresh set and swapped in, so the old table and chunks are released by
  // its destructor.
  BitSet resized(size);
  if (any()) {
    const size_type keptBlocks = std::min(blockCount(bits), blockCount(size));
    // Chunks can be shared only when both sizes are large; otherwise at most one word moves
    // between the two forms.
    if (!inline_() && !resized.inline_()) {
      // Whole chunks are shared; a cut last word is trimmed below.
      const size_type keptChunks = chunkCount(std::min(bits, size));
      const size_type low = table->first, high = std::min<size_type>(table->first + table->count, keptChunks);
      if (low < high) {
        // The table is sized once for the kept span; high is at most keptChunks, which
        // chunkCount(size) bounds, so ownTable's precondition holds.
        resized.ownTable(low, high);
        for (size_type i = low; i < high; ++i)
          if (Chunk *chunk = table->chunks()[i - low])
            resized.putChunk(i, chunk);
      }
      // A chunk kept past the new size holds words beyond the last one.
      const size_type lastChunk = keptBlocks == 0 ? 0 : (keptBlocks - 1) / wordsPerChunk;
      // Example: shrinking 1000 bits to 600 keeps 10 words and 2 chunks; lastChunk is 1, words 2
      // to 7 of it are cleared (w > 0 skips a chunk kept whole), and trim then clears bits 600 to
      // 639 of word 9.
      if (const Chunk *last = resized.chunkAt(lastChunk))
        for (size_type w = keptBlocks % wordsPerChunk; w > 0 && w < wordsPerChunk; ++w)
          if (last->words[w])
            resized.ownChunk(lastChunk)->words[w] = 0;
    } else {
      for (size_type i = 0; i < keptBlocks; ++i) {
        const block_type source = blockAt(i);
        if (!source)
          continue;
        // A new inline set takes only block 0, since keptBlocks is then 1.
        if (resized.inline_())
          resized.word = source;
        else
          resized.ownChunk(i / wordsPerChunk)->words[i % wordsPerChunk] = source;
      }
    }
    resized.trim();
  }
  // Bits from the old size up are the new ones; when shrinking, oldBits is not below size and
  // nothing is set.
  if (value) {
    for (size_type i = oldBits; i < size; ++i)
      resized.set(i);
  }
  swap(resized);
}

void BitSet::clear() {
  if (!inline_())
    release(table);
  // Writing word also nulls the union's table, leaving a plain empty inline set.
  bits = 0;
  word = 0;
}

void BitSet::push_back(bool value) {
  resize(bits + 1);
  if (value)
    set(bits - 1);
}

// ---------------------------------------------------------------------------
// Single bits and whole sets

BitSet &BitSet::set(size_type position, bool value) {
  assert(position < bits);
  if (!value)
    return reset(position);
  const block_type mask = std::uint64_t(1) << (position % 64);
  if (inline_()) {
    word |= mask;
  } else if (!(blockAt(position / 64) & mask)) {
    const size_type index = position / 64;
    ownChunk(index / wordsPerChunk)->words[index % wordsPerChunk] |= mask;
  }
  return *this;
}

BitSet &BitSet::set() {
  if (inline_()) {
    word = lowBits(bits);
    return *this;
  }
  // The old table is dropped and a private one covering every chunk is built.
  reset();
  const size_type count = chunkCount(bits);
  Table *target = ownTable(0, count);
  // Every full chunk is one shared chunk; the last may be cut short.
  Chunk *full = nullptr;
  // Example: 1100 bits give 3 chunks; chunks 0 and 1 point to one chunk with references 2, and
  // chunk 2 gets its own with the low 76 bits set.
  for (size_type i = 0; i < count; ++i) {
    const size_type limit = std::min(bitsPerChunk, bits - i * bitsPerChunk);
    if (limit < bitsPerChunk) {
      target->chunks()[i] = fullChunk(limit);
      continue;
    }
    if (!full)
      full = fullChunk(bitsPerChunk);
    else
      ++full->references;
    target->chunks()[i] = full;
  }
  return *this;
}

BitSet &BitSet::reset(size_type position) {
  assert(position < bits);
  const block_type mask = std::uint64_t(1) << (position % 64);
  if (inline_()) {
    word &= ~mask;
  } else if (blockAt(position / 64) & mask) {
    const size_type index = position / 64;
    ownChunk(index / wordsPerChunk)->words[index % wordsPerChunk] &= ~mask;
  }
  return *this;
}

BitSet &BitSet::reset() {
  if (inline_()) {
    word = 0;
  } else {
    // A null table means no bits, so the old chunks are simply released.
    release(table);
    table = nullptr;
  }
  return *this;
}

BitSet &BitSet::flip() {
  if (inline_()) {
    // Complementing also sets the unused high bits of the word, which trim clears.
    word = ~word;
    trim();
    return *this;
  }
  // A large set is flipped as all ones minus this set, so chunks where this set has none remain
  // the one shared all-ones chunk.
  BitSet flipped(bits);
  flipped.set();
  flipped -= *this;
  swap(flipped);
  return *this;
}

// ---------------------------------------------------------------------------
// Queries

bool BitSet::any() const {
  if (inline_())
    return word != 0;
  if (!table)
    return false;
  // Every word is tested, since a chunk left in the table can hold only zeros.
  for (std::uint32_t i = 0; i < table->count; ++i)
    if (const Chunk *chunk = table->chunks()[i])
      for (block_type w : chunk->words)
        if (w)
          return true;
  return false;
}

bool BitSet::all() const {
  const size_type full = bits / 64;
  for (size_type i = 0; i < full; ++i)
    if (blockAt(i) != ~block_type(0))
      return false;
  // Example: 70 bits need word 0 all ones and word 1 equal to 0x3F; size 0 gives true.
  return bits % 64 == 0 || blockAt(full) == lowBits(bits % 64);
}

BitSet::size_type BitSet::count() const {
  // Shared chunks are counted once per slot, as each slot stands for its own bits.
  if (inline_())
    return static_cast<size_type>(__builtin_popcountll(word));
  size_type total = 0;
  if (table)
    for (std::uint32_t i = 0; i < table->count; ++i)
      if (const Chunk *chunk = table->chunks()[i])
        for (block_type w : chunk->words)
          total += static_cast<size_type>(__builtin_popcountll(w));
  return total;
}

BitSet::size_type BitSet::findFrom(size_type position) const {
  if (position >= bits)
    return npos;
  if (inline_()) {
    // position is below bits, at most 64, so the shift is defined here.
    const block_type current = word & (~block_type(0) << position);
    return current ? static_cast<size_type>(__builtin_ctzll(current)) : npos;
  }
  if (!table)
    return npos;
  const size_type n = blockCount(bits);
  size_type index = position / 64;
  // The word holding position is masked below it; position 70 keeps bits 6 and up of word 1.
  block_type current = blockAt(index) & (~block_type(0) << (position % 64));
  for (;;) {
    if (current)
      return index * 64 + static_cast<size_type>(__builtin_ctzll(current));
    if (++index >= n)
      return npos;
    // Chunks without bits are passed over whole, and so is everything
    // before the table's first chunk.
    if (index % wordsPerChunk == 0) {
      const size_type end = table->first + table->count;
      // The search jumps to the first kept chunk at or after this one, and ends when none is left
      // in the table.
      size_type chunk = std::max<size_type>(index / wordsPerChunk, table->first);
      while (chunk < end && !table->chunks()[chunk - table->first])
        ++chunk;
      if (chunk >= end)
        return npos;
      index = chunk * wordsPerChunk;
    }
    current = blockAt(index);
  }
}

// ---------------------------------------------------------------------------
// Binary operations: chunk by chunk, passing over chunks that the result
// leaves as they are, so that shared chunks stay shared.

BitSet &BitSet::operator|=(const BitSet &other) {
  assert(bits == other.bits);
  if (inline_()) {
    word |= other.word;
    return *this;
  }
  // An empty operand adds nothing; the same table means equal sets, whose union is either one.
  if (!other.table || table == other.table)
    return *this;
  // Widening once before the loop avoids growing the table chunk by chunk.
  cover(other.table);
  for (std::uint32_t i = 0; i < other.table->count; ++i) {
    const size_type index = other.table->first + i;
    Chunk *source = other.table->chunks()[i];
    const Chunk *mine = chunkAt(index);
    if (!source || source == mine)
      continue;
    // A chunk this set lacks is shared from other rather than copied.
    if (!mine) {
      putChunk(index, source);
      continue;
    }
    // When other's chunk adds no bit, this chunk is left shared.
    if (!hasBitsOutside(*source, *mine))
      continue;
    Chunk *target = ownChunk(index);
    for (size_type w = 0; w < wordsPerChunk; ++w)
      target->words[w] |= source->words[w];
  }
  return *this;
}

BitSet &BitSet::operator&=(const BitSet &other) {
  assert(bits == other.bits);
  if (inline_()) {
    word &= other.word;
    return *this;
  }
  // An empty set or the same table leaves the intersection as it is; an empty other empties this
  // set.
  if (!table || table == other.table)
    return *this;
  if (!other.table)
    return reset();
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const size_type index = table->first + i;
    const Chunk *mine = table->chunks()[i];
    const Chunk *source = other.chunkAt(index);
    if (!mine || source == mine)
      continue;
    // A chunk other lacks is dropped; a chunk inside other's is kept shared.
    if (!source) {
      putChunk(index, nullptr);
      continue;
    }
    if (!hasBitsOutside(*mine, *source))
      continue;
    Chunk *target = ownChunk(index);
    for (size_type w = 0; w < wordsPerChunk; ++w)
      target->words[w] &= source->words[w];
  }
  return *this;
}

BitSet &BitSet::operator^=(const BitSet &other) {
  assert(bits == other.bits);
  if (inline_()) {
    word ^= other.word;
    return *this;
  }
  // XOR with an empty set changes nothing; with the same table every bit cancels.
  if (!other.table)
    return *this;
  if (table == other.table)
    return reset();
  cover(other.table);
  for (std::uint32_t i = 0; i < other.table->count; ++i) {
    const size_type index = other.table->first + i;
    Chunk *source = other.table->chunks()[i];
    const Chunk *mine = chunkAt(index);
    if (!source)
      continue;
    // A chunk only other has is shared; the same chunk on both sides cancels and is dropped.
    if (!mine || source == mine) {
      putChunk(index, mine ? nullptr : source);
      continue;
    }
    Chunk *written = ownChunk(index);
    for (size_type w = 0; w < wordsPerChunk; ++w)
      written->words[w] ^= source->words[w];
  }
  return *this;
}

BitSet &BitSet::operator-=(const BitSet &other) {
  assert(bits == other.bits);
  if (inline_()) {
    word &= ~other.word;
    return *this;
  }
  if (!table || !other.table)
    return *this;
  if (table == other.table)
    return reset();
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const size_type index = table->first + i;
    const Chunk *mine = table->chunks()[i];
    const Chunk *source = other.chunkAt(index);
    if (!mine || !source)
      continue;
    if (source == mine) {
      putChunk(index, nullptr);
      continue;
    }
    // Only a chunk sharing a bit with other's loses anything, so the rest stay shared.
    bool shrinks = false;
    for (size_type w = 0; w < wordsPerChunk && !shrinks; ++w)
      shrinks = (mine->words[w] & source->words[w]) != 0;
    if (!shrinks)
      continue;
    Chunk *target = ownChunk(index);
    for (size_type w = 0; w < wordsPerChunk; ++w)
      target->words[w] &= ~source->words[w];
  }
  return *this;
}

BitSet BitSet::operator~() const {
  // The copy shares the table and flip swaps in a new one, so this set is untouched.
  BitSet result(*this);
  return result.flip();
}

bool BitSet::is_subset_of(const BitSet &other) const {
  assert(bits == other.bits);
  if (inline_())
    return (word & ~other.word) == 0;
  if (!table || table == other.table)
    return true;
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const Chunk *mine = table->chunks()[i];
    const Chunk *source = other.chunkAt(table->first + i);
    // A missing chunk in other counts as all zeros.
    if (!mine || mine == source)
      continue;
    for (size_type w = 0; w < wordsPerChunk; ++w)
      if (mine->words[w] & ~(source ? source->words[w] : 0))
        return false;
  }
  return true;
}

bool BitSet::intersects(const BitSet &other) const {
  // Sizes are not asserted equal here; only the words both sets have are compared.
  const size_type n = std::min(blockCount(bits), blockCount(other.bits));
  if (inline_() || other.inline_()) {
    for (size_type i = 0; i < n; ++i)
      if (blockAt(i) & other.blockAt(i))
        return true;
    return false;
  }
  if (!table || !other.table)
    return false;
  for (size_type i = 0; i < table->count; ++i) {
    const size_type index = table->first + i;
    const Chunk *mine = table->chunks()[i];
    const Chunk *source = other.chunkAt(index);
    if (!mine || !source)
      continue;
    for (size_type w = 0; w < wordsPerChunk && index * wordsPerChunk + w < n; ++w)
      if (mine->words[w] & source->words[w])
        return true;
  }
  return false;
}

bool operator==(const BitSet &a, const BitSet &b) {
  if (a.bits != b.bits)
    return false;
  if (a.inline_())
    return a.word == b.word;
  if (a.table == b.table)
    return true;
  // Only the chunks that either table covers can differ.
  BitSet::size_type low = BitSet::chunkCount(a.bits), high = 0;
  // low starts at the chunk count so min takes the tables' own starts; at most one table is null
  // here, since two null tables were equal above.
  for (const BitSet::Table *t : {a.table, b.table})
    if (t) {
      low = std::min<BitSet::size_type>(low, t->first);
      high = std::max<BitSet::size_type>(high, t->first + t->count);
    }
  for (BitSet::size_type i = low; i < high; ++i) {
    const BitSet::Chunk *p = a.chunkAt(i);
    const BitSet::Chunk *q = b.chunkAt(i);
    if (p == q)
      continue;
    for (BitSet::size_type w = 0; w < BitSet::wordsPerChunk; ++w)
      if ((p ? p->words[w] : 0) != (q ? q->words[w] : 0))
        return false;
  }
  return true;
}

bool operator<(const BitSet &a, const BitSet &b) {
  if (a.bits != b.bits)
    return a.bits < b.bits;
  // Words compare from the highest down as unsigned numbers; of two 3-bit sets, {2} is greater
  // than {0, 1}.
  for (BitSet::size_type i = BitSet::blockCount(a.bits); i-- > 0;) {
    if (a.blockAt(i) != b.blockAt(i))
      return a.blockAt(i) < b.blockAt(i);
  }
  return false;
}

std::string BitSet::toString() const {
  // Example: a 5-bit set holding bits 0 and 2 gives "00101".
  std::string text(bits, '0');
  for (size_type i = find_first(); i != npos; i = find_next(i))
    text[bits - 1 - i] = '1';
  return text;
}

// Writes the same text as toString.
std::ostream &operator<<(std::ostream &os, const BitSet &set) { return os << set.toString(); }
