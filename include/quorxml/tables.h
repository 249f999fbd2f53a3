#ifndef QUORXML_TABLES_H_
#define QUORXML_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <new>
#include <type_traits>
#include <utility>

// The two tables of an element: ordered maps keyed by std::string under the
// standard less-than, whose nodes come from the pool of the element's tree.
// Only the library allocates through them; clients never touch the tables.

class JQuorElement;

namespace quorxml {

class Pool;

namespace detail {

void* PoolAllocate(Pool& pool, std::size_t bytes);
void PoolDeallocate(Pool& pool, void* block, std::size_t bytes) noexcept;
// The pool keeps account of the strings in it that hold memory of their own
// (see Pool), so that a whole tree can go without visiting the rest.
void PoolTrack(Pool& pool, const std::string& text);
void PoolUntrack(Pool& pool, const std::string& text) noexcept;

// Whether `text` keeps its characters outside itself, on the heap: whether
// they start anywhere but within the string's own bytes. One subtraction of
// the addresses as numbers, which wraps below the string, and one
// comparison; every table entry the reader makes asks it twice.
inline bool OnHeap(const std::string& text) noexcept {
  const auto data = reinterpret_cast<std::uintptr_t>(text.data());
  const auto self = reinterpret_cast<std::uintptr_t>(&text);
  return data - self >= sizeof(text);
}

// The strings in one table entry: its key, and its value if that is one.
template <class Value>
struct EntryStrings {
  static void Track(Pool&, const Value&) {}
  static void Untrack(Pool&, const Value&) noexcept {}
};

template <class Mapped>
struct EntryStrings<std::pair<const std::string, Mapped>> {
  static constexpr bool kValueIsText = std::is_same<Mapped, std::string>::value;

  static void Track(Pool& pool, const std::pair<const std::string, Mapped>& entry) {
    if (OnHeap(entry.first)) PoolTrack(pool, entry.first);
    if constexpr (kValueIsText) {
      if (OnHeap(entry.second)) {
        try {
          PoolTrack(pool, entry.second);
        } catch (...) {
          if (OnHeap(entry.first)) PoolUntrack(pool, entry.first);
          throw;
        }
      }
    }
  }
  static void Untrack(Pool& pool, const std::pair<const std::string, Mapped>& entry) noexcept {
    if (OnHeap(entry.first)) PoolUntrack(pool, entry.first);
    if constexpr (kValueIsText) {
      if (OnHeap(entry.second)) PoolUntrack(pool, entry.second);
    }
  }
};

}  // namespace detail

// A stateful allocator: every copy refers to the same pool. Two tables may
// swap their contents only when they share one pool, so the allocator never
// travels with a swap or an assignment, and a copy of a table is always
// built with the allocator of the table that receives it.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::false_type;
  using propagate_on_container_swap = std::false_type;
  using is_always_equal = std::false_type;

  PoolAllocator(Pool* pool) noexcept : pool_(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(detail::PoolAllocate(*pool_, n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { detail::PoolDeallocate(*pool_, block, n * sizeof(T)); }

  // Every entry of a table is made and ended here, so the pool sees each
  // string of the table come and go.
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    U* made = ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    try {
      detail::EntryStrings<U>::Track(*pool_, *made);
    } catch (...) {
      made->~U();
      throw;
    }
  }
  template <class U>
  void destroy(U* at) noexcept {
    detail::EntryStrings<U>::Untrack(*pool_, *at);
    at->~U();
  }

  Pool* pool() const noexcept { return pool_; }

  template <class U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool();
  }
  template <class U>
  bool operator!=(const PoolAllocator<U>& other) const noexcept {
    return pool_ != other.pool();
  }

 private:
  static_assert(alignof(T) <= 8, "the pool hands out 8-byte aligned blocks");
  Pool* pool_;
};

template <class Value>
using Table = std::map<std::string, Value, std::less<std::string>,
                       PoolAllocator<std::pair<const std::string, Value>>>;

using ChildTable = Table<JQuorElement*>;
using AttributeTable = Table<std::string>;

}  // namespace quorxml

#endif  // QUORXML_TABLES_H_
