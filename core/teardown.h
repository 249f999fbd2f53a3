#ifndef QUORXML_CORE_TEARDOWN_H_
#define QUORXML_CORE_TEARDOWN_H_

#include <new>
#include <utility>
#include <vector>

namespace quorxml::core {

// Destroying an element destroys its subtree. By plain recursion, the
// destructor of each element would run inside its parent's, and a
// million-deep chain would overflow the stack. Instead the outermost
// destruction on a thread keeps a queue on its own stack frame and disposes
// of the queued children one at a time; every destructor that runs meanwhile
// on that thread merely adds its children to that queue. The stack stays
// flat whatever the depth, and the queue holds only the current frontier.
//
// The thread finds the queue through a plain thread-local pointer: a
// thread-local object with a destructor would have to be torn down at thread
// exit, which the emulated thread-local storage of some Windows tool chains
// gets wrong inside a DLL.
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
    // Most elements are leaves and need not look at the thread's queue.
    if (table.empty()) return;
    if (std::vector<Entry>* queue = active_) {
      QueueAll(*queue, table);
      return;
    }
    std::vector<Entry> queue;
    active_ = &queue;
    try {
      queue.reserve(table.size());
    } catch (const std::bad_alloc&) {
      // Queue grows one by one below, or entries are disposed of at once.
    }
    QueueAll(queue, table);
    while (!queue.empty()) {
      Entry entry = std::move(queue.back());
      queue.pop_back();
      Dispose(entry);
    }
    active_ = nullptr;
  }

 private:
  // Queued in reverse, so that the back of the queue, taken first, is the
  // smallest key.
  template <class Table>
  static void QueueAll(std::vector<Entry>& queue, Table& table) noexcept {
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
      try {
        queue.push_back(std::move(it->second));
      } catch (const std::bad_alloc&) {
        // No memory to queue it: dispose of it here. This nests one level
        // deeper, which is what plain recursion would have done anyway.
        Dispose(it->second);
      }
    }
    table.clear();
  }

  static inline thread_local std::vector<Entry>* active_ = nullptr;
};

}  // namespace quorxml::core

#endif  // QUORXML_CORE_TEARDOWN_H_
