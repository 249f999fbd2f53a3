#ifndef QUORXML_CORE_TEARDOWN_H_
#define QUORXML_CORE_TEARDOWN_H_

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace quorxml::core {

// Destroying an element destroys its subtree. By plain recursion, the
// destructor of each element would run inside its parent's, and a
// million-deep chain would overflow the stack. Instead an element being
// destroyed hands its children to a queue of the calling thread, and only the
// outermost destruction on that thread disposes of them, one at a time; each
// child's own destructor then merely queues its children in turn. The stack
// stays flat whatever the depth, and the queue holds only the current
// frontier.
//
// Entry is what a child table holds; Dispose(Entry&) ends that hold (deletes
// the child, or releases a reference), which may run another element's
// destructor.
template <class Entry, void (*Dispose)(Entry&) noexcept>
class Teardown {
 public:
  // Takes every entry of `table` and disposes of them, children in ascending
  // key order; leaves `table` empty.
  template <class Table>
  static void DisposeChildren(Table& table) noexcept {
    // Queued in reverse, so that the back of the queue, taken first, is the
    // smallest key.
    for (auto it = table.rbegin(); it != table.rend(); ++it) Queue(it->second);
    table.clear();
    if (draining_) return;
    draining_ = true;
    while (!pending_.empty()) {
      Entry entry = std::move(pending_.back());
      pending_.pop_back();
      Dispose(entry);
    }
    draining_ = false;
    // A very wide tree leaves a large queue behind; give that memory back.
    if (pending_.capacity() > kKeptCapacity) std::vector<Entry>().swap(pending_);
  }

 private:
  static constexpr std::size_t kKeptCapacity = 4096;

  static void Queue(Entry& entry) noexcept {
    try {
      pending_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
      // No memory to queue it: dispose of it here. This nests one level
      // deeper, which is what plain recursion would have done anyway.
      Dispose(entry);
    }
  }

  static inline thread_local std::vector<Entry> pending_;
  static inline thread_local bool draining_ = false;
};

}  // namespace quorxml::core

#endif  // QUORXML_CORE_TEARDOWN_H_
