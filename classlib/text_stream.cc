#include <new>
#include <string>
#include <utility>

#include "classlib/element_access.h"
#include "core/element_ops.h"
#include "core/text_form.h"
#include "core/writer.h"
#include "quorxml/describe.h"

namespace quorxml::detail {

// The text and the writer that appends to it, held apart from the exported
// class so that its layout stays the library's own.
struct TextStream::Impl {
  std::string text;
  core::TagWriter writer{text};
};

TextStream::TextStream() : m_impl(new Impl) {}
TextStream::~TextStream() { delete m_impl; }

const char* TextStream::StartTag(std::string_view name) { return m_impl->writer.StartTag(name); }

void TextStream::Attribute(std::string_view key, std::string_view value) { m_impl->writer.Attribute(key, value); }

void TextStream::IntegerAttribute(std::string_view key, long long value) {
  m_impl->writer.FormattedAttribute(key, core::kNumberRoom, [&](char* at) { return core::FormatIntegerTo(at, value); });
}

void TextStream::UnsignedAttribute(std::string_view key, unsigned long long value) {
  m_impl->writer.FormattedAttribute(key, core::kNumberRoom, [&](char* at) { return core::FormatIntegerTo(at, value); });
}

void TextStream::FloatAttribute(std::string_view key, float value) {
  m_impl->writer.FormattedAttribute(key, core::kNumberRoom, [&](char* at) { return core::FormatFloatingTo(at, value); });
}

void TextStream::DoubleAttribute(std::string_view key, double value) {
  m_impl->writer.FormattedAttribute(key, core::kNumberRoom, [&](char* at) { return core::FormatFloatingTo(at, value); });
}

void TextStream::CloseStartTag(bool hasChildren, bool inUnnamedParent) {
  m_impl->writer.CloseStartTag(hasChildren, inUnnamedParent);
}

void TextStream::EndTag(const char* name, std::size_t size) { m_impl->writer.EndTag(name, size); }

std::string TextStream::Finish() {
  m_impl->writer.Finish();
  return std::move(m_impl->text);
}

bool StoresAsName(const std::string& name, bool element) {
  // The checks AddElement and AddAttribute make, asked once per field of a
  // type rather than per object.
  try {
    if (element) {
      core::CheckElementName<ElementAccess>(name);
    } else {
      core::CheckAttributeName<ElementAccess>(name);
    }
  } catch (const QuorResult&) {
    return false;
  }
  return true;
}

}  // namespace quorxml::detail
