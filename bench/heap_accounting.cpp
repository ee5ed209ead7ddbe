/*
 * Replaces the global operator new and delete so that each block carries its requested size in
 * front, and two atomic totals follow the bytes held now and their highest value. The new forms
 * here end in Take, which raises both totals; the delete forms end in Give, which steps back to
 * the header and lowers only the first.
 */
#include "bench/heap_accounting.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

// Each block carries its size in front of it, so that delete can count it
// back whichever form of delete is used.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// The caller gets the address after the header. With a 16-byte header, a request for 100 mallocs
// 116 bytes and counts 100.
void* Take(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Give(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  g_inUse.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

void* TakeOrThrow(std::size_t size) {
  void* p = Take(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

std::size_t HeapInUse() { return g_inUse.load(std::memory_order_relaxed); }
std::size_t HeapPeak() { return g_peak.load(std::memory_order_relaxed); }
// The new peak starts at what is held now, not at zero.
void ResetHeapPeak() { g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace bench

void* operator new(std::size_t size) { return bench::TakeOrThrow(size); }
void* operator new[](std::size_t size) { return bench::TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return bench::Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return bench::Take(size); }
void operator delete(void* p) noexcept { bench::Give(p); }
void operator delete[](void* p) noexcept { bench::Give(p); }
void operator delete(void* p, std::size_t) noexcept { bench::Give(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Give(p); }
