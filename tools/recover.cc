#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/findings.h"
#include "tools/io.h"
#include "tools/locate.h"
#include "tools/salvage.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// Byte ranges count from 0 and name the first and the last byte:
// "bytes 12-40" is 29 bytes, "byte 12" one, and "at byte 12" a place
// between two bytes, where something was closed and nothing dropped.
std::string Bytes(Locator& locate, std::size_t from, std::size_t to) {
  std::string range = to == from       ? "at byte " + std::to_string(from)
                      : to - from == 1 ? "byte " + std::to_string(from)
                                       : "bytes " + std::to_string(from) + "-" + std::to_string(to - 1);
  return range + " (" + locate.Where(from) + ")";
}

// The reader's message on one line, for a list entry.
std::string FirstLine(const std::string& message) { return VisibleMessage(message.substr(0, message.find('\n'))); }

}  // namespace

// The tags of the text that are sound, read as one text by the lenient
// reader (tools/salvage.h), and the tree written in canonical form. The
// repeated names are dropped as the reader drops them.
int Recover(const RecoverOptions& options) {
  const std::string text = ReadInput(options.file);
  const std::string name = DisplayName(options.file);

  const Salvage salvage = SalvageText(text);
  if (salvage.utf16) {
    throw ToolError{kExitInvalid, "quorxml recover: " + name +
                                      " is UTF-16 (it begins with a UTF-16 byte-order mark): the reader takes UTF-8 "
                                      "texts only; convert it (iconv -f UTF-16 -t UTF-8) and recover that"};
  }
  if (!salvage.rooted) {
    const Findings findings = Findings::Find(text);
    throw ToolError{kExitInvalid, "quorxml recover: " + name +
                                      " does not begin with an element name: there is nothing to recover\n" +
                                      DescribeReaderFailure(text, options.file, findings.stop.message, findings.stop)};
  }

  const std::string& kept = salvage.repaired;
  // Before the tree, so that what the observer holds is let go first.
  Findings findings =
      Findings::Find(kept, text, [&salvage](std::size_t at) { return salvage.Original(at); });
  std::unique_ptr<CQuorElement> root = std::make_unique<CQuorElement>();
  unsigned int position = 0;
  try {
    root->LoadElement(kept, &position);
  } catch (const QuorResult& failure) {
    throw ToolError{kExitInvalid, "quorxml recover: internal error: the intact part of " + name +
                                      " does not read: " + FirstLine(failure.what())};
  }

  struct Entry {
    std::size_t from, to;
    std::string what, why;
  };
  std::vector<Entry> dropped;
  for (const Region& region : salvage.regions) dropped.push_back(Entry{region.from, region.to, region.what, region.why});
  for (const Dropped& part : findings.dropped) dropped.push_back(Entry{part.from, part.to, part.what, part.why});
  std::stable_sort(dropped.begin(), dropped.end(), [](const Entry& a, const Entry& b) { return a.from < b.from; });

  std::string canonical;
  root->Persist(&canonical);
  canonical.append(salvage.line_end);
  Output out;
  out.Put(canonical);
  out.Flush();

  Locator locate(text);
  for (const Entry& part : dropped) {
    if (part.to == part.from) {
      std::fprintf(stderr, "quorxml recover: %s in %s %s: %s\n", part.what.c_str(), name.c_str(),
                   Bytes(locate, part.from, part.to).c_str(), part.why.c_str());
    } else {
      std::fprintf(stderr, "quorxml recover: dropped from %s %s, %s: %s\n", name.c_str(), part.what.c_str(),
                   Bytes(locate, part.from, part.to).c_str(), part.why.c_str());
    }
  }
  // A text that only ends early says what was closed.
  if (!findings.truncation.empty() && salvage.regions.empty()) {
    std::fprintf(stderr, "quorxml recover: closed what %s leaves open: %s\n", name.c_str(),
                 findings.truncation.c_str());
  }
  return dropped.empty() ? kExitOk : kExitInvalid;
}

}  // namespace quorxml::tool
