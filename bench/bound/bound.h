#ifndef QUORXML_BENCH_BOUND_BOUND_H_
#define QUORXML_BENCH_BOUND_BOUND_H_

// The lower bound of QuorXML's data model, as a library of its own: what any
// implementation of the element must at least pay, measured beside QuorXML.
//
// The model is fixed by the exported layout: each element holds a
// std::string name and two std::map tables keyed by std::string under
// std::less, the attributes mapping to std::string values and the children
// to element pointers. The bound keeps exactly that and drops everything
// else QuorXML carries: no virtual roles, no pool shared between threads and
// no lock, no account of the strings that hold heap memory (the tree's
// elements are ended one by one instead), no naming rules while building.
// Its memory is a bump allocator that never gives a block back before the
// tree goes. It reads and writes with the element core's own reader and
// writer (the cheapest correct scan of the text form, the end of each table
// hinted), so that the two differ in the model's costs only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace bench::bound {

// Blocks cut in turn from chunks; nothing is given back until the whole
// arena goes, and then its chunks wait for the next arena on the thread,
// without a bound. Elements come from chunks of their own, so that the tree
// can end them without a walk of its shape.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes) NewChunk(bytes, cursor_, limit_, chunks_);
    void* block = cursor_;
    cursor_ += bytes;
    return block;
  }
  template <class T>
  T* AllocateElement() {
    if (static_cast<std::size_t>(element_limit_ - element_cursor_) < sizeof(T)) {
      NewChunk(sizeof(T), element_cursor_, element_limit_, element_chunks_);
    }
    void* block = element_cursor_;
    element_cursor_ += sizeof(T);
    return static_cast<T*>(block);
  }
  // Calls `end` on every element made, in the order they were made.
  template <class T, class End>
  void ForEachElement(End end) {
    for (Chunk* chunk = element_chunks_; chunk != nullptr; chunk = chunk->next) {
      char* first = reinterpret_cast<char*>(chunk + 1);
      char* last = chunk == element_chunks_ ? element_cursor_ : first + (chunk->used / sizeof(T)) * sizeof(T);
      for (char* at = first; at + sizeof(T) <= last; at += sizeof(T)) end(reinterpret_cast<T*>(at));
    }
  }

 private:
  struct alignas(8) Chunk {
    Chunk* next;
    std::size_t used;
    std::size_t size;
  };
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  void NewChunk(std::size_t bytes, char*& cursor, char*& limit, Chunk*& chunks);
  static void Free(Chunk* chunks) noexcept;

  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  Chunk* element_chunks_ = nullptr;
  char* element_cursor_ = nullptr;
  char* element_limit_ = nullptr;
};

template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  ArenaAllocator(Arena* arena) noexcept : arena_(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}
  T* allocate(std::size_t n) { return static_cast<T*>(arena_->Allocate(n * sizeof(T))); }
  void deallocate(T*, std::size_t) noexcept {}
  Arena* arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }
  template <class U>
  bool operator!=(const ArenaAllocator<U>& other) const noexcept {
    return arena_ != other.arena();
  }

 private:
  Arena* arena_;
};

struct Element;
template <class Value>
using Table = std::map<std::string, Value, std::less<std::string>, ArenaAllocator<std::pair<const std::string, Value>>>;

struct Element {
  explicit Element(Arena* arena) : children(arena), attributes(arena) {}
  std::string name;
  Table<Element*> children;
  Table<std::string> attributes;
};

// A whole tree: the arena and the root in it.
class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Element& Root() { return *root_; }
  Element* NewElement();

 private:
  Arena arena_;
  Element* root_;
};

// The tree of the text at position 0, or null when the text is not one
// element of the text form. The text is taken by value, as RestoreElement
// takes it, so the bound pays the copy QuorXML pays.
std::unique_ptr<Tree> Read(std::string text);
void Write(Tree& tree, std::string& out);

// Gives this thread's spare chunks back to the heap.
void ReleaseSpareChunks() noexcept;

}  // namespace bench::bound

#endif  // QUORXML_BENCH_BOUND_BOUND_H_
