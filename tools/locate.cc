/*
 * Turns a byte offset into a line and column by counting the line feeds before it, so a line feed
 * belongs to the line it ends. An offset past the end counts as the end. Locator keeps its last
 * position, line number and line start together and scans on from there.
 */
#include "tools/locate.h"

#include <algorithm>
#include <cstring>

namespace quorxml::tool {

LineColumn Locate(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  const std::string_view before = text.substr(0, position);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t newline = before.rfind('\n');
  // In "ab\ncd" position 4 has its last line feed at 2, so the line starts at 3 and the column is
  // 4 - 3 + 1 = 2.
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return LineColumn{line, position - line_start + 1};
}

std::string Where(std::string_view text, std::size_t position) {
  const LineColumn at = Locate(text, position);
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

LineColumn Locator::At(std::size_t position) {
  position = std::min(position, text_.size());
  // Line feeds are counted forwards only, so going back resets all three fields together.
  if (position < position_) position_ = 0, line_ = 1, line_start_ = 0;
  const char* const data = text_.data();
  for (const char* at = data + position_; at < data + position;) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(data + position - at));
    if (newline == nullptr) break;
    ++line_;
    at = static_cast<const char*>(newline) + 1;
    line_start_ = static_cast<std::size_t>(at - data);
  }
  position_ = position;
  return LineColumn{line_, position - line_start_ + 1};
}

std::string Locator::Where(std::size_t position) {
  const LineColumn at = At(position);
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace quorxml::tool
