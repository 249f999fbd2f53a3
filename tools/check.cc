#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/findings.h"
#include "tools/io.h"
#include "tools/suspicious.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// check reads with the reader's observer alone, over a tree of names that
// is let go element by element: it holds the text and the open elements,
// never the tree.
int Check(const CheckOptions& options) {
  const std::string text = ReadInput(options.file);
  Findings findings = Findings::Find(text);
  if (findings.stop.failed) {
    throw ToolError{kExitInvalid, DescribeReaderFailure(text, options.file, findings.stop.message, findings.stop)};
  }

  const Totals& totals = findings.totals;
  std::string line = VisibleName(findings.RootName());
  line += ": " + Count(totals.elements, "element", "elements") + ", " +
          Count(totals.attributes, "attribute", "attributes") + ", depth " + std::to_string(totals.depth) + ", " +
          Count(findings.end, "byte", "bytes") + " read\n";
  Output out;
  out.Put(line);
  out.Flush();

  // What the reader accepted but the tree does not hold, and what reads but
  // marks damage: a warning each, or with --strict a failure.
  const std::string name = DisplayName(options.file);
  const char* prefix = options.strict ? "" : "warning: ";
  for (const std::string& loss : findings.losses) {
    std::fprintf(stderr, "%s%s: %s\n", prefix, name.c_str(), loss.c_str());
  }
  for (const Suspicious& suspect : findings.suspicious) {
    std::fprintf(stderr, "%s%s: %s\n", prefix, name.c_str(), suspect.sentence.c_str());
  }
  if (findings.more_suspicious > 0) {
    const std::string more = std::to_string(findings.more_suspicious) +
                             " more names or values that mark damage, past the first " +
                             std::to_string(Findings::kNamedSuspicious) + " above";
    std::fprintf(stderr, "%s%s: %s\n", prefix, name.c_str(), more.c_str());
  }
  const bool clean = findings.losses.empty() && findings.suspicious.empty();
  return clean || !options.strict ? kExitOk : kExitInvalid;
}

}  // namespace quorxml::tool
