#ifndef VORN_SUPPORT_HASHMIX_H
#define VORN_SUPPORT_HASHMIX_H

#include <cstdint>

// Spreads the bits of a combined key over the whole word (the SplitMix64
// finaliser), so that open addressing and power-of-two buckets see every bit.
inline uint64_t mixHash(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

#endif
