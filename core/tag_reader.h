#ifndef QUORXML_CORE_TAG_READER_H_
#define QUORXML_CORE_TAG_READER_H_

// Reading the text form one tag at a time, for a caller that puts what it
// reads straight into its own structures (quorxml::Load) instead of a tree.
// The start tags are read by the reader's own ReadStartTag, through a
// binding whose node keeps the tag's attributes as views into the text;
// only a value that holds escapes is copied, unescaped, into a store of the
// caller's.
//
// Only the writer's own form is taken: attribute names in ascending order,
// which the strict reading's refusal of a repeated name then holds by
// itself. Anything else (a failure of the reader, a name out of order) ends
// the tag with NotPlain, and the caller reads the text the ordinary way,
// which gives the failure its message, or reads a text in another order.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/escape.h"
#include "core/failure.h"
#include "core/reader.h"

namespace quorxml::core {

// The tag is not in the form the writer writes, or does not read.
struct NotPlain {};

// An attribute's value as the tag reader holds it: a view of the text, or
// of its unescaped copy in `store`.
struct TagValue {
  std::string_view text;
  std::deque<std::string>* store;
};

// Found by the reader's unqualified call for a value that holds escapes.
inline void UnescapeInPlace(TagValue& value) {
  value.store->push_back(Unescape(value.text));
  value.text = value.store->back();
}

// A binding for ReadStartTag whose node collects its attributes into the
// caller's vector of Attribute, which is built from (name, value) views.
template <class Attribute>
struct TagBinding {
  struct Entry {
    std::string_view first;
    TagValue second;
  };

  // The table ReadStartTag stores into: the caller's attributes from
  // where they stood, in ascending order of their names. The entry last
  // stored is held here until the next, since the reader may still
  // unescape its value.
  class Table {
   public:
    Table(std::vector<Attribute>& out, std::deque<std::string>& store)
        : m_out(out), m_base(out.size()), m_last{{}, TagValue{{}, &store}} {}

    std::size_t size() const { return m_out.size() - m_base; }
    Entry* end() { return nullptr; }

    template <class Name, class Value>
    Entry* emplace_hint(Entry*, std::piecewise_construct_t, std::tuple<Name> name, std::tuple<Value> value) {
      const std::string_view key(std::get<0>(name));
      if (m_out.size() != m_base) {
        if (!Before(m_out.back().name, key)) throw NotPlain{};
        m_out.back().value = m_last.second.text;
      }
      m_last.first = key;
      m_last.second.text = std::string_view(std::get<0>(value));
      m_out.push_back(Attribute{key, m_last.second.text});
      return &m_last;
    }
    // Never reached: a repeated name has ended the tag in emplace_hint.
    Entry* erase(Entry*) { throw NotPlain{}; }

    // The last value, as the reader left it.
    void Deliver() {
      if (m_out.size() != m_base) m_out.back().value = m_last.second.text;
    }

   private:
    // As std::string orders names, byte by byte: a call to memcmp costs
    // more than comparing names this short.
    static bool Before(std::string_view a, std::string_view b) {
      const std::size_t common = a.size() < b.size() ? a.size() : b.size();
      for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
      }
      return a.size() < b.size();
    }

    std::vector<Attribute>& m_out;
    std::size_t m_base;
    Entry m_last;
  };

  struct Node {
    Table table;
    std::string_view name;
  };

  static Table& Attributes(Node& node) { return node.table; }
  static void SetName(Node& node, std::string_view name) { node.name = name; }

  template <class... Value>
  [[noreturn]] static void Raise(const Failure&, const Value&...) {
    throw NotPlain{};
  }
};

// One start tag read.
struct PlainTag {
  std::string_view name;
  std::size_t end;  // past "/>" or ">"
  bool has_body;    // ended by ">"
};

// Reads the start tag at `at` of `xml`, its attributes appended to `out` in
// text order; NotPlain where the tag is not the writer's form or does not
// read (and then `out` may hold some of its attributes).
template <class Attribute>
PlainTag ReadPlainStartTag(const std::string& xml, std::size_t at, std::vector<Attribute>& out,
                           std::deque<std::string>& store) {
  using B = TagBinding<Attribute>;
  typename B::Node node{typename B::Table(out, store), {}};
  NoObserver none;
  const reader_detail::StartTag tag = reader_detail::ReadStartTag<B>(node, xml, at, none);
  node.table.Deliver();
  return PlainTag{node.name, tag.end, tag.has_body};
}

// The name of the element whose start tag begins at `at`, as the reader
// reads it; empty where there is no '<' at `at`, the name does not end or
// holds an escape.
inline std::string_view PlainNameAt(const std::string& xml, std::size_t at) {
  if (at >= xml.size() || xml[at] != '<') return {};
  bool escapes = false;
  const std::size_t end = FindUnescapedFrom(xml.data(), xml.size(), at + 1, reader_detail::NameEnd{}, escapes);
  if (end == kNotFound || escapes) return {};
  return std::string_view(xml.data() + at + 1, end - at - 1);
}

// The end of the element whose start tag begins at `at`, found loosely: by
// the nesting of start tags, "/>" and end tags, whatever their names, in
// time linear in what it passes and with no memory of its own; kNotFound
// where the text ends first or a '/' stands where no tag ends. A caller
// that skips an element this way reads it properly later or not at all.
inline std::size_t SkipElement(const std::string& xml, std::size_t at) {
  const char* const data = xml.data();
  const std::size_t size = xml.size();
  if (at >= size || data[at] != '<') return kNotFound;
  std::size_t open = 1;
  std::size_t p = at + 1;
  bool escapes = false;
  for (;;) {
    const std::size_t q = FindUnescapedFrom(data, size, p, AnyOf<'<', '/'>{}, escapes);
    if (q == kNotFound || q + 1 >= size) return kNotFound;
    if (data[q] == '<') {
      if (data[q + 1] != '/') {
        ++open;
        p = q + 1;
        continue;
      }
      const std::size_t e = FindUnescapedFrom(data, size, q + 2, AnyOf<'>'>{}, escapes);
      if (e == kNotFound) return kNotFound;
      p = e + 1;
    } else {
      if (data[q + 1] != '>') return kNotFound;
      p = q + 2;
    }
    if (--open == 0) return p;
  }
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_TAG_READER_H_
