#ifndef QUORXML_TABLES_H_
#define QUORXML_TABLES_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>

// The two tables of an element: ordered maps keyed by std::string under the
// standard less-than, whose nodes come from the pool of the element's tree.
// Only the library allocates through them; clients never touch the tables.

class JQuorElement;

namespace quorxml {

class Pool;

namespace detail {
void* PoolAllocate(Pool& pool, std::size_t bytes);
void PoolDeallocate(Pool& pool, void* block, std::size_t bytes) noexcept;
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
