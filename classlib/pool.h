#ifndef QUORXML_CLASSLIB_POOL_H_
#define QUORXML_CLASSLIB_POOL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// A tree that ends gives up to kKeptChunks of its full-size chunks (1 MiB)
// to a store that the whole process shares, for the next tree, whichever
// thread makes it; the rest go back to the heap at once, and so does a
// chunk the store has no room for. A tree gives back the chunk it cut from
// last and the chunk of its highest address, then the chunks it took from
// the store, the last taken first, or, if it took none, its newest. Those
// are the ones at the top of the heap: in glibc's main heap, which grows
// upwards, the highest; in a thread's arena, whose newer parts may lie
// below the older ones, the newest, and a tree larger than those before it
// has its newest chunks in a part of the arena no kept chunk lies in. The
// next trees take them and give them back in turn, and the chunks that
// held the top for the trees before are kept first, so that those a full
// store turns away are the ones that held it least recently. While the
// store holds them, the heap cannot hand the memory of the tree just ended
// back to the system, and the next tree of that size finds its pages in
// place instead of faulting every one in again. So the memory a process
// holds once its last tree is gone is what its largest tree used, free in
// the heap for any later allocation, plus the store: as with any allocator
// that keeps the top of its heap.
// ReleaseKept empties the store, after which the heap gives back what it
// can.
//
// Ending a whole tree visits nothing but the strings that hold memory of
// their own. Every string in the pool (a table's key or value, the name of an
// element below the root) is either kept in place, in which case ending it is
// nothing, or holds heap memory, in which case the pool has it in its account,
// a mark in the chunk the string lies in, at the string's own address: the
// marks step by a string's alignment, which is finer than the blocks' grain
// on 32-bit builds, where a string may start 4 bytes into a grain (an
// element's name, after three vtable pointers). The tables report every entry they
// make and end (PoolAllocator::construct, destroy), and an element's name
// changes only through the pool (Exchange, Track, Untrack). Once the
// root has handed its tables to Abandon, deleting the pool ends the strings
// on account and releases the chunks, and with them every element and node
// of the tree, whose destructors would have done nothing else.
//
// A tree is written in the order of its tables, which is the order of its
// text, and a walk over it runs fastest when that order goes forward
// through memory: parent, its attributes, the entry of its first child in
// its child table, that child, its attributes, and so on. Blocks are cut in
// the order they are asked for, and an element is made before the entry
// that holds it, which goes in once the element is complete, after its
// whole subtree. So an operation that holds the pool (Hold) sets the entry's
// block aside as it makes the element (SetAsideEntry), just before the
// element's own block, and the entry takes it: entries go in last made,
// first in, as elements are completed inside their parents, so a stack of
// set-aside blocks pairs each entry with its element. A block the operation
// set aside and did not use (an element that never entered a table, on
// failure or when read beside its target) goes to the free list when the
// hold ends. Blocks are set aside for at most 64 open elements:
// below that depth an entry is cut as it goes in, since an entry that waits
// for a deep subtree is written into a block long out of the cache (a count
// pairs those entries with their elements, last made first in again). Only
// where the size of a table's node is known (libstdc++); elsewhere nothing
// is set aside.
//
// Two threads may build under two different elements of one tree, so every
// allocation, deallocation and change of the account takes a lock. It is
// nearly always uncontended, but an atomic exchange per block is a good part
// of what a parse costs: an operation that makes many blocks (reading,
// adding a child, copying) holds the lock once for its whole length instead
// (Hold), and its blocks go without.
class Pool {
 public:
  // Holds the pool's lock on this thread for as long as it lives. Meanwhile
  // every block, and every change of the account, that this thread asks of
  // the pool takes no lock of its own; another thread that asks waits until
  // the hold ends. A hold inside a hold of the same pool changes nothing. A
  // thread holds one pool at a time: a hold of another pool inside a hold
  // holds nothing, and the blocks it asks for take the lock each, so that two
  // threads never wait on each other's pools.
  class Hold {
   public:
    explicit Hold(Pool& pool) noexcept;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Pool* pool_;  // null when an outer hold, of this pool or another, is in force
  };

  static constexpr std::size_t kChunkBytes = 64 * 1024;
  static constexpr std::size_t kFirstChunkBytes = 2 * 1024;
  static constexpr std::size_t kGrain = 8;
  // Larger blocks than this come from operator new one by one.
  static constexpr std::size_t kLargest = 512;
  // The most full-size chunks the process keeps once their trees are gone.
  static constexpr std::size_t kKeptChunks = 16;

  // Gives every kept chunk back to the heap; returns their bytes.
  static std::size_t ReleaseKept() noexcept;

  // `owner` is the element whose destruction ends the pool.
  explicit Pool(const void* owner) noexcept : owner_(owner) {}
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void* Allocate(std::size_t bytes);
  void Deallocate(void* block, std::size_t bytes) noexcept;
  // Sets a block aside for the child table entry of the element about to be
  // made, when this thread holds the pool; the next block of an entry's
  // size that the hold asks for is the last one set aside.
  void SetAsideEntry();

  const void* Owner() const noexcept { return owner_; }

  // Puts `text`, which holds heap memory, on account if it lies in the
  // pool's blocks; a string elsewhere ends with its owner. Putting a string
  // on account twice is putting it once.
  void Track(const std::string& text) noexcept;
  // Takes `text` off the account, before it ends or gives up its memory.
  void Untrack(const std::string& text) noexcept;
  // `held`, a string on the pool's terms, takes the value of `incoming`, and
  // `incoming` the old value of `held`, with the account kept right.
  void Exchange(std::string& held, std::string& incoming);

  // The root's last step: its tables, with everything in them, move onto
  // tables that the pool keeps and never ends; deleting the pool then ends
  // the tree.
  void Abandon(ChildTable& children, AttributeTable& attributes) noexcept;

  // Bytes taken from operator new and not yet given back: every chunk and
  // slab of marks, and the blocks larger than kLargest.
  std::size_t ReservedBytes() const noexcept;

  // For audits of the account: the strings on it, in the order of their
  // addresses, and whether `at` lies in the chunks, where every string that
  // holds heap memory must be on account.
  std::vector<const std::string*> OnAccount() const;
  bool InChunks(const void* at) const noexcept;

 private:
  // A chunk starts with its size and where its marks are: a bit for each
  // kMarkStep bytes of the chunk, set where a string on account starts. The account
  // costs no allocation per string and is read in the order of the strings'
  // addresses. The marks of many chunks share a slab of their own, so that
  // the chunks of a tree follow one another in memory with nothing between
  // them: a walk over the whole tree (writing it) runs 10 to 30 % slower
  // when every chunk carries its marks at its head.
  struct alignas(8) Chunk {
    std::size_t bytes;
    std::uint64_t* marks;
    static constexpr std::size_t MarkWordsOf(std::size_t bytes) noexcept { return bytes / (kMarkStep * 64); }
    std::size_t MarkWords() const noexcept { return MarkWordsOf(bytes); }
  };
  struct alignas(8) Slab {
    Slab* next;
    std::uint64_t* Words() noexcept { return reinterpret_cast<std::uint64_t*>(this + 1); }
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  class Guard;

  // The step of the marks: every address a string can start at has a mark
  // of its own, so a mark says exactly where its string is. The step divides
  // the grain, so every block, and the chunk's head, start on a mark.
  static constexpr std::size_t kMarkStep = alignof(std::string);
  static_assert(kGrain % kMarkStep == 0, "blocks start on a mark");
  static_assert(sizeof(std::string) >= kMarkStep, "no two strings start at one mark");
  static_assert(kFirstChunkBytes % (kMarkStep * 64) == 0 && kChunkBytes % (kMarkStep * 64) == 0,
                "a chunk's marks fill whole words");
#ifdef __STDCPP_DEFAULT_NEW_ALIGNMENT__
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kGrain, "operator new hands chunks out on a grain");
#endif

  static constexpr std::size_t kInlineChunks = 8;
  // Slabs of marks grow like the chunks, up to the marks of 64 large chunks.
  static constexpr std::size_t kFirstSlabWords = 64;
  static constexpr std::size_t kSlabWords = 64 * kChunkBytes / (kMarkStep * 64);

  static constexpr std::size_t kClasses = kLargest / kGrain + 1;
  static constexpr std::size_t ClassOf(std::size_t bytes) noexcept { return (bytes + kGrain - 1) / kGrain; }

  // The hold that ends gives the blocks set aside and not used to the free list.
  void ReturnSetAside() noexcept;

#if defined(__GNUC__) || defined(__clang__)
  [[gnu::noinline]]
#endif
  void* AllocateSlowly(std::size_t bytes);
  void* AllocateLarge(std::size_t bytes);
  void* Take(std::size_t size_class) noexcept;
  void StartChunk();
  // A chunk of `bytes`, from the store where there is one.
  void* NewChunk(std::size_t bytes);
  // Every chunk goes back to the heap or to the store.
  void DeleteChunks() noexcept;
  void StartSlab(std::size_t words);
  void GrowIndex();
  // The chunk that `at` lies in, or null.
  Chunk* ChunkOf(const void* at) const noexcept;
  void Mark(const std::string& text, bool on_account) noexcept;
  // Ends every string on account.
  void EndStrings() noexcept;
  // Calls visit(std::string*) for every string on account, in address order
  // chunk by chunk: the one walk of the marks, for ending and for the audit.
  template <class Visit>
  void VisitOnAccount(Visit&& visit) const;

  void Lock() const noexcept;
  void Unlock() const noexcept;

  // The pool this thread holds, if any. Initial-exec where the format has
  // it: the general model would cost a call per block in a shared library.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
  [[gnu::tls_model("initial-exec")]]
#endif
  static inline thread_local const Pool* held_by_thread_ = nullptr;

  mutable std::atomic<bool> busy_{false};
  const void* const owner_;
  // Where Abandon puts the root's tables: objects that are never ended.
  alignas(ChildTable) unsigned char abandoned_children_[sizeof(ChildTable)];
  alignas(AttributeTable) unsigned char abandoned_attributes_[sizeof(AttributeTable)];
  // Every chunk, in the order of their addresses; a small tree's few fit in
  // the pool itself.
  Chunk** chunks_ = first_chunks_;
  std::size_t chunk_count_ = 0;
  std::size_t chunk_capacity_ = kInlineChunks;
  Chunk* first_chunks_[kInlineChunks] = {};
  Chunk* current_ = nullptr;  // the chunk blocks are cut from
  Slab* slabs_ = nullptr;
  std::uint64_t* free_marks_ = nullptr;  // the rest of the newest slab
  std::size_t free_mark_words_ = 0;
  std::size_t next_slab_words_ = kFirstSlabWords;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t next_chunk_bytes_ = kFirstChunkBytes;
  std::size_t reserved_ = 0;
  // The free lists by size class. No block is of class 0: its list holds
  // the blocks set aside for entries instead, the last set aside first (in
  // the exported library's record of this class, which the tables reach
  // through their pointer, its layout stays as it was).
  FreeBlock* free_[kClasses] = {};
  // The full-size chunks to offer to the store when the tree ends: the
  // from_store_ taken from it or, while there are none, the newest of the
  // fresh_ started, in a ring.
  Chunk* offered_[kKeptChunks] = {};
  std::size_t from_store_ = 0;
  std::size_t fresh_ = 0;
};

// Which pool the elements made on this thread go into: set for the length
// of an operation that adds elements to a tree (reading, adding a child,
// copying), empty otherwise. An element constructed outside any scope is the
// root of a tree of its own and makes its own pool.
class PoolScope {
 public:
  // A null pool: what is made in the scope is a root, whatever scope is
  // around it.
  explicit PoolScope(Pool* pool) noexcept : saved_(current_) { current_ = pool; }
  explicit PoolScope(Pool& pool) noexcept : PoolScope(&pool) {}
  ~PoolScope() { current_ = saved_; }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

  static Pool* Current() noexcept { return current_; }

 private:
  Pool* saved_;
  // A plain pointer: a thread-local object with a destructor is what the
  // emulated thread-local storage of some Windows tool chains gets wrong.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
  [[gnu::tls_model("initial-exec")]]
#endif
  static inline thread_local Pool* current_ = nullptr;
};

}  // namespace quorxml

#endif  // QUORXML_CLASSLIB_POOL_H_
