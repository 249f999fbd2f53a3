/*
 * Every form of operator new below ends in Allocate and every form of operator delete in Free, so
 * one counter and one flag cover them all. A FailingAllocations object only flips the flag; blocks
 * can still be freed while it is set.
 */
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_live{0};
std::atomic<bool> g_failing{false};

void* Allocate(std::size_t size) {
  if (g_failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // malloc(0) may return null, which the next line would take for exhausted memory, so a zero-size
  // request gets one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Free(void* block) noexcept {
  // Deleting null is legal and was never counted, so it must not lower the count.
  if (block == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

namespace quorxml_test {

long LiveBlocks() { return g_live.load(); }
FailingAllocations::FailingAllocations() { g_failing = true; }
FailingAllocations::~FailingAllocations() { g_failing = false; }

}  // namespace quorxml_test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
