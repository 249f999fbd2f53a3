#ifndef QUORXML_CORE_WRITER_H_
#define QUORXML_CORE_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/binding.h"
#include "core/escape.h"

namespace quorxml::core {

namespace writer_detail {

// The text being written, in chunks that never move: each piece costs one
// capacity check and a copy, nothing is filled before it is written, and
// what is written is copied once, into `out`, when Finish joins the chunks.
// A piece never spans two chunks, so a pointer into one stays valid until
// Finish. The first chunk is on the stack: a small text costs no allocation
// beyond its string.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for `n` more bytes, contiguous, at the end of what is written.
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - cursor_) < n) Grow(n);
    return cursor_;
  }
  // Marks everything up to `end`, inside the last Room, as written.
  void Commit(char* end) { cursor_ = end; }
  // Appends the chunks to `out`.
  void Finish() {
    std::size_t total = static_cast<std::size_t>(cursor_ - begin_);
    for (const Piece& piece : full_) total += piece.size;
    out_.reserve(out_.size() + total);
    for (const Piece& piece : full_) out_.append(piece.data, piece.size);
    out_.append(begin_, static_cast<std::size_t>(cursor_ - begin_));
  }

 private:
  struct Piece {
    const char* data;
    std::size_t size;
  };
  static constexpr std::size_t kFirstHeapChunk = 16 * 1024;
  static constexpr std::size_t kLargestStep = 1024 * 1024;

  void Grow(std::size_t n) {
    const std::size_t size = next_ < n ? n : next_;
    next_ = next_ < kLargestStep ? next_ * 2 : kLargestStep;
    // Uninitialised: every byte up to the cursor is written before it counts.
    std::unique_ptr<char[]> chunk(new char[size]);
    owned_.push_back(std::move(chunk));
    if (cursor_ != begin_) full_.push_back(Piece{begin_, static_cast<std::size_t>(cursor_ - begin_)});
    begin_ = cursor_ = owned_.back().get();
    limit_ = begin_ + size;
  }

  std::string& out_;
  char stack_[4096];
  char* begin_ = stack_;
  char* cursor_ = stack_;
  char* limit_ = stack_ + sizeof stack_;
  std::size_t next_ = kFirstHeapChunk;
  std::vector<Piece> full_;                     // the written chunks before the current one, in order
  std::vector<std::unique_ptr<char[]>> owned_;  // every chunk on the heap
};

inline char* Put(char* at, const char* data, std::size_t size) { return CopyTo(at, data, size); }

}  // namespace writer_detail

// Writes `root` and its subtree in the text form, appending to `out`:
//
//   <name attr="escaped value" ...>children...</name>    with children
//   <name attr="escaped value" .../>                       without
//
// attributes and children in ascending order of their names, nothing between
// the pieces. Every element's text is exactly the run of bytes it would write
// on its own, so one buffer serves the whole tree: the cost is linear in the
// output at every depth, and an explicit stack replaces recursion. The tree
// is not changed.
template <class B>
void Write(typename B::Node& root, std::string& out) {
  using namespace writer_detail;
  using Node = typename B::Node;
  using Iterator = typename std::decay_t<decltype(B::Children(std::declval<Node&>()))>::const_iterator;

  struct Frame {
    Iterator next, end;
    const char* name;  // where the start tag wrote the name, in a chunk of the sink
    std::size_t name_size;
  };
  std::vector<Frame> open;
  Sink sink(out);

  // Writes the start tag; pushes a frame when children follow.
  auto start = [&](Node& node) {
    // The name as the element holds it, or converted where it holds
    // another form: the reference keeps a converted copy alive.
    const auto& held_name = B::NameOf(node);
    const std::string_view name(held_name);
    char* at = sink.Room(name.size() + 1);
    *at++ = '<';
    const char* const name_at = at;
    sink.Commit(Put(at, name.data(), name.size()));
    const auto& attributes = B::Attributes(node);
    for (const auto& [key, value] : attributes) {
      at = sink.Room(key.size() + 2 * value.size() + 4);
      *at++ = ' ';
      at = Put(at, key.data(), key.size());
      *at++ = '=';
      *at++ = '"';
      at = EscapeTo(at, value);
      *at++ = '"';
      sink.Commit(at);
    }
    const auto& children = B::Children(node);
    at = sink.Room(4);
    if (children.empty()) {
      // The short form of an unnamed element without attributes is "</>",
      // which is also the end tag of an unnamed parent: read back, it would
      // end the parent and lose what follows. There, and only there, the
      // long form "<></>" keeps the tree.
      const bool looks_like_end_tag =
          name.empty() && attributes.empty() && !open.empty() && open.back().name_size == 0;
      sink.Commit(looks_like_end_tag ? Put(at, "></>", 4) : Put(at, "/>", 2));
    } else {
      *at++ = '>';
      sink.Commit(at);
      open.push_back(Frame{children.begin(), children.end(), name_at, name.size()});
    }
  };

  start(root);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.end) {
      const Frame done = top;
      open.pop_back();
      char* at = sink.Room(done.name_size + 3);
      *at++ = '<';
      *at++ = '/';
      // The name as the start tag wrote it: chunks do not move.
      at = Put(at, done.name, done.name_size);
      *at++ = '>';
      sink.Commit(at);
      continue;
    }
    Node& child = B::Deref(top.next->second);
    ++top.next;
    start(child);  // may push, so `top` is not used after this
  }
  sink.Finish();
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_WRITER_H_
