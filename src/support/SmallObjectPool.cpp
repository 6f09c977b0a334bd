// Pools for small objects behind the global operator new. Size classes are
// multiples of 16 bytes. Each thread keeps, per class, a free list and a run
// it carves new objects from; runs of 64 KB are taken in address order from
// one range reserved at the first allocation (address space only: pages are
// committed as they are touched). A table gives each run's class, so an
// unsized delete finds the class from the address alone, and an object freed
// by another thread simply joins that thread's list. Whatever is not from the
// range (large objects, objects made before the range existed or when it
// could not be reserved) goes back to free.
#include "support/SmallObjectPool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sched.h>
#include <sys/mman.h>

namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t classCount = smallObjectLimit / granule; // class c: (c + 1) * 16 bytes
constexpr std::size_t runBytes = std::size_t(1) << 16;
constexpr std::size_t reservedBytes = std::size_t(1) << 36;
constexpr std::size_t runCount = reservedBytes / runBytes;

enum RegionState : int { regionUntried = 0, regionReserving = 1, regionReady = 2, regionMissing = 3 };
std::atomic<int> regionState{regionUntried};
std::atomic<std::uintptr_t> regionBase{0};
std::atomic<std::size_t> nextRun{0};
// Class of each run plus one; 0 for a run not handed out yet.
std::atomic<std::uint8_t> runClass[runCount];

struct FreeObject {
  FreeObject *next;
};

struct ThreadPools {
  FreeObject *freeList[classCount];
  std::uintptr_t next[classCount];  // next object of the current run
  std::uintptr_t limit[classCount]; // end of the current run
};
thread_local ThreadPools pools;

std::uintptr_t region() {
  int state = regionState.load(std::memory_order_acquire);
  if (state == regionReady)
    return regionBase.load(std::memory_order_relaxed);
  if (state == regionMissing)
    return 0;
  int expected = regionUntried;
  if (regionState.compare_exchange_strong(expected, regionReserving, std::memory_order_acq_rel)) {
    void *base =
        mmap(nullptr, reservedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
      regionState.store(regionMissing, std::memory_order_release);
      return 0;
    }
    // Large pages where the system offers them: runs are handed out densely,
    // and a fault per 4 KB page was a good part of the cost of new objects.
    madvise(base, reservedBytes, MADV_HUGEPAGE);
    regionBase.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_relaxed);
    regionState.store(regionReady, std::memory_order_release);
    return reinterpret_cast<std::uintptr_t>(base);
  }
  while ((state = regionState.load(std::memory_order_acquire)) == regionReserving)
    sched_yield();
  return state == regionReady ? regionBase.load(std::memory_order_relaxed) : 0;
}

void *allocateLarge(std::size_t size) {
  for (;;) {
    if (void *object = std::malloc(size == 0 ? 1 : size))
      return object;
    const std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}

// Both stand unused where a sanitizer owns allocation.
[[maybe_unused]] void *allocate(std::size_t size) {
  if (size > smallObjectLimit)
    return allocateLarge(size);
  const std::size_t sizeClass = size == 0 ? 0 : (size - 1) / granule;
  ThreadPools &own = pools;
  if (FreeObject *object = own.freeList[sizeClass]) {
    own.freeList[sizeClass] = object->next;
    return object;
  }
  const std::size_t bytes = (sizeClass + 1) * granule;
  if (own.limit[sizeClass] - own.next[sizeClass] < bytes) {
    const std::uintptr_t base = region();
    if (base == 0)
      return allocateLarge(size);
    const std::size_t run = nextRun.fetch_add(1, std::memory_order_relaxed);
    if (run >= runCount)
      return allocateLarge(size);
    runClass[run].store(static_cast<std::uint8_t>(sizeClass + 1), std::memory_order_relaxed);
    own.next[sizeClass] = base + run * runBytes;
    own.limit[sizeClass] = own.next[sizeClass] + runBytes;
  }
  const std::uintptr_t object = own.next[sizeClass];
  own.next[sizeClass] += bytes;
  return reinterpret_cast<void *>(object);
}

[[maybe_unused]] void release(void *object) {
  if (!object)
    return;
  const std::uintptr_t base = regionBase.load(std::memory_order_relaxed);
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(object) - base;
  if (base == 0 || offset >= reservedBytes) {
    std::free(object);
    return;
  }
  const std::size_t sizeClass = runClass[offset / runBytes].load(std::memory_order_relaxed) - 1u;
  ThreadPools &own = pools;
  FreeObject *freed = static_cast<FreeObject *>(object);
  freed->next = own.freeList[sizeClass];
  own.freeList[sizeClass] = freed;
}

} // namespace

bool isPoolObject(const void *pointer) {
  const std::uintptr_t base = regionBase.load(std::memory_order_relaxed);
  return base != 0 && reinterpret_cast<std::uintptr_t>(pointer) - base < reservedBytes;
}

// Sanitizers need every allocation to pass through their own allocator;
// clang announces them only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_SANITIZED_ALLOCATION 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_SANITIZED_ALLOCATION 1
#endif

#ifndef VORN_SANITIZED_ALLOCATION

void *operator new(std::size_t size) { return allocate(size); }

void *operator new[](std::size_t size) { return allocate(size); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void operator delete(void *object) noexcept { release(object); }

void operator delete[](void *object) noexcept { release(object); }

void operator delete(void *object, std::size_t) noexcept { release(object); }

void operator delete[](void *object, std::size_t) noexcept { release(object); }

void operator delete(void *object, const std::nothrow_t &) noexcept { release(object); }

void operator delete[](void *object, const std::nothrow_t &) noexcept { release(object); }

#endif
