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
    return std::string(ForeignName(tag)) + " stands here, which the reader takes for an element: quorxml recover drops it";
  }
  return "";
}

}  // namespace

// check reads with the reader's observer alone, over a tree of names that
// is let go element by element: it holds the text and the open elements,
// never the tree.
int Check(const CheckOptions& options) {
  const std::string text = ReadInput(options.file);
  Findings findings = Findings::Find(text);
  if (findings.stop.failed) {
    Stop& stop = findings.stop;
    const std::string hint = Hint(text, stop);
    // A comment or declaration read as an element takes in the rest of the
    // text; that it then ends inside a tag says nothing of a cut.
    const Foreign tag = ForeignAt(text, stop.tag_at);
    if (tag == Foreign::kDeclaration || tag == Foreign::kComment || tag == Foreign::kMarkup) stop.ends_inside.clear();
    std::string report = DescribeReaderFailure(text, options.file, stop.message, stop);
    if (!hint.empty()) report += "\n  " + hint;
    throw ToolError{kExitInvalid, report};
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
