// Where the elements of a tree come from and where they go.

#include <new>

#include "classlib/element_access.h"
#include "classlib/pool.h"

namespace quorxml {

static_assert(sizeof(ChildElement) == sizeof(CQuorElement), "a child takes a block of an element's size");
// The pool ends a tree's strings from its account, which only has the
// strings in its chunks: every element and table node of a tree is a block
// of a chunk, none of them one of the large blocks that come from operator
// new one by one. A node is an entry and the tree's links (colour, parent,
// two children).
static_assert(sizeof(ChildElement) <= Pool::kLargest, "an element is a block of a chunk");
static_assert(sizeof(AttributeTable::value_type) + 4 * sizeof(void*) <= Pool::kLargest &&
                  sizeof(ChildTable::value_type) + 4 * sizeof(void*) <= Pool::kLargest,
              "a table node is a block of a chunk");

ElementAccess::Owned ElementAccess::NewRoot() {
  PoolScope outside(nullptr);
  return Owned(new CQuorElement);
}

ElementAccess::Owned ElementAccess::NewElement() {
  Pool* pool = PoolScope::Current();
  if (pool == nullptr) return Owned(new ChildElement);
  // The entry that will hold the element, if it goes into a table, lies
  // just before it (see Pool).
  pool->SetAsideEntry();
  void* block = pool->Allocate(sizeof(ChildElement));
  // The constructor takes the scope's pool for the new element's tables, and
  // cannot fail with a scope set; the guard is for the rule, not the case.
  try {
    return Owned(new (block) ChildElement);
  } catch (...) {
    pool->Deallocate(block, sizeof(ChildElement));
    throw;
  }
}

// Out of line: the reader, compiled whole around its calls, ends an element
// only when a text repeats a child's name or fails.
[[gnu::noinline]] void ElementAccess::Release(CQuorElement* element) noexcept {
  if (element == nullptr) return;
  if (OwnsPool(*element)) {
    delete element;
    return;
  }
  Pool& pool = PoolOf(*element);
  element->~CQuorElement();
  pool.Deallocate(element, sizeof(CQuorElement));
}

// The pool that a new element's tables use: the scope's, or a new one that
// the element owns as the root of its own tree.
Pool* PoolForNewElement(const CQuorElement* element) {
  if (Pool* pool = PoolScope::Current()) return pool;
  return new Pool(element);
}

}  // namespace quorxml
