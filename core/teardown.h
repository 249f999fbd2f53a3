#ifndef QUORXML_CORE_TEARDOWN_H_
#define QUORXML_CORE_TEARDOWN_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace quorxml::core {

// Destroying an element destroys its subtree. By plain recursion, the
// destructor of each element would run inside its parent's, and a
// million-deep chain would overflow the stack. Instead the outermost
// destruction on a thread keeps a queue on its own stack frame and disposes
// of the queued children one at a time; every destructor that runs meanwhile
// on that thread merely moves its children into that queue. The stack stays
// flat whatever the depth, and the queue holds only the current frontier.
//
// Nothing here allocates, so destruction works when memory is exhausted:
// the queue is made of the child tables' own nodes. A node handle takes each
// entry out of its table with its allocation and goes into a multimap whose
// keys all compare equal, where a hinted insertion puts it at any place in
// the sequence without a comparison of names. Map and multimap of one key,
// value and allocator share their node type, so nodes move between them as
// they are.
//
// Order: children go in ascending key order, and each child's subtree goes
// before its next sibling (depth first): a child's own children are put at
// the front of the queue, in their order, when its destructor runs.
//
// The thread finds the queue through a plain thread-local pointer: a
// thread-local object with a destructor would have to be torn down at thread
// exit, which the emulated thread-local storage of some Windows tool chains
// gets wrong inside a DLL.
//
// Entry is what a child table holds; Dispose(Entry&) ends that hold (deletes
// the child, or releases a reference), which may run another element's
// destructor.
//
// Alloc is the tables' allocator; the queue takes the allocator of the
// table that starts it, which every table of one tree shares.
template <class Entry, void (*Dispose)(Entry&) noexcept,
          class Alloc = std::allocator<std::pair<const std::string, Entry>>>
class Teardown {
 public:
  using Table = std::map<std::string, Entry, std::less<std::string>, Alloc>;

  // Takes every entry of `table` and disposes of them, children in ascending
  // key order and each subtree before the next sibling; leaves `table` empty.
  static void DisposeChildren(Table& table) noexcept {
    // Most elements are leaves and need not look at the thread's queue.
    if (table.empty()) return;
    if (Queue* queue = active_) {
      PutFirst(*queue, table);
      return;
    }
    Queue queue(table.get_allocator());
    active_ = &queue;
    PutFirst(queue, table);
    while (!queue.empty()) {
      typename Queue::node_type node = queue.extract(queue.begin());
      Dispose(node.mapped());
      // The node, its key and what the entry held are freed here.
    }
    active_ = nullptr;
  }

 private:
  struct AllEqual {
    bool operator()(const std::string&, const std::string&) const noexcept { return false; }
  };
  using Queue = std::multimap<std::string, Entry, AllEqual, Alloc>;

  // Moves the nodes of `table` to the front of `queue`, in table order. An
  // insertion with a hint among equal keys goes just before the hint.
  static void PutFirst(Queue& queue, Table& table) noexcept {
    const auto front = queue.begin();
    while (!table.empty()) queue.insert(front, table.extract(table.begin()));
  }

  static inline thread_local Queue* active_ = nullptr;
};

}  // namespace quorxml::core

#endif  // QUORXML_CORE_TEARDOWN_H_
