/*
 * Adds up what malloc hands out through the replaced global new and delete, and keeps the highest
 * total. A caller resets, runs its work, then reads the difference. The counters are atomic
 * because any thread may allocate.
 */
#include "HeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace plyrbench {
namespace {
// The counters live as long as the program: the allocator hooks below have no other place.
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> atReset{0};

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // The usable size can be larger than the request; release subtracts the same measure, so a freed
  // block leaves the total as it was.
  const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  inUse.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void resetHeapPeak() {
  atReset = inUse.load();
  peak = atReset.load();
}

std::size_t heapPeakAboveReset() { return peak.load() - atReset.load(); }

}  // namespace plyrbench

void* operator new(std::size_t size) { return plyrbench::allocate(size); }
void* operator new[](std::size_t size) { return plyrbench::allocate(size); }
void operator delete(void* p) noexcept { plyrbench::release(p); }
void operator delete[](void* p) noexcept { plyrbench::release(p); }
void operator delete(void* p, std::size_t) noexcept { plyrbench::release(p); }
void operator delete[](void* p, std::size_t) noexcept { plyrbench::release(p); }
