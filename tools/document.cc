#include "tools/document.h"

#include <algorithm>
#include <cstdlib>

#include "quorxml/result.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// The reader's messages that name a position end in "at position N.".
bool PositionIn(const std::string& message, std::size_t* position) {
  static constexpr std::string_view kMarker = " at position ";
  const std::size_t at = message.rfind(kMarker);
  if (at == std::string::npos) return false;
  std::size_t i = at + kMarker.size();
  const std::size_t first = i;
  std::size_t value = 0;
  while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
    value = value * 10 + static_cast<std::size_t>(message[i] - '0');
    ++i;
  }
  if (i == first || i + 1 != message.size() || message[i] != '.') return false;
  *position = value;
  return true;
}

// How much of a long line the excerpt shows around the position, in bytes of
// the text.
constexpr std::size_t kBefore = 60;
constexpr std::size_t kAfter = 40;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

LineColumn Locate(std::string_view text, std::size_t position) {
  position = std::min(position, text.size());
  const std::string_view before = text.substr(0, position);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return LineColumn{line, position - line_start + 1};
}

std::string Where(std::string_view text, std::size_t position) {
  const LineColumn at = Locate(text, position);
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

std::string DescribeReaderFailure(const std::string& text, const std::string& message) {
  std::string out = VisibleMessage(message);
  std::size_t position = 0;
  if (!PositionIn(message, &position) || position > text.size()) return out;

  const std::string_view all(text);
  const std::size_t newline = position == 0 ? std::string_view::npos : all.rfind('\n', position - 1);
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  std::size_t line_end = all.find('\n', position);
  if (line_end == std::string_view::npos) line_end = all.size();

  // A window of the line around the position, its edges moved off the middle
  // of a UTF-8 sequence.
  std::size_t from = position - line_start > kBefore ? position - kBefore : line_start;
  while (from < position && IsContinuation(all[from])) ++from;
  std::size_t to = line_end - position > kAfter ? position + kAfter : line_end;
  while (to < line_end && IsContinuation(all[to])) ++to;

  std::string excerpt = from > line_start ? "..." : "";
  AppendVisible(excerpt, all.substr(from, position - from), Quoting::kNone);
  const std::size_t caret = Columns(excerpt);
  AppendVisible(excerpt, all.substr(position, to - position), Quoting::kNone);
  if (to < line_end) excerpt.append("...");

  out.append("\n  ").append(Where(text, position)).append(":\n    ");
  out.append(excerpt).append("\n    ");
  out.append(caret, ' ').append("^");
  return out;
}

Document Load(const std::string& text, const std::string& file) {
  Document document;
  document.root = std::make_unique<CQuorElement>();
  unsigned int position = 0;
  try {
    // LoadElement takes its own copy, which leaves `text` for the report.
    document.root->LoadElement(text, &position);
  } catch (const QuorResult& failure) {
    std::string report = DescribeReaderFailure(text, failure.what());
    if (text.empty()) report += "\n  " + DisplayName(file) + " is empty: there is no element to read";
    throw ToolError{kExitInvalid, report};
  }
  document.end = position;
  return document;
}

Tail TailAfter(std::string_view text, std::size_t end) {
  const std::string_view rest = text.substr(std::min(end, text.size()));
  if (rest == "\n" || rest == "\r\n") return Tail{rest, {}};
  return Tail{{}, rest};
}

}  // namespace quorxml::tool
