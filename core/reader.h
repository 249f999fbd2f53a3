#ifndef QUORXML_CORE_READER_H_
#define QUORXML_CORE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/binding.h"
#include "core/compare_bytes.h"
#include "core/element_ops.h"
#include "core/escape.h"

namespace quorxml::core {

// The reader can tell an observer, chosen at compile time, what it forgives
// and where it stops. The reader's own callers pass none (NoObserver), and
// then every report compiles away: the reader is the same code as without.
//
// An observer class has `static constexpr bool kObserves = true` and these
// members, called in text order:
//
//   Element(std::string_view name, std::size_t at, bool repeated)
//       a start tag at `at` ('<') has named its element; `repeated`: the
//       parent already holds a child of that name, which this one will
//       replace (never for the element the call reads into)
//   Attribute(std::string_view name, std::size_t at, std::size_t end, bool repeated)
//       an attribute from `at` (its name) to `end` (past its closing quote)
//       is stored; `repeated`: the element had one of that name, whose
//       value this one replaces
//   Closed(std::size_t end, Closing how)
//       the element last named and not yet closed is complete at `end`
//   TextAfter(std::size_t end)
//       the element read ends at `end`, before the end of the text
//   Failed(const Failure& failure, std::size_t at, Reading what, std::size_t tag_at)
//       reading stops with `failure` at `at` while reading `what` in the tag
//       that begins at `tag_at`; the failure is raised right after
//
// An observer may raise a failure of its own from any of them; the reader
// then leaves behind what any failure leaves.
struct NoObserver {
  static constexpr bool kObserves = false;
};

// What the reader was reading where it stopped.
enum class Reading {
  kElement,         // the '<' that begins an element
  kElementName,     // an element name
  kAttributeName,   // an attribute name
  kAttributeValue,  // an attribute value, from the '"' that opens it
  kStartTag,        // the end of a start tag: "/>" or ">"
};

// How an element came to its end.
enum class Closing {
  kShortForm,  // "/>"
  kEndTag,     // "</name>"
  kEndOfText,  // the text ended first, which the reader accepts
};

namespace reader_detail {

// Reports a failure to the observer, then raises it; out of line, as every
// failure is.
template <class B, class O, class... Value>
[[noreturn, gnu::noinline, gnu::cold]] void Fail([[maybe_unused]] O& observer, const Failure& failure,
                                                  [[maybe_unused]] std::size_t at, [[maybe_unused]] Reading what,
                                                  [[maybe_unused]] std::size_t tag_at, Value... value) {
  if constexpr (O::kObserves) observer.Failed(failure, at, what, tag_at);
  B::Raise(failure, value...);
}

// What ends an element name, an attribute name and a value.
using NameEnd = AnyOf<' ', '/', '>'>;
using AttributeNameEnd = AnyOf<'='>;
using ValueEnd = AnyOf<'"'>;

struct StartTag {
  std::size_t end;         // first position after the start tag
  bool has_body;           // ended by '>': children and an end tag may follow
  std::size_t name_at;     // the name, as it stands in the text
  std::size_t name_size;
};

// The attribute `name` of `node` gets the value written at `raw`, escapes
// still in it: a new entry, or a new value for an entry of that name from
// before or from earlier in this start tag. Texts from the writer list the
// attributes in table order, so the end of the table is the place to insert
// nearly always; the hint makes that one comparison, and a wrong hint (an
// unsorted text) costs no more than a plain insertion. The key and the value
// are built in place, the value unescaped where it lies.
// Returns whether the element had an attribute of that name already.
//
// A repeated name, which texts from the writer never hold, takes its way
// out of line (Renew), so that Read, compiled whole, does not carry it.
template <class Table, class Iterator>
[[gnu::noinline]] Iterator Renew(Table& table, Iterator it, std::string_view name, std::string_view raw) {
  // The entry is made anew rather than assigned to, so that the table's
  // allocator sees every value it holds come and go.
  it = table.erase(it);
  return table.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(raw));
}

template <class B>
bool StoreAttribute(typename B::Node& node, std::string_view name, std::string_view raw, bool escapes) {
  auto& table = B::Attributes(node);
  const std::size_t before = table.size();
  auto it = table.emplace_hint(table.end(), std::piecewise_construct, std::forward_as_tuple(name),
                               std::forward_as_tuple(raw));
  // The same size means the name was there already: the new value takes
  // its place.
  const bool repeated = table.size() == before;
  if (repeated) it = Renew(table, it, name, raw);
  if (escapes) UnescapeInPlace(it->second);
  return repeated;
}

// Reads the start tag at `p` into `node`: its name at once, then each
// attribute as soon as its value is complete, a later one of the same name
// winning. Position L (the end of the text) matches no character tested.
// The caller's own element (kTarget) may sit in a parent's table, and then
// keeps its name: a text naming another element is refused before anything
// is stored.
// `parent` is where the element will be stored (null for the caller's
// element); only an observer asks about it.
template <class B, bool kTarget = false, class O = NoObserver>
StartTag ReadStartTag(typename B::Node& node, const std::string& xml, std::size_t p, O& observer,
                      [[maybe_unused]] typename B::Node* parent = nullptr,
                      [[maybe_unused]] typename B::Node* named_as = nullptr) {
  const std::size_t L = xml.size();
  if (p >= L) Fail<B>(observer, kBeyondEnd, p, Reading::kElement, p);
  if (xml[p] != '<') Fail<B>(observer, kExpectedLess, p, Reading::kElement, p, p);

  const char* const data = xml.data();
  // Each search starts just after a delimiter matched here ('<', ' ', '"'),
  // which no backslash escapes.
  bool escapes = false;
  const std::size_t n = FindUnescapedFrom(data, L, p + 1, NameEnd{}, escapes);
  if (n == kNotFound) Fail<B>(observer, kNoNameEnd, L, Reading::kElementName, p);
  const std::string_view name(data + p + 1, n - p - 1);
  if constexpr (kTarget) CheckKeptName<B>(named_as != nullptr ? *named_as : node, name, kLoadRenamesChild);
  B::SetName(node, name);
  if constexpr (O::kObserves) {
    observer.Element(name, p, parent != nullptr && B::Children(*parent).count(std::string(name)) != 0);
  }

  std::size_t d = n;
  while (d < L && xml[d] == ' ') {
    std::size_t e, g;
    if (PlainAttributeAt(data, L, d + 1, e, g)) {
      escapes = false;
    } else {
      e = FindUnescapedFrom(data, L, d + 1, AttributeNameEnd{}, escapes);
      if (e == kNotFound) Fail<B>(observer, kNoAttributeNameEnd, L, Reading::kAttributeName, p);
      if (e + 1 >= L || xml[e + 1] != '"') Fail<B>(observer, kExpectedQuote, e + 1, Reading::kAttributeValue, p, e + 1);
      g = FindUnescapedFrom(data, L, e + 2, ValueEnd{}, escapes);
      if (g == kNotFound) Fail<B>(observer, kNoAttributeValueEnd, L, Reading::kAttributeValue, p);
    }
    [[maybe_unused]] const bool repeated = StoreAttribute<B>(
        node, std::string_view(data + d + 1, e - d - 1), std::string_view(data + e + 2, g - e - 2), escapes);
    if constexpr (O::kObserves) observer.Attribute(std::string_view(data + d + 1, e - d - 1), d + 1, g + 1, repeated);
    d = g + 1;
  }

  if (d < L && xml[d] == '/') {
    if (d + 2 > L) Fail<B>(observer, kImproperlyTerminated, d + 1, Reading::kStartTag, p);
    if (xml[d + 1] != '>') Fail<B>(observer, kExpectedElementEnd, d + 1, Reading::kStartTag, p);
    return StartTag{d + 2, false, p + 1, n - p - 1};
  }
  if (d + 1 > L) Fail<B>(observer, kImproperlyTerminated, d, Reading::kStartTag, p);
  if (xml[d] != '>') Fail<B>(observer, kExpectedDeclarationEnd, d, Reading::kStartTag, p);
  return StartTag{d + 1, true, p + 1, n - p - 1};
}

// Whether the end tag "</name>" of the element whose name stands at
// [name_at, name_at + name_size) begins at `p`. `head` is the name's
// HeadOf, which the reader keeps at hand: a name of up to 16 bytes is then
// not read from its start tag.
inline bool EndTagAt(const std::string& xml, std::size_t p, std::size_t name_at, std::size_t name_size,
                     const Head& head) {
  const std::string_view text(xml);
  return text.size() - p >= name_size + 3 && text[p] == '<' && text[p + 1] == '/' &&
         text[p + 2 + name_size] == '>' && SameAsHeld(text.data() + p + 2, head, text.data() + name_at, name_size);
}

// The same, the head taken from the start tag.
inline bool EndTagAt(const std::string& xml, std::size_t p, std::size_t name_at, std::size_t name_size) {
  return EndTagAt(xml, p, name_at, name_size, HeadOf(xml.data() + name_at, name_size));
}

// A read child goes into its parent under the child's name; an earlier child
// of that name is replaced and disposed of. Children arrive in table order
// from the writer, so the end is hinted, as for attributes.
template <class B>
void Store(typename B::Node& parent, typename B::Owned child) {
  auto& table = B::Children(parent);
  const std::size_t before = table.size();
  auto it = table.emplace_hint(table.end(), B::KeyOf(B::Get(child)), typename B::Entry{});
  if (table.size() != before) {
    it->second = B::Adopt(std::move(child));
  } else {
    B::Replace(it->second, B::Adopt(std::move(child)));
  }
}

// The open elements of a read, innermost on top. The first kInline frames
// live in the object itself, on the machine stack of the read: most texts
// nest a few levels, and their reads allocate nothing for it. Deeper levels
// go on in blocks that never move, so a text nested deep copies no frame
// as its nesting grows (a vector copied every frame at each doubling, some
// 30 instructions per element of a chain 100,000 deep, on memory new to
// the cache). A block left on the way back out is kept for the next
// descent of the same read.
template <class Frame>
class OpenFrames {
 public:
  OpenFrames() noexcept = default;
  OpenFrames(const OpenFrames&) = delete;
  OpenFrames& operator=(const OpenFrames&) = delete;
  ~OpenFrames() {
    while (first_block_ != nullptr) {
      Block* next = first_block_->above;
      delete first_block_;
      first_block_ = next;
    }
  }

  Frame& Top() noexcept { return next_[-1]; }
  bool OnlyOne() const noexcept { return next_ == inline_ + 1; }
  void Push(const Frame& frame) {
    if (next_ == limit_) Enter();
    *next_++ = frame;
  }
  // A block is left as soon as its last frame goes: a block in use is never
  // empty.
  void Pop() noexcept {
    --next_;
    if (next_ == base_ && block_ != nullptr) Leave();
  }

 private:
  static constexpr std::size_t kInline = 64;
  static constexpr std::size_t kBlock = 4096;
  struct Block {
    Block* below;
    Block* above;
    Frame frames[kBlock];
  };

  // Moves into the block above the current one, made if there is none yet.
  [[gnu::noinline]] void Enter() {
    Block*& above = block_ != nullptr ? block_->above : first_block_;
    if (above == nullptr) {
      above = new Block;
      above->below = block_;
      above->above = nullptr;
    }
    block_ = above;
    base_ = next_ = block_->frames;
    limit_ = base_ + kBlock;
  }
  // Moves down to the block below, or to the frames inline, which are full.
  [[gnu::noinline]] void Leave() noexcept {
    block_ = block_->below;
    base_ = block_ != nullptr ? block_->frames : inline_;
    limit_ = next_ = base_ + (block_ != nullptr ? kBlock : kInline);
  }

  Frame inline_[kInline];
  Frame* next_ = inline_;  // just above the innermost frame
  Frame* base_ = inline_;
  Frame* limit_ = inline_ + kInline;
  Block* block_ = nullptr;        // the block in use; null while inline
  Block* first_block_ = nullptr;  // the lowest block; each links the next
};

}  // namespace reader_detail

// Reads one element of the text form from `xml` at `position` into `target`
// and sets `position` just past it: past "/>", past the end tag, or to the
// end of the text when the text ends before the end tag.
//
// A target that sits in a parent's table reads only a text of its own name
// (kLoadRenamesChild otherwise, with nothing changed).
//
// Nothing is cleared first and nothing is rolled back (LoadElement goes
// through ReadAllOrNothing below, which does, and every other caller drops
// the element it read into): on failure `target` keeps what was read (its
// new name, its attributes and its children so far, the one being read
// when the failure came as far as it was read, with what it replaced
// gone), and `position` keeps its value.
//
// A child enters its parent's table as soon as its start tag is read, not
// once it is complete: the parent was just read and is at hand, where at
// the child's end tag it may lie megabytes back (a document nested deep,
// whose closing run would otherwise revisit every parent from memory).
//
// Nesting is kept on an explicit stack, one frame per open element, so the
// depth of the text is bounded by memory, not by the machine stack. The one
// string serves every level, with absolute positions.
//
// `observer` hears what the reader forgives and where it fails (see
// NoObserver above).
//
// Read is compiled whole (flatten): every call in it is inlined, down to
// the tables' insertions, their comparison of the hint and the binding's
// element and name calls, but for what is marked out of line (failures,
// repeated names, the binding's release). Through the tables' own
// out-of-line calls a restore took a third more instructions per element
// (callgrind, quorxml_count, every shape of the bench).
template <class B, class O = NoObserver>
[[gnu::flatten]] void Read(typename B::Node& target, const std::string& xml, std::size_t& position,
                           O&& observer = O{}, typename B::Node* named_as = nullptr) {
  using namespace reader_detail;
  using Node = typename B::Node;
  using Owned = typename B::Owned;

  const StartTag root = ReadStartTag<B, true>(target, xml, position, observer, nullptr, named_as);
  if (!root.has_body) {
    if constexpr (std::decay_t<O>::kObserves) {
      observer.Closed(root.end, Closing::kShortForm);
      if (root.end < xml.size()) observer.TextAfter(root.end);
    }
    position = root.end;
    return;
  }

  // The open elements; each sits in its parent's table already. Each frame
  // keeps the head of its element's name, which the end tag is checked
  // against: the start tag of an element closed after a deep subtree lies
  // far back in the text, and a nest 100,000 deep would read each name back
  // from there as it closes, a miss in the caches per element.
  struct Frame {
    Node* node;
    std::size_t name_at, name_size;
    Head head;
  };
  OpenFrames<Frame> open;
  open.Push(Frame{&target, root.name_at, root.name_size, HeadOf(xml.data() + root.name_at, root.name_size)});

  const std::size_t L = xml.size();
  std::size_t p = root.end;
  for (;;) {
    Frame& top = open.Top();
    const bool at_end_tag = p != L && EndTagAt(xml, p, top.name_at, top.name_size, top.head);
    if (p == L || at_end_tag) {
      // The element is complete, with or without its end tag.
      if (at_end_tag) p += top.name_size + 3;
      if constexpr (std::decay_t<O>::kObserves) observer.Closed(p, at_end_tag ? Closing::kEndTag : Closing::kEndOfText);
      if (open.OnlyOne()) break;
      open.Pop();
      continue;
    }

    Owned child = B::NewElement();
    Node& node = B::Get(child);
    Node& parent = *top.node;
    const StartTag tag = ReadStartTag<B>(node, xml, p, observer, &parent);
    p = tag.end;
    Store<B>(parent, std::move(child));
    if (tag.has_body) {
      open.Push(Frame{&node, tag.name_at, tag.name_size, HeadOf(xml.data() + tag.name_at, tag.name_size)});
    } else {
      if constexpr (std::decay_t<O>::kObserves) observer.Closed(p, Closing::kShortForm);
    }
  }
  if constexpr (std::decay_t<O>::kObserves) {
    if (p < L) observer.TextAfter(p);
  }
  position = p;
}

// LoadElement: Read, all or nothing. On failure `target` is exactly as it
// was (its name, its attributes, its children, so every pointer into it
// still holds) and `position` keeps its value; on success it is what Read
// leaves. An end past `max_end` (what the caller's position can hold) fails
// with kPositionTooLarge, as any failure does.
//
// An element with nothing in it, as every element the factory restores,
// is read into directly, and a failure only takes back its name and what
// was stored. An element with content is merged from a fresh element read
// on the side: the merge moves table nodes, which cannot fail, and only the
// entries the text names replace the element's own.
namespace reader_detail {

// The two ends of ReadAllOrNothing, out of line: Read is the hot loop of
// every restore, and the function its body is inlined into stays the size
// it was, so that the compiler inlines into it as much as before.

// What a failed read left in an element that had nothing goes again.
template <class B>
[[gnu::noinline, gnu::cold]] void TakeBack(typename B::Node& target, const std::string& name) {
  auto& children = B::Children(target);
  B::Attributes(target).clear();
  for (auto& [key, entry] : children) B::Dispose(entry);
  children.clear();
  B::SetName(target, name);
}

// The element read on the side goes into `target`: its name, and its
// attributes and children in place of those of the same names. Table nodes
// move; only the name can fail, before anything else changes.
template <class B>
[[gnu::noinline]] void Merge(typename B::Node& target, typename B::Node& read) {
  B::SetName(target, std::string(B::NameOf(read)));
  auto& attributes = B::Attributes(target);
  auto& fresh_attributes = B::Attributes(read);
  for (const auto& [key, value] : fresh_attributes) attributes.erase(key);
  attributes.merge(fresh_attributes);
  // Both tables are in key order: one walk along the element's children
  // finds each read child's place, where it goes in without a search.
  auto& children = B::Children(target);
  auto& fresh_children = B::Children(read);
  auto at = children.begin();
  while (!fresh_children.empty()) {
    const auto first = fresh_children.begin();
    while (at != children.end() && at->first < first->first) ++at;
    if (at != children.end() && at->first == first->first) {
      B::Replace(at->second, std::move(first->second));
      first->second = typename B::Entry{};
      fresh_children.erase(first);
      ++at;
    } else {
      children.insert(at, fresh_children.extract(first));
    }
  }
}

// The element a read into an element with content goes to first.
template <class B>
[[gnu::noinline]] typename B::Owned NewStaged() {
  return B::NewElement();
}

}  // namespace reader_detail

template <class B>
void ReadAllOrNothing(typename B::Node& target, const std::string& xml, std::size_t& position, std::size_t max_end) {
  const bool direct = B::Attributes(target).empty() && B::Children(target).empty();
  typename B::Owned staged;
  if (!direct) staged = reader_detail::NewStaged<B>();
  typename B::Node& into = direct ? target : B::Get(staged);
  const std::string name = direct ? std::string(B::NameOf(target)) : std::string();
  std::size_t at = position;
  try {
    Read<B>(into, xml, at, NoObserver{}, direct ? nullptr : &target);
    if (at > max_end) B::Raise(kPositionTooLarge, at);
  } catch (...) {
    if (direct) reader_detail::TakeBack<B>(target, name);
    throw;
  }
  if (!direct) reader_detail::Merge<B>(target, into);
  position = at;
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_READER_H_
