#include <cstdio>
#include <string>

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
  const Document document = Load(text);

  std::size_t elements = 0, attributes = 0, depth = 0;
  Walk(*document.root, [&](const CQuorElement& node, std::size_t level) {
    ++elements;
    attributes += ElementAccess::Attributes(node).size();
    if (level + 1 > depth) depth = level + 1;
  });

  std::string line = VisibleName(ElementAccess::Name(*document.root));
  line += ": " + Count(elements, "element", "elements") + ", " + Count(attributes, "attribute", "attributes") +
          ", depth " + std::to_string(depth) + ", " + Count(document.end, "byte", "bytes") + " read\n";
  Output out;
  out.Put(line);
  out.Flush();

  const Tail tail = TailAfter(text, document.end);
  if (tail.text.empty()) return kExitOk;
  const std::string extent = Count(tail.text.size(), "byte", "bytes") + " from " + Where(text, document.end);
  if (options.strict) throw ToolError{kExitInvalid, "text after the root element: " + extent};
  std::fprintf(stderr, "warning: text after the root element, which the factory ignores: %s\n", extent.c_str());
  return kExitOk;
}

}  // namespace quorxml::tool
