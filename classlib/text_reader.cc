#include <deque>
#include <string>
#include <vector>

#include "core/reader.h"
#include "core/tag_reader.h"
#include "quorxml/describe.h"

namespace quorxml::detail {

// The text and the unescaped values of the tags being read, held apart from
// the exported class so that its layout stays the library's own.
struct TextReader::Impl {
  const std::string& text;
  std::deque<std::string> unescaped;
};

TextReader::TextReader(const std::string& text) : m_impl(new Impl{text, {}}) {}
TextReader::~TextReader() { delete m_impl; }

bool TextReader::StartTag(std::size_t at, TextTag& tag, std::vector<TextAttribute>& attributes) {
  // Most texts hold no escapes: an empty store is asked for no size.
  const bool none = m_impl->unescaped.empty();
  const std::size_t held = none ? 0 : m_impl->unescaped.size();
  try {
    const core::PlainTag read = core::ReadPlainStartTag(m_impl->text, at, attributes, m_impl->unescaped);
    tag.name = read.name;
    tag.end = read.end;
    tag.hasBody = read.has_body;
    tag.held = held;
    tag.unescaped = none ? !m_impl->unescaped.empty() : m_impl->unescaped.size() != held;
    return true;
  } catch (...) {
    Release(held);
    // Not the writer's form, or no memory for it: the tree's read tells.
    return false;
  }
}

std::string_view TextReader::NameAt(std::size_t at) const { return core::PlainNameAt(m_impl->text, at); }

std::size_t TextReader::Skip(std::size_t at) const { return core::SkipElement(m_impl->text, at); }

bool TextReader::EndTagAt(std::size_t at, const TextTag& tag) const {
  const std::string& text = m_impl->text;
  return core::reader_detail::EndTagAt(text, at, static_cast<std::size_t>(tag.name.data() - text.data()),
                                       tag.name.size());
}

void TextReader::Release(std::size_t held) {
  while (m_impl->unescaped.size() > held) m_impl->unescaped.pop_back();
}

}  // namespace quorxml::detail
