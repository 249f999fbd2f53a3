#ifndef QUORXML_CORE_WRITER_H_
#define QUORXML_CORE_WRITER_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/binding.h"
#include "core/escape.h"

namespace quorxml::core {

namespace writer_detail {

// The text being written, grown in large steps and filled through a pointer:
// each piece then costs one capacity check and a copy, not a string append
// per byte run. `out` holds scratch bytes past the written length until
// Finish cuts it back.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out), used_(out.size()) {}

  // Room for `n` more bytes, at the end of what is written.
  char* Room(std::size_t n) {
    if (out_.size() - used_ < n) Grow(n);
    return &out_[used_];
  }
  // Marks everything up to `end`, inside the last Room, as written.
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
  std::size_t Used() const { return used_; }
  const char* At(std::size_t offset) const { return out_.data() + offset; }
  void Finish() { out_.resize(used_); }

 private:
  void Grow(std::size_t n) {
    std::size_t size = out_.size() < 256 ? 256 : out_.size() * 2;
    if (size < used_ + n) size = used_ + n;
    out_.resize(size);
  }

  std::string& out_;
  std::size_t used_;
};

inline char* Put(char* at, const char* data, std::size_t size) {
  std::memcpy(at, data, size);
  return at + size;
}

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
    std::size_t name_at, name_size;  // where the start tag put the name in `out`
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
    const std::size_t name_at = sink.Used() + 1;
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
      // The name as the start tag wrote it; Room may have moved the text.
      at = Put(at, sink.At(done.name_at), done.name_size);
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
