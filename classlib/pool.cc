#include "classlib/pool.h"

#include <new>
#include <thread>

namespace quorxml {

class Pool::Guard {
 public:
  explicit Guard(const Pool& pool) noexcept : busy_(pool.busy_) {
    while (busy_.exchange(true, std::memory_order_acquire)) {
      while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  ~Guard() { busy_.store(false, std::memory_order_release); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::atomic<bool>& busy_;
};

Pool::~Pool() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    ::operator delete(chunks_);
    chunks_ = next;
  }
}

void* Pool::Allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest) {
    void* block = ::operator new(bytes);
    Guard guard(*this);
    reserved_ += bytes;
    return block;
  }
  const std::size_t size_class = ClassOf(bytes);
  Guard guard(*this);
  if (FreeBlock* block = free_[size_class]) {
    free_[size_class] = block->next;
    return block;
  }
  return Carve(size_class * kGrain);
}

// Cuts `bytes` from the current chunk, starting a new one when it is used up.
// What is left of the old chunk stays unused: less than one block of the
// largest size.
void* Pool::Carve(std::size_t bytes) {
  if (static_cast<std::size_t>(limit_ - cursor_) < bytes) {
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
  void* block = cursor_;
  cursor_ += bytes;
  return block;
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
  if (releasing_) return;
  const std::size_t size_class = ClassOf(bytes);
  Guard guard(*this);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_[size_class];
  free_[size_class] = freed;
}

std::size_t Pool::ReservedBytes() const noexcept {
  Guard guard(*this);
  return reserved_;
}

namespace detail {

void* PoolAllocate(Pool& pool, std::size_t bytes) { return pool.Allocate(bytes); }
void PoolDeallocate(Pool& pool, void* block, std::size_t bytes) noexcept { pool.Deallocate(block, bytes); }

}  // namespace detail

}  // namespace quorxml
