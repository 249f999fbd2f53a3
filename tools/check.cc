/*
 * Loads a document, walks its tree to count elements, attributes and depth, and prints one summary
 * line on standard output. Losses recorded while loading go to standard error afterwards, one line
 * each. They change the exit code only in strict mode.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int Check(const CheckOptions& options) {
  const std::string text = ReadInput(options.file);
  const Document document = Load(text, options.file);

  std::size_t elements = 0, attributes = 0, depth = 0;
  Walk(*document.root, [&](const CQuorElement& node, std::size_t level) {
    ++elements;
    attributes += ElementAccess::Attributes(node).size();
    if (level + 1 > depth) depth = level + 1;
  });

  std::string line = VisibleName(ElementAccess::Name(*document.root));
  // The byte count is where reading ended, which need not be the size of the input.
  line += ": " + Count(elements, "element", "elements") + ", " + Count(attributes, "attribute", "attributes") +
          ", depth " + std::to_string(depth) + ", " + Count(document.end, "byte", "bytes") + " read\n";
  Output out;
  out.Put(line);
  // Flushed before the losses are reported, so the summary is handed over first.
  out.Flush();

  // What the reader accepted but the tree does not hold: a warning each, or
  // with --strict a failure.
  const std::string name = DisplayName(options.file);
  for (const std::string& loss : document.losses) {
    std::fprintf(stderr, "%s%s: %s\n", options.strict ? "" : "warning: ", name.c_str(), loss.c_str());
  }
  return document.losses.empty() || !options.strict ? kExitOk : kExitInvalid;
}

}  // namespace quorxml::tool
