#include "tools/document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "quorxml/result.h"
#include "tools/io.h"
#include "tools/locate.h"
#include "tools/suspicious.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// How much of a long line the excerpt shows around the position, in bytes of
// the text.
constexpr std::size_t kBefore = 60;
constexpr std::size_t kAfter = 40;

// The top two bits of such a byte are 10: of the pair C3 A9, A9 masks to 80 and matches, while C3
// masks to C0 and does not.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What a text from other hands holds where reading stopped, and what mends
// it; empty when it is none of those.
std::string Hint(const std::string& text, const Stop& stop) {
  const Foreign mark = ForeignAt(text, 0);
  if (mark == Foreign::kUtf8Mark) {
    return "the text begins with a UTF-8 byte-order mark, which the reader does not take: quorxml recover drops it";
  }
  if (mark == Foreign::kUtf16Mark) {
    return "the text begins with a UTF-16 byte-order mark: the reader takes UTF-8 texts only; convert it "
           "(iconv -f UTF-16 -t UTF-8), then quorxml recover drops the mark";
  }
  if (stop.what == core::Reading::kElement && ForeignAt(text, stop.at) == Foreign::kWhiteSpace) {
    return std::string(stop.at == 0 ? "white space before the root element" : "white space between tags") +
           " stands here (an indented text, or line ends between tags), which the reader does not take: quorxml "
           "recover drops it";
  }
  const Foreign tag = ForeignAt(text, stop.tag_at);
  if (tag == Foreign::kDeclaration || tag == Foreign::kComment || tag == Foreign::kMarkup) {
    return std::string(ForeignName(tag)) + " stands at byte " + std::to_string(stop.tag_at) + " (" +
           Where(text, stop.tag_at) + "), which the reader takes for an element: quorxml recover drops it";
  }
  return "";
}

}  // namespace

std::string DescribeReaderFailure(const std::string& text, const std::string& file, const std::string& message,
                                  const Stop& stop) {
  std::string out = VisibleMessage(message);
  if (text.empty()) return out + "\n  " + DisplayName(file) + " is empty: there is no element to read";
  if (!stop.failed) return out;
  const std::size_t position = std::min(stop.at, text.size());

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

  out.append("\n  ").append(DisplayName(file)).append(", byte ").append(std::to_string(position));
  out.append(", ").append(Where(text, position)).append(":\n    ");
  out.append(excerpt).append("\n    ");
  out.append(caret, ' ').append("^");
  const std::string hint = Hint(text, stop);
  // A comment or declaration read as an element takes in the rest of the
  // text: that it then ends inside a tag says nothing of a cut.
  const Foreign tag = ForeignAt(text, stop.tag_at);
  const bool swallowed = tag == Foreign::kDeclaration || tag == Foreign::kComment || tag == Foreign::kMarkup;
  if (!stop.ends_inside.empty() && !swallowed) {
    out.append("\n  the text ends inside ").append(stop.ends_inside).append(", as it may when a file was cut short");
  }
  if (!hint.empty()) out.append("\n  ").append(hint);
  return out;
}

Reading Read(const std::string& text) {
  Reading reading;
  Document& document = reading.document;
  document.root = std::make_unique<CQuorElement>();
  // The same reader with an observer first, over elements that keep
  // nothing: what it holds is let go before the tree is built.
  {
    Findings findings = Findings::Find(text);
    document.losses = std::move(findings.losses);
    document.dropped = std::move(findings.dropped);
    document.truncation = std::move(findings.truncation);
    reading.stop = std::move(findings.stop);
  }
  unsigned int position = 0;
  try {
    // LoadElement takes its own copy, which leaves `text` for the report.
    document.root->LoadElement(text, &position);
  } catch (const QuorResult& failure) {
    reading.failed = true;
    reading.message = failure.what();
  }
  document.end = position;
  return reading;
}

Document Load(const std::string& text, const std::string& file) {
  Reading reading = Read(text);
  if (reading.failed) throw ToolError{kExitInvalid, DescribeReaderFailure(text, file, reading.message, reading.stop)};
  return std::move(reading.document);
}

void ReportLosses(const Document& document, const std::string& file, bool strict, const char* command) {
  if (document.losses.empty()) return;
  // Output already buffered goes first, so that it stands before the warnings where both streams
  // share a terminal.
  std::fflush(stdout);
  const std::string name = DisplayName(file);
  for (const std::string& loss : document.losses) {
    std::fprintf(stderr, "%s%s: %s\n", strict ? "" : "warning: ", name.c_str(), loss.c_str());
  }
  if (strict) {
    throw ToolError{kExitInvalid, std::string("quorxml ") + command + ": " + name +
                                      " is not exactly one element as the writer writes it (--strict)"};
  }
}

Document LoadReported(const std::string& text, const std::string& file, bool strict, const char* command) {
  Document document = Load(text, file);
  ReportLosses(document, file, strict, command);
  return document;
}

Tail TailAfter(std::string_view text, std::size_t end) {
  // Clamped because substr throws for a start past the end. Exactly one line end is set apart; two
  // line feeds come back whole as text.
  const std::string_view rest = text.substr(std::min(end, text.size()));
  if (rest == "\n" || rest == "\r\n") return Tail{rest, {}};
  return Tail{{}, rest};
}

}  // namespace quorxml::tool
