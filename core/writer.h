#ifndef QUORXML_CORE_WRITER_H_
#define QUORXML_CORE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/binding.h"
#include "core/escape.h"
#include "core/prefetch.h"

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
  // Appends the chunks to `out`. The current chunk first gives back the
  // end it did not use, so that the text is held twice at most while it is
  // joined, not twice and a chunk.
  void Finish() {
    if (!owned_.empty() && begin_ == owned_.back().get() && cursor_ != begin_) {
      const std::size_t used = static_cast<std::size_t>(cursor_ - begin_);
      if (void* shrunk = std::realloc(begin_, used)) {
        owned_.back().release();
        owned_.back().reset(static_cast<char*>(shrunk));
        begin_ = static_cast<char*>(shrunk);
        cursor_ = limit_ = begin_ + used;
      }
    }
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
  struct Free {
    void operator()(char* chunk) const noexcept { std::free(chunk); }
  };
  static constexpr std::size_t kFirstHeapChunk = 16 * 1024;
  static constexpr std::size_t kLargestStep = 1024 * 1024;

  void Grow(std::size_t n) {
    const std::size_t size = next_ < n ? n : next_;
    next_ = next_ < kLargestStep ? next_ * 2 : kLargestStep;
    // Uninitialised: every byte up to the cursor is written before it counts.
    // From malloc, so that Finish can give back the unused end.
    owned_.reserve(owned_.size() + 1);
    std::unique_ptr<char, Free> chunk(static_cast<char*>(std::malloc(size)));
    if (chunk == nullptr) throw std::bad_alloc();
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
  std::vector<std::unique_ptr<char, Free>> owned_;  // every chunk on the heap
};

inline char* Put(char* at, const char* data, std::size_t size) { return CopyTo(at, data, size); }

// A tree read from text lies in memory in the order Write walks it (see the
// class library's pool): each element, its attributes and the entry of its
// next child follow one another, some 500 bytes an element. The walk itself
// finds each next node through the one before, one wait on memory after
// another, and the processor's own prefetching does not run that far ahead.
// So each element asks for the lines from kFrom to kTo bytes past it, each
// line once while the walk goes forward: the elements several places ahead,
// in the cache by the time the walk reaches them. A tree laid out otherwise
// (built call by call, in the order the caller adds its children) costs a
// few hints per element that fetch nothing it needs; its writes took the
// same time with them and without.
// Write, saved (paired medians of three): 2.82 ms without, 2.48 with the
// lines 4 KiB to 5 KiB ahead; 2 to 3 KiB ahead 2.76, 6 KiB 2.39, 8 KiB 2.52.
//
// Where the entry that leads to an element does not lie just before it, the
// tree is not laid out so (a chain deeper than the pool sets entries aside
// for, a tree built or changed call by call), and the element asks for
// nothing: on deep, whose entries lie after the chain from the 65th level
// on, the hints cost 5 % of the write (9.50 ms without, 9.98 with).
class ReadAhead {
 public:
  void Past(const void* entry, const void* node) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(node);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(entry);
    if (from > at || at - from > kLeading) return;
    std::uintptr_t line = at + kFrom;
    if (next_ > line && next_ < at + kTo) line = next_;
    for (; line < at + kTo; line += kLine) Prefetch(reinterpret_cast<const void*>(line), 1);
    next_ = line;
  }

 private:
  static constexpr std::uintptr_t kLine = 64;
  static constexpr std::uintptr_t kLeading = 128;  // an entry just before its element
  static constexpr std::uintptr_t kFrom = 4096;
  static constexpr std::uintptr_t kTo = 5120;
  std::uintptr_t next_ = 0;  // the first line not yet asked for
};

}  // namespace writer_detail

// The pieces of the text form, written one after another into one sink:
//
//   StartTag(name)       <name
//   Attribute(key, v)     key="escaped value"     (with the space before it)
//   CloseStartTag(...)   >  when children follow, else  />
//   EndTag(name)         </name>
//
// The caller gives attributes and children in ascending order of their
// names. Write below walks a tree with it; quorxml::Save walks an object's
// fields with it, so both write the same bytes for the same content.
class TagWriter {
 public:
  explicit TagWriter(std::string& out) : sink_(out) {}
  TagWriter(const TagWriter&) = delete;
  TagWriter& operator=(const TagWriter&) = delete;

  // Returns where the name lies in the sink: chunks do not move, so the end
  // tag can copy it from there until Finish.
  const char* StartTag(std::string_view name) {
    char* at = sink_.Room(name.size() + 1);
    *at++ = '<';
    const char* const name_at = at;
    sink_.Commit(writer_detail::Put(at, name.data(), name.size()));
    unnamed_ = name.empty();
    plain_ = true;
    return name_at;
  }
  void Attribute(std::string_view key, std::string_view value) {
    char* at = sink_.Room(key.size() + 2 * value.size() + 4);
    *at++ = ' ';
    at = writer_detail::Put(at, key.data(), key.size());
    *at++ = '=';
    *at++ = '"';
    at = EscapeTo(at, value);
    *at++ = '"';
    sink_.Commit(at);
    plain_ = false;
  }
  // An attribute whose value `format` writes at the pointer it is given,
  // into at most `room` bytes that need no escape, returning its end.
  template <class Format>
  void FormattedAttribute(std::string_view key, std::size_t room, const Format& format) {
    char* at = sink_.Room(key.size() + room + 4);
    *at++ = ' ';
    at = writer_detail::Put(at, key.data(), key.size());
    *at++ = '=';
    *at++ = '"';
    at = format(at);
    *at++ = '"';
    sink_.Commit(at);
    plain_ = false;
  }
  // Ends the start tag of the element begun last; `in_unnamed_parent` when
  // its parent's name is empty.
  void CloseStartTag(bool has_children, bool in_unnamed_parent) {
    char* at = sink_.Room(4);
    if (has_children) {
      *at++ = '>';
      sink_.Commit(at);
    } else {
      // The short form of an unnamed element without attributes is "</>",
      // which is also the end tag of an unnamed parent: read back, it would
      // end the parent and lose what follows. There, and only there, the
      // long form "<></>" keeps the tree.
      const bool looks_like_end_tag = unnamed_ && plain_ && in_unnamed_parent;
      sink_.Commit(looks_like_end_tag ? writer_detail::Put(at, "></>", 4) : writer_detail::Put(at, "/>", 2));
    }
  }
  void EndTag(const char* name, std::size_t size) {
    char* at = sink_.Room(size + 3);
    *at++ = '<';
    *at++ = '/';
    at = writer_detail::Put(at, name, size);
    *at++ = '>';
    sink_.Commit(at);
  }
  // Appends everything written to `out`.
  void Finish() { sink_.Finish(); }

 private:
  writer_detail::Sink sink_;
  bool unnamed_ = false;  // the element begun last has the empty name
  bool plain_ = true;     // ... and no attribute so far
};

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
  using Node = typename B::Node;
  using Iterator = typename std::decay_t<decltype(B::Children(std::declval<Node&>()))>::const_iterator;

  struct Frame {
    Iterator next, last, end;
    const char* name;  // where the start tag wrote the name, in a chunk of the sink
    std::size_t name_size;
  };
  std::vector<Frame> open;
  TagWriter writer(out);

  writer_detail::ReadAhead ahead;
  // Writes the start tag; pushes a frame when children follow.
  auto start = [&](Node& node) {
    // The name as the element holds it, or converted where it holds
    // another form: the reference keeps a converted copy alive.
    const auto& held_name = B::NameOf(node);
    const std::string_view name(held_name);
    const char* const name_at = writer.StartTag(name);
    for (const auto& [key, value] : B::Attributes(node)) writer.Attribute(key, value);
    const auto& children = B::Children(node);
    writer.CloseStartTag(!children.empty(), !open.empty() && open.back().name_size == 0);
    if (!children.empty()) {
      open.push_back(Frame{children.begin(), std::prev(children.end()), children.end(), name_at, name.size()});
    }
  };

  // Past a child with children of its own, a frame's iterator moves on only
  // once the child is written with its whole subtree. A read tree lies in
  // memory in the order it is written (see the class library's pool), and
  // the next entry lies just past that subtree: found then, it is the next
  // bytes of a walk that goes forward, where found before the subtree it is
  // a read far ahead that waits on memory at every element with children.
  // Past a child without children the iterator moves on first: the next
  // entry follows the child's attributes and arrives while they are
  // written. After the last child the frame is done without a look at the
  // table, whose nodes a deep subtree has long pushed out of the cache.
  auto advance = [](Frame& frame) {
    if (frame.next == frame.last) {
      frame.next = frame.end;
    } else {
      ++frame.next;
    }
  };
  start(root);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.end) {
      const Frame done = top;
      open.pop_back();
      writer.EndTag(done.name, done.name_size);
      if (!open.empty()) advance(open.back());
      continue;
    }
    Node& child = B::Deref(top.next->second);
    ahead.Past(&*top.next, &child);
    if (B::Children(child).empty()) advance(top);
    start(child);  // may push, so `top` is not used after this
  }
  writer.Finish();
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_WRITER_H_
