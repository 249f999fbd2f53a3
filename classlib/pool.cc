#include "classlib/pool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "core/prefetch.h"

namespace quorxml {

void Pool::Lock() const noexcept {
  while (busy_.exchange(true, std::memory_order_acquire)) {
    while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
}

void Pool::Unlock() const noexcept { busy_.store(false, std::memory_order_release); }

// The lock for one step, unless this thread holds the pool already.
namespace {

// The size class of a child table's node, or 0 (no block is of that class,
// and nothing is set aside) where the node's layout is not known.
#if defined(__GLIBCXX__)
constexpr std::size_t kEntryClass =
    (sizeof(std::_Rb_tree_node<ChildTable::value_type>) + Pool::kGrain - 1) / Pool::kGrain;
#else
constexpr std::size_t kEntryClass = 0;
#endif
// Blocks wait for their entries as deep as this many open elements; below,
// an entry is cut when it goes in, as without them.
constexpr std::size_t kMostSetAside = 64;

// A block set aside for an entry, while it waits.
struct SetAsideBlock {
  SetAsideBlock* next;  // set aside before it
  std::size_t depth;    // how many are set aside, this one included
  std::size_t skipped;  // on the top block: elements made below the depth, not yet in a table
};
static_assert(kEntryClass == 0 || sizeof(SetAsideBlock) <= kEntryClass * Pool::kGrain, "an entry's block holds it");

}  // namespace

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
  pool_->ReturnSetAside();
  held_by_thread_ = nullptr;
  pool_->Unlock();
}

namespace {

// The full-size chunks of trees that are gone (see Pool): at most
// kKeptChunks, behind a lock of their own that is taken once per chunk of
// 64 KiB. Constant-initialized and never ended, so that a tree ended by
// another static object's destructor still finds it; what it holds at exit
// stays reachable.
class KeptChunks {
 public:
  static constexpr std::size_t kMost = Pool::kKeptChunks;

  constexpr KeptChunks() noexcept = default;

  // A kept chunk, or null.
  void* Take() noexcept {
    Lock();
    void* chunk = count_ != 0 ? chunks_[--count_] : nullptr;
    Unlock();
    return chunk;
  }

  // Keeps `chunk` if there is room.
  bool Keep(void* chunk) noexcept {
    Lock();
    const bool room = count_ < kMost;
    if (room) chunks_[count_++] = chunk;
    Unlock();
    return room;
  }

  // Takes every kept chunk out into `out`; returns how many.
  std::size_t TakeAll(void* (&out)[kMost]) noexcept {
    Lock();
    const std::size_t count = count_;
    std::copy(chunks_, chunks_ + count, out);
    count_ = 0;
    Unlock();
    return count;
  }

 private:
  void Lock() noexcept {
    while (busy_.exchange(true, std::memory_order_acquire)) {
      while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void Unlock() noexcept { busy_.store(false, std::memory_order_release); }

  std::atomic<bool> busy_{false};
  std::size_t count_ = 0;
  void* chunks_[kMost] = {};
};

KeptChunks kept_chunks;

// When the library is unloaded (or the program ends), the kept chunks go
// back to the heap, which outlives the library in a process that unloads it
// and loads it again. A tree that ends later still finds the store, and its
// chunks are then simply never given back.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { Pool::ReleaseKept(); }
} release_at_unload;

}  // namespace

// A full-size chunk comes from the store where it has one. The chunks to
// offer back are remembered as they come: those from the store, or, while
// the store has given none, the newest in a ring.
void* Pool::NewChunk(std::size_t bytes) {
  if (bytes != kChunkBytes) return ::operator new(bytes);
  if (void* chunk = kept_chunks.Take()) {
    // A store chunk takes the place of whatever was remembered there.
    if (from_store_ < kKeptChunks) offered_[from_store_++] = static_cast<Chunk*>(chunk);
    return chunk;
  }
  auto* chunk = static_cast<Chunk*>(::operator new(bytes));
  if (from_store_ == 0) offered_[fresh_++ % kKeptChunks] = chunk;
  return chunk;
}

// The chunks to offer go to the store last, once this pool is done with
// every other chunk: from then on another thread may take them. The chunk
// cut from last goes first and the chunk of the highest address next: the
// one at the top of a thread's arena, where a tree larger than the trees
// before ends, and the one at the top of glibc's main heap, which grows
// upwards. The store gives back last what it took in first, so the chunks
// taken from it are offered the last taken first: those a tree before
// offered first.
void Pool::DeleteChunks() noexcept {
  std::size_t offered = from_store_ != 0 ? from_store_ : std::min(fresh_, kKeptChunks);
  for (std::size_t i = 0; i < offered; ++i) offered_[i]->bytes = 0;
  // The chunk cut from last and the chunk of the highest address, each if
  // it is full-size and not to be offered already (a mark of 0 bytes).
  Chunk* first[] = {current_, chunk_count_ != 0 ? chunks_[chunk_count_ - 1] : nullptr};
  for (Chunk*& chunk : first) {
    if (chunk != nullptr && chunk->bytes == kChunkBytes) {
      chunk->bytes = 0;
    } else {
      chunk = nullptr;
    }
  }
  for (std::size_t i = 0; i < chunk_count_; ++i) {
    if (chunks_[i]->bytes != 0) ::operator delete(chunks_[i]);
  }
  for (Chunk* chunk : first) {
    if (chunk != nullptr && !kept_chunks.Keep(chunk)) ::operator delete(chunk);
  }
  for (std::size_t i = offered; i-- != 0;) {
    if (!kept_chunks.Keep(offered_[i])) ::operator delete(offered_[i]);
  }
}

std::size_t Pool::ReleaseKept() noexcept {
  void* chunks[KeptChunks::kMost];
  const std::size_t count = kept_chunks.TakeAll(chunks);
  for (std::size_t i = 0; i < count; ++i) ::operator delete(chunks[i]);
  return count * kChunkBytes;
}

Pool::~Pool() {
  EndStrings();
  DeleteChunks();
  if (chunks_ != first_chunks_) delete[] chunks_;
  while (slabs_ != nullptr) {
    Slab* next = slabs_->next;
    ::operator delete(slabs_);
    slabs_ = next;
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
    const std::size_t size_class = ClassOf(bytes);
    // Blocks are set aside only under a hold, which gives them all back as
    // it ends: another thread never finds one here.
    if (size_class == kEntryClass && free_[0] != nullptr) {
      auto* top = reinterpret_cast<SetAsideBlock*>(free_[0]);
      if (top->skipped != 0) {
        --top->skipped;
      } else {
        free_[0] = reinterpret_cast<FreeBlock*>(top->next);
        return top;
      }
    }
    if (void* block = Take(size_class)) return block;
  }
  return AllocateSlowly(bytes);
}

void Pool::SetAsideEntry() {
  if (kEntryClass == 0 || held_by_thread_ != this) return;
  auto* const top = reinterpret_cast<SetAsideBlock*>(free_[0]);
  if (top != nullptr && top->depth == kMostSetAside) {
    ++top->skipped;
    return;
  }
  void* block = Take(kEntryClass);
  if (block == nullptr) {
    StartChunk();
    block = Take(kEntryClass);
  }
  auto* aside = ::new (block) SetAsideBlock{top, top == nullptr ? 1 : top->depth + 1, 0};
  free_[0] = reinterpret_cast<FreeBlock*>(aside);
}

void Pool::ReturnSetAside() noexcept {
  auto* block = reinterpret_cast<SetAsideBlock*>(free_[0]);
  free_[0] = nullptr;
  while (block != nullptr) {
    SetAsideBlock* const below = block->next;
    auto* freed = reinterpret_cast<FreeBlock*>(block);
    freed->next = free_[kEntryClass];
    free_[kEntryClass] = freed;
    block = below;
  }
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

// A new chunk to cut blocks from, its marks clear. What is left of the old
// chunk stays unused: less than one block of the largest size.
void Pool::StartChunk() {
  if (chunk_count_ == chunk_capacity_) GrowIndex();
  const std::size_t chunk_bytes = next_chunk_bytes_;
  const std::size_t words = Chunk::MarkWordsOf(chunk_bytes);
  if (free_mark_words_ < words) StartSlab(words);
  auto* chunk = static_cast<Chunk*>(NewChunk(chunk_bytes));
  chunk->bytes = chunk_bytes;
  chunk->marks = free_marks_;
  free_marks_ += words;
  free_mark_words_ -= words;
  std::fill(chunk->marks, chunk->marks + words, std::uint64_t{0});
  // The heap nearly always hands out ascending addresses: the new chunk is
  // then the last in the index, and nothing moves.
  Chunk** end = chunks_ + chunk_count_;
  Chunk** at = std::upper_bound(chunks_, end, chunk, std::less<const Chunk*>());
  std::move_backward(at, end, end + 1);
  *at = chunk;
  ++chunk_count_;
  current_ = chunk;
  reserved_ += chunk_bytes;
  if (next_chunk_bytes_ < kChunkBytes) next_chunk_bytes_ *= 2;
  static_assert(sizeof(Chunk) % kGrain == 0, "blocks start on a grain");
  cursor_ = reinterpret_cast<char*>(chunk + 1);
  limit_ = reinterpret_cast<char*>(chunk) + chunk_bytes;
}

// A new slab with room for at least `words` marks. What is left of the old
// one stays unused: less than the marks of one chunk.
void Pool::StartSlab(std::size_t words) {
  const std::size_t slab_words = std::max(words, next_slab_words_);
  const std::size_t bytes = sizeof(Slab) + slab_words * sizeof(std::uint64_t);
  auto* slab = static_cast<Slab*>(::operator new(bytes));
  slab->next = slabs_;
  slabs_ = slab;
  free_marks_ = slab->Words();
  free_mark_words_ = slab_words;
  reserved_ += bytes;
  if (next_slab_words_ < kSlabWords) next_slab_words_ *= 2;
}

void Pool::GrowIndex() {
  const std::size_t capacity = 2 * chunk_capacity_;
  Chunk** chunks = new Chunk*[capacity];
  std::copy(chunks_, chunks_ + chunk_count_, chunks);
  if (chunks_ != first_chunks_) delete[] chunks_;
  chunks_ = chunks;
  chunk_capacity_ = capacity;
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

Pool::Chunk* Pool::ChunkOf(const void* at) const noexcept {
  const std::less<const void*> before;
  const auto holds = [&](const Chunk* chunk) {
    return !before(at, chunk) && before(at, reinterpret_cast<const char*>(chunk) + chunk->bytes);
  };
  // A string is nearly always put on account as its block is made.
  if (current_ != nullptr && holds(current_)) return current_;
  Chunk** end = chunks_ + chunk_count_;
  Chunk** after = std::upper_bound(chunks_, end, at, [&](const void* address, const Chunk* chunk) {
    return before(address, chunk);
  });
  if (after == chunks_ || !holds(after[-1])) return nullptr;
  return after[-1];
}

void Pool::Mark(const std::string& text, bool on_account) noexcept {
  // Only what lies in the chunks is ended with them. A string elsewhere (the
  // name of an element that an assignment makes on the stack for a moment)
  // ends with its owner, and needs no account.
  Chunk* chunk = ChunkOf(&text);
  if (chunk == nullptr) return;
  const auto step = static_cast<std::size_t>(reinterpret_cast<const char*>(&text) - reinterpret_cast<const char*>(chunk)) / kMarkStep;
  std::uint64_t& word = chunk->marks[step / 64];
  const std::uint64_t bit = std::uint64_t{1} << (step % 64);
  word = on_account ? (word | bit) : (word & ~bit);
}

void Pool::Track(const std::string& text) noexcept {
  Guard guard(*this);
  Mark(text, true);
}

void Pool::Untrack(const std::string& text) noexcept {
  Guard guard(*this);
  Mark(text, false);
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

namespace {

int LowestBit(std::uint64_t bits) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(bits);
#else
  int n = 0;
  while ((bits & 1) == 0) {
    bits >>= 1;
    ++n;
  }
  return n;
#endif
}

}  // namespace

template <class Visit>
void Pool::VisitOnAccount(Visit&& visit) const {
  for (std::size_t c = 0; c < chunk_count_; ++c) {
    Chunk* chunk = chunks_[c];
    for (std::size_t w = 0; w < chunk->MarkWords(); ++w) {
      for (std::uint64_t bits = chunk->marks[w]; bits != 0; bits &= bits - 1) {
        const std::size_t step = w * 64 + static_cast<std::size_t>(LowestBit(bits));
        visit(reinterpret_cast<std::string*>(reinterpret_cast<char*>(chunk) + step * kMarkStep));
      }
    }
  }
}

// The strings go in the order of their addresses, chunk by chunk: they were
// made in about that order, and so were the heap blocks they hold, so both
// are met in passes that the caches can follow. Ending a string reads it,
// then the heap's header of its block: each is asked for ahead, the string
// far ahead and its block nearer, once the string is there to say where the
// block is.
void Pool::EndStrings() noexcept {
  [[maybe_unused]] constexpr std::size_t kStringAhead = 16, kBlockAhead = 8;
  std::string* ahead[kStringAhead];  // the strings found and not yet ended, oldest first, in a ring
  std::size_t found = 0;
  const auto end = [](std::string* text) {
    using std::string;
    text->~string();
  };
  VisitOnAccount([&](std::string* text) {
    std::string*& slot = ahead[found % kStringAhead];
    if (found >= kStringAhead) end(slot);
    slot = text;
    // Pays in free/state/quorxml: 7.4 against 9.5 ms, medians of eight paired runs.
    core::Prefetch(text);
#if defined(__GLIBC__)
    // glibc keeps the header just before the block; an address only, never
    // read. Pays in free/state/quorxml (destroying a restored tree: 7.6
    // against 8.6 ms, medians of six paired runs); other heaps keep their
    // headers elsewhere, and no benchmark measures them.
    if (found >= kBlockAhead) {
      const auto block = reinterpret_cast<std::uintptr_t>(ahead[(found - kBlockAhead) % kStringAhead]->data());
      core::PrefetchToWrite(reinterpret_cast<const void*>(block - 16));
    }
#endif
    ++found;
  });
  for (std::size_t i = found < kStringAhead ? 0 : found - kStringAhead; i < found; ++i) end(ahead[i % kStringAhead]);
  for (std::size_t c = 0; c < chunk_count_; ++c) {
    std::fill_n(chunks_[c]->marks, chunks_[c]->MarkWords(), std::uint64_t{0});
  }
}

std::size_t Pool::ReservedBytes() const noexcept {
  Guard guard(*this);
  return reserved_;
}

std::vector<const std::string*> Pool::OnAccount() const {
  Guard guard(*this);
  std::vector<const std::string*> strings;
  VisitOnAccount([&](const std::string* text) { strings.push_back(text); });
  return strings;
}

bool Pool::InChunks(const void* at) const noexcept {
  Guard guard(*this);
  return ChunkOf(at) != nullptr;
}

namespace detail {

void* PoolAllocate(Pool& pool, std::size_t bytes) { return pool.Allocate(bytes); }
void PoolDeallocate(Pool& pool, void* block, std::size_t bytes) noexcept { pool.Deallocate(block, bytes); }
void PoolTrack(Pool& pool, const std::string& text) { pool.Track(text); }
void PoolUntrack(Pool& pool, const std::string& text) noexcept { pool.Untrack(text); }

}  // namespace detail

}  // namespace quorxml
