#ifndef QUORXML_TOOLS_DOCUMENT_H_
#define QUORXML_TOOLS_DOCUMENT_H_

// One stored text read into a tree, as the factory reads it, and the walks
// that the commands make over it.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/element_access.h"
#include "quorxml/element.h"
#include "tools/findings.h"

namespace quorxml::tool {

struct Document {
  std::unique_ptr<CQuorElement> root;
  std::size_t end = 0;  // the first position after the root element
  // What the tree does not hold of the text, one sentence each (findings.h).
  std::vector<std::string> losses;
  std::vector<Dropped> dropped;
  std::string truncation;  // the loss that says the text ends before an end tag
};

// One reading of `text` from position 0 as RestoreElement reads it, with the
// reader's findings. On failure `root` keeps what the reader left in it,
// `message` is the reader's and `stop` says where it stopped.
struct Reading {
  Document document;
  bool failed = false;
  std::string message;
  Stop stop;
};
Reading Read(const std::string& text);

// Reads one element from position 0 of `text`, the content of `file`, as
// RestoreElement does, but keeps the end position and the findings. On
// failure throws ToolError with DescribeReaderFailure's report.
Document Load(const std::string& text, const std::string& file);

// The reader's message, then the file, the byte where reading stopped with
// its line and column, the line of text with a caret under that byte, and,
// when the text ends there, what it ends inside. For an empty text, that the
// file is empty.
std::string DescribeReaderFailure(const std::string& text, const std::string& file, const std::string& message,
                                  const Stop& stop);

// What every command that reads a text does with the findings: each is a
// warning on standard error naming the file; with `strict` each is printed
// and the command fails (ToolError, exit 1) naming `command`.
void ReportLosses(const Document& document, const std::string& file, bool strict, const char* command);

// Load, then ReportLosses.
Document LoadReported(const std::string& text, const std::string& file, bool strict, const char* command);

// What follows the root element. A single line feed, or carriage return and
// line feed, is how files end and is no text of its own.
struct Tail {
  std::string_view line_end;  // empty, "\n" or "\r\n"
  std::string_view text;      // anything else after the root element
};
Tail TailAfter(std::string_view text, std::size_t end);

// Walks a tree in text order without recursion: `enter(node, depth)` for each
// element before its children, `leave(node, depth)` after them; the root is
// at depth 0.
template <class Enter, class Leave>
void Walk(const CQuorElement& root, Enter&& enter, Leave&& leave) {
  using Table = quorxml::ChildTable;
  struct Frame {
    const CQuorElement* node;
    Table::const_iterator next, end;
  };
  std::vector<Frame> open;
  auto push = [&](const CQuorElement& node) {
    enter(node, open.size());
    const Table& children = ElementAccess::Children(node);
    open.push_back(Frame{&node, children.begin(), children.end()});
  };
  push(root);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.end) {
      const CQuorElement* done = top.node;
      open.pop_back();
      leave(*done, open.size());
      continue;
    }
    const CQuorElement& child = ElementAccess::Deref(top.next->second);
    ++top.next;
    push(child);  // invalidates `top`
  }
}

template <class Enter>
void Walk(const CQuorElement& root, Enter&& enter) {
  Walk(root, enter, [](const CQuorElement&, std::size_t) {});
}

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_DOCUMENT_H_
