#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/findings.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// "bytes 12-40 (line 1, column 13)": `to` is past the last byte.
std::string Bytes(const std::string& text, std::size_t from, std::size_t to) {
  std::string range = to - from == 1 ? "byte " + std::to_string(from)
                                     : "bytes " + std::to_string(from) + "-" + std::to_string(to - 1);
  return range + " (" + Where(text, from) + ")";
}

// The reader's message on one line, for a list entry.
std::string FirstLine(const std::string& message) { return VisibleMessage(message.substr(0, message.find('\n'))); }

}  // namespace

// What a damaged text holds intact is what the reader read before the damage:
// every complete element and, in the element being read, its name and its
// complete attributes. Read once more up to there, with that element's start
// tag closed, the lenient reader closes the open elements at the end, and
// the writer puts the tree in canonical form. The repeated names and the
// text after the root are dropped as the reader drops them.
int Recover(const RecoverOptions& options) {
  const std::string text = ReadInput(options.file);
  const std::string name = DisplayName(options.file);

  Reading reading = Read(text);
  std::vector<Dropped> dropped;
  std::string line_end;
  const bool damaged = reading.failed;
  if (!damaged) {
    line_end = TailAfter(text, reading.document.end).line_end;
  } else {
    const Stop stop = reading.stop;
    if (!stop.any_intact) {
      throw ToolError{kExitInvalid, "quorxml recover: " + name +
                                        " does not begin with an element name: there is nothing to recover\n" +
                                        DescribeReaderFailure(text, options.file, reading.message, stop)};
    }
    const std::string message = reading.message;
    std::string intact = text.substr(0, stop.intact_end);
    if (stop.intact_closes) intact.push_back('>');
    reading = Read(intact);
    if (reading.failed) {
      throw ToolError{kExitInvalid, "quorxml recover: internal error: the intact part of " + name +
                                        " does not read: " + FirstLine(reading.message)};
    }
    if (stop.intact_end < text.size()) {
      dropped.push_back(Dropped{"the rest of the text, from the damage in " + stop.element, stop.intact_end,
                                text.size(), "reading failed there: " + FirstLine(message)});
    }
  }
  Document& document = reading.document;
  dropped.insert(dropped.begin(), document.dropped.begin(), document.dropped.end());

  std::string canonical;
  document.root->Persist(&canonical);
  canonical.append(line_end);
  Output out;
  out.Put(canonical);
  out.Flush();

  for (const Dropped& part : dropped) {
    std::fprintf(stderr, "quorxml recover: dropped from %s %s, %s: %s\n", name.c_str(), part.what.c_str(),
                 Bytes(text, part.from, part.to).c_str(), part.why.c_str());
  }
  // A damaged text leaves open what the damage cut, which the dropped part
  // above names; a text that only ends early, or whose damage dropped
  // nothing (a start tag cut after a complete attribute), says what was
  // closed.
  if (!document.truncation.empty() && (!damaged || dropped.empty())) {
    std::fprintf(stderr, "quorxml recover: closed what %s leaves open: %s\n", name.c_str(),
                 document.truncation.c_str());
  }
  return dropped.empty() ? kExitOk : kExitInvalid;
}

}  // namespace quorxml::tool
