#include "grel/format.h"

#include <utility>

namespace Grel {

GrelFormat::GrelFormat(std::string format) : m_format(std::move(format)) {}

GrelFormat& GrelFormat::operator<<(const GrelBSTR& value) {
  m_stream << value.ToString();
  AfterInsertion();
  return *this;
}

GrelFormat& GrelFormat::operator<<(const std::string& value) {
  m_stream << value;
  AfterInsertion();
  return *this;
}

void GrelFormat::AfterInsertion() {
  // Only "%1" exists, so later values are read and dropped; the stream is
  // emptied for each so that a value never runs into the next.
  if (!m_haveFirst) {
    m_first = m_stream.str();
    m_haveFirst = true;
  }
  m_stream.str(std::string());
  m_stream.clear();
}

GrelFormat::operator std::string() const {
  if (!m_haveFirst) return m_format;
  static constexpr char kPlaceholder[] = "%1";
  std::string text;
  std::string::size_type from = 0;
  for (;;) {
    std::string::size_type at = m_format.find(kPlaceholder, from);
    if (at == std::string::npos) break;
    text.append(m_format, from, at - from);
    // The value is inserted as it is: a "%1" inside it is not expanded.
    text += m_first;
    from = at + sizeof kPlaceholder - 1;
  }
  text.append(m_format, from, std::string::npos);
  return text;
}

}  // namespace Grel
