#ifndef QUORXML_CLASSLIB_POOL_H_
#define QUORXML_CLASSLIB_POOL_H_

#include <atomic>
#include <cstddef>

#include "quorxml/tables.h"

namespace quorxml {

// The memory of one tree: its elements and the nodes of their tables. A tree
// is many small blocks of a few sizes that live and die together, so they
// are cut from chunks in turn, and a block given back (a replaced child, the
// nodes of a table that is assigned anew) waits on the free list of its size
// for the next block of that size. Reading the same text into one element
// over and over therefore reuses the same memory instead of growing.
//
// The first chunks are small and each is twice the one before, up to
// kChunkBytes: a small tree costs little, and a large one is cut from
// chunks that fit the cache and the page size well.
//
// Two threads may build under two different elements of one tree, so every
// allocation and deallocation takes a lock. It is nearly always uncontended.
class Pool {
 public:
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  static constexpr std::size_t kFirstChunkBytes = 2 * 1024;
  static constexpr std::size_t kGrain = 8;
  // Larger blocks than this come from operator new one by one.
  static constexpr std::size_t kLargest = 512;

  // `owner` is the element whose destruction ends the pool.
  explicit Pool(const void* owner) noexcept : owner_(owner) {}
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void* Allocate(std::size_t bytes);
  void Deallocate(void* block, std::size_t bytes) noexcept;

  const void* Owner() const noexcept { return owner_; }

  // The whole pool is about to go: from here on blocks given back are not
  // kept, since the chunks are released at once. Nothing may be allocated
  // afterwards.
  void BeginRelease() noexcept { releasing_ = true; }

  // Bytes taken from operator new and not yet given back: every chunk, and
  // the blocks larger than kLargest.
  std::size_t ReservedBytes() const noexcept;

 private:
  struct Chunk {
    Chunk* next;
    std::size_t bytes;
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  class Guard;

  static constexpr std::size_t kClasses = kLargest / kGrain + 1;
  static constexpr std::size_t ClassOf(std::size_t bytes) noexcept { return (bytes + kGrain - 1) / kGrain; }

  void* Carve(std::size_t bytes);

  mutable std::atomic<bool> busy_{false};
  const void* const owner_;
  bool releasing_ = false;
  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t next_chunk_bytes_ = kFirstChunkBytes;
  std::size_t reserved_ = 0;
  FreeBlock* free_[kClasses] = {};
};

// Which pool the elements made on this thread go into: set for the length
// of an operation that adds elements to a tree (reading, adding a child,
// copying), empty otherwise. An element constructed outside any scope is the
// root of a tree of its own and makes its own pool.
class PoolScope {
 public:
  explicit PoolScope(Pool& pool) noexcept : saved_(current_) { current_ = &pool; }
  ~PoolScope() { current_ = saved_; }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

  static Pool* Current() noexcept { return current_; }

 private:
  Pool* saved_;
  // A plain pointer: a thread-local object with a destructor is what the
  // emulated thread-local storage of some Windows tool chains gets wrong.
  static inline thread_local Pool* current_ = nullptr;
};

}  // namespace quorxml

#endif  // QUORXML_CLASSLIB_POOL_H_
