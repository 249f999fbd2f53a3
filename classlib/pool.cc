#include "classlib/pool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace quorxml {

void Pool::Lock() const noexcept {
  while (busy_.exchange(true, std::memory_order_acquire)) {
    while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
}

void Pool::Unlock() const noexcept { busy_.store(false, std::memory_order_release); }

// The lock for one step, unless this thread holds the pool already.
class Pool::Guard {
 public:
  explicit Guard(const Pool& pool) noexcept : pool_(held_by_thread_ == &pool ? nullptr : &pool) {
    if (pool_ != nullptr) pool_->Lock();
  }
  ~Guard() {
    if (pool_ != nullptr) pool_->Unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  const Pool* pool_;
};

Pool::Hold::Hold(Pool& pool) noexcept : pool_(held_by_thread_ == nullptr ? &pool : nullptr) {
  if (pool_ == nullptr) return;
  pool.Lock();
  held_by_thread_ = &pool;
}

Pool::Hold::~Hold() {
  if (pool_ == nullptr) return;
  held_by_thread_ = nullptr;
  pool_->Unlock();
}

Pool::~Pool() {
  on_heap_.EndAll();
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    ::operator delete(chunks_);
    chunks_ = next;
  }
}

// A block of `size_class` from its free list or from the current chunk, or
// null when the chunk is used up. The caller holds the lock.
inline void* Pool::Take(std::size_t size_class) noexcept {
  if (FreeBlock* block = free_[size_class]) {
    free_[size_class] = block->next;
    return block;
  }
  const std::size_t block_bytes = size_class * kGrain;
  if (static_cast<std::size_t>(limit_ - cursor_) < block_bytes) return nullptr;
  void* block = cursor_;
  cursor_ += block_bytes;
  return block;
}

// The common case, a block that Take finds for a thread that holds the
// pool, has no call and no lock in it; everything else goes the long way.
void* Pool::Allocate(std::size_t bytes) {
  if (bytes - 1 < kLargest && held_by_thread_ == this) {  // 0 wraps and goes the long way
    if (void* block = Take(ClassOf(bytes))) return block;
  }
  return AllocateSlowly(bytes);
}

void* Pool::AllocateSlowly(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest) return AllocateLarge(bytes);
  const std::size_t size_class = ClassOf(bytes);
  Guard guard(*this);
  if (void* block = Take(size_class)) return block;
  StartChunk();
  return Take(size_class);
}

void* Pool::AllocateLarge(std::size_t bytes) {
  void* block = ::operator new(bytes);
  Guard guard(*this);
  reserved_ += bytes;
  return block;
}

// A new chunk to cut blocks from. What is left of the old chunk stays
// unused: less than one block of the largest size.
void Pool::StartChunk() {
  const std::size_t chunk_bytes = next_chunk_bytes_;
  auto* chunk = static_cast<Chunk*>(::operator new(chunk_bytes));
  chunk->next = chunks_;
  chunk->bytes = chunk_bytes;
  chunks_ = chunk;
  reserved_ += chunk_bytes;
  if (next_chunk_bytes_ < kChunkBytes) next_chunk_bytes_ *= 2;
  constexpr std::size_t header = (sizeof(Chunk) + kGrain - 1) / kGrain * kGrain;
  cursor_ = reinterpret_cast<char*>(chunk) + header;
  limit_ = reinterpret_cast<char*>(chunk) + chunk_bytes;
}

void Pool::Deallocate(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest) {
    {
      Guard guard(*this);
      reserved_ -= bytes;
    }
    ::operator delete(block);
    return;
  }
  const std::size_t size_class = ClassOf(bytes);
  Guard guard(*this);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_[size_class];
  free_[size_class] = freed;
}

void Pool::Track(const std::string& text) {
  Guard guard(*this);
  on_heap_.Insert(&text);
}

void Pool::Untrack(const std::string& text) noexcept {
  Guard guard(*this);
  on_heap_.Erase(&text);
}

// std::string's swap hands the characters over with the storage they are in,
// so afterwards `held` is on the heap exactly when `incoming` was.
void Pool::Exchange(std::string& held, std::string& incoming) {
  const bool was = detail::OnHeap(held);
  const bool will = detail::OnHeap(incoming);
  if (will && !was) Track(held);
  held.swap(incoming);
  if (was && !will) Untrack(held);
}

void Pool::Abandon(ChildTable& children, AttributeTable& attributes) noexcept {
  (new (abandoned_children_) ChildTable(children.get_allocator()))->swap(children);
  (new (abandoned_attributes_) AttributeTable(attributes.get_allocator()))->swap(attributes);
}

// The strings go in the order of their addresses: they were made in about
// that order, and so were the blocks they hold, so both are met in passes
// that the caches can follow, not at random as the hash would give them.
void Pool::AddressSet::EndAll() noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (slots_[i] != nullptr && slots_[i] != Tomb()) slots_[n++] = slots_[i];
  }
  std::sort(slots_, slots_ + n, std::less<const void*>());
  // Ending a string reads it, then the heap's header of its block: each is
  // asked for ahead, the string far ahead and its block nearer, once the
  // string is there to say where the block is.
  constexpr std::size_t kStringAhead = 16, kBlockAhead = 8;
  for (std::size_t i = 0; i < n; ++i) {
    using std::string;
#if defined(__GNUC__) || defined(__clang__)
    if (i + kStringAhead < n) __builtin_prefetch(slots_[i + kStringAhead]);
    if (i + kBlockAhead < n) {
      // glibc keeps the header just before the block; an address only, never read.
      const auto block = reinterpret_cast<std::uintptr_t>(static_cast<const string*>(slots_[i + kBlockAhead])->data());
      __builtin_prefetch(reinterpret_cast<const void*>(block - 16), 1);
    }
#endif
    static_cast<string*>(const_cast<void*>(slots_[i]))->~string();
  }
  delete[] slots_;
  slots_ = nullptr;
  capacity_ = live_ = used_ = 0;
}

// An address that no string has (strings are aligned), the same in every
// module that carries this code: the tool changes tables of a tree that the
// library made.
const void* Pool::AddressSet::Tomb() noexcept { return reinterpret_cast<const void*>(std::uintptr_t{1}); }

std::size_t Pool::AddressSet::Home(const void* address) const noexcept {
  const auto bits = static_cast<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(address) >> 3);
  return static_cast<std::size_t>(bits * static_cast<std::uintptr_t>(2654435761u)) & (capacity_ - 1);
}

void Pool::AddressSet::Insert(const void* address) {
  if ((used_ + 1) * 2 > capacity_) Grow();
  std::size_t i = Home(address);
  while (slots_[i] != nullptr) i = (i + 1) & (capacity_ - 1);
  slots_[i] = address;
  ++live_;
  ++used_;
}

void Pool::AddressSet::Erase(const void* address) noexcept {
  if (capacity_ == 0) return;
  std::size_t i = Home(address);
  while (slots_[i] != nullptr) {
    if (slots_[i] == address) {
      slots_[i] = Tomb();
      --live_;
      return;
    }
    i = (i + 1) & (capacity_ - 1);
  }
}

// A new table with room for four times the live entries, without tombs.
void Pool::AddressSet::Grow() {
  std::size_t capacity = 64;
  while (capacity < 4 * (live_ + 1)) capacity *= 2;
  const void** slots = new const void*[capacity]();
  const void** old = slots_;
  const std::size_t old_capacity = capacity_;
  slots_ = slots;
  capacity_ = capacity;
  live_ = used_ = 0;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i] != nullptr && old[i] != Tomb()) {
      std::size_t j = Home(old[i]);
      while (slots_[j] != nullptr) j = (j + 1) & (capacity_ - 1);
      slots_[j] = old[i];
      ++live_;
      ++used_;
    }
  }
  delete[] old;
}

std::size_t Pool::ReservedBytes() const noexcept {
  Guard guard(*this);
  return reserved_;
}

namespace detail {

void* PoolAllocate(Pool& pool, std::size_t bytes) { return pool.Allocate(bytes); }
void PoolDeallocate(Pool& pool, void* block, std::size_t bytes) noexcept { pool.Deallocate(block, bytes); }
void PoolTrack(Pool& pool, const std::string& text) { pool.Track(text); }
void PoolUntrack(Pool& pool, const std::string& text) noexcept { pool.Untrack(text); }

}  // namespace detail

}  // namespace quorxml
