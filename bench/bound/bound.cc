/*
 * Parses text into a tree of arena-held elements and writes such a tree back, by lending the
 * element core a binding of static functions. Read points the binding's thread-local tree at a
 * fresh Tree before the core runs, because a static NewElement has no other way to the arena. A
 * failure inside the core becomes a Failed exception, which Read turns into null. When a tree
 * ends, its element destructors run first, then its arena hands standard-size chunks to a
 * per-thread spare list that later arenas draw from.
 */
#include "bound/bound.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/reader.h"
#include "core/writer.h"

namespace bench::bound {

namespace {

// The chunks of every arena that is gone, for the next: a bound pays for no
// page twice, whatever the heap would give back to the system.
thread_local std::vector<void*> spare_chunks;

}  // namespace

void ReleaseSpareChunks() noexcept {
  for (void* chunk : spare_chunks) ::operator delete(chunk);
  spare_chunks.clear();
}

Arena::~Arena() {
  Free(chunks_);
  Free(element_chunks_);
}

// A request that does not fit beside the header gets a chunk of its own size. With a 24-byte
// header, 65,512 bytes still fit a standard chunk of 65,536, while 65,520 take one of 65,544. The
// tail of the previous chunk stays unused.
void Arena::NewChunk(std::size_t bytes, char*& cursor, char*& limit, Chunk*& chunks) {
  const std::size_t size = bytes + sizeof(Chunk) > kChunkBytes ? bytes + sizeof(Chunk) : kChunkBytes;
  Chunk* chunk;
  if (size == kChunkBytes && !spare_chunks.empty()) {
    chunk = static_cast<Chunk*>(spare_chunks.back());
    spare_chunks.pop_back();
  } else {
    chunk = static_cast<Chunk*>(::operator new(size));
  }
  chunk->size = size;
  // The old chunk's fill must be saved before the cursor moves on, since ForEachElement uses it to
  // find where that chunk's elements stop.
  if (chunks != nullptr) chunks->used = static_cast<std::size_t>(cursor - reinterpret_cast<char*>(chunks + 1));
  chunk->next = chunks;
  chunk->used = 0;
  chunks = chunk;
  cursor = reinterpret_cast<char*>(chunk + 1);
  limit = reinterpret_cast<char*>(chunk) + size;
}

void Arena::Free(Chunk* chunks) noexcept {
  while (chunks != nullptr) {
    Chunk* next = chunks->next;
    bool kept = false;
    if (chunks->size == kChunkBytes) {
      // push_back may need memory and throw, which must not leave a noexcept function; the chunk
      // is then deleted instead.
      try {
        spare_chunks.push_back(chunks);
        kept = true;
      } catch (...) {
      }
    }
    if (!kept) ::operator delete(chunks);
    chunks = next;
  }
}

Tree::Tree() : root_(NewElement()) {}

Tree::~Tree() {
  // This body runs before arena_ is destroyed, so the elements are still there to end. Their
  // strings may own heap memory that freeing the chunks would not return.
  arena_.ForEachElement<Element>([](Element* element) { element->~Element(); });
}

Element* Tree::NewElement() { return new (arena_.AllocateElement<Element>()) Element(&arena_); }

namespace {

struct Failed {};

// The element core's binding for the bound's elements (core/binding.h).
struct Access {
  using Node = Element;
  using Entry = Element*;
  using Owned = Element*;  // the arena owns every element

  static thread_local Tree* tree;

  static Table<std::string>& Attributes(Node& node) { return node.attributes; }
  static const Table<std::string>& Attributes(const Node& node) { return node.attributes; }
  static Table<Element*>& Children(Node& node) { return node.children; }
  static const Table<Element*>& Children(const Node& node) { return node.children; }
  static Node& Deref(Element* entry) { return *entry; }
  static Node& Get(Element* owned) { return *owned; }
  static const std::string& NameOf(const Node& node) { return node.name; }
  static bool HeldByParent(const Node&) { return false; }
  static void SetName(Node& node, std::string_view name) { node.name.assign(name); }
  static const std::string& KeyOf(Node& node) { return node.name; }
  static Owned NewElement() { return tree->NewElement(); }
  static Entry Adopt(Owned owned) noexcept { return owned; }
  static void Replace(Entry& slot, Entry fresh) noexcept { slot = fresh; }

  [[noreturn]] static void Raise(const quorxml::core::Failure&) { throw Failed{}; }
  [[noreturn]] static void Raise(const quorxml::core::Failure&, const std::string&) { throw Failed{}; }
  [[noreturn]] static void Raise(const quorxml::core::Failure&, std::size_t) { throw Failed{}; }
};

thread_local Tree* Access::tree = nullptr;

}  // namespace

std::unique_ptr<Tree> Read(std::string text) {
  auto tree = std::make_unique<Tree>();
  Access::tree = tree.get();
  std::size_t position = 0;
  try {
    quorxml::core::Read<Access>(tree->Root(), text, position);
  } catch (const Failed&) {
    // Unwinding through this return destroys the partly built tree along with its arena.
    return nullptr;
  }
  return tree;
}

void Write(Tree& tree, std::string& out) { quorxml::core::Write<Access>(tree.Root(), out); }

}  // namespace bench::bound
