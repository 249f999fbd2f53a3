/*
 * Prints a document as an indented outline on standard output, one line per element with its
 * attributes after the name. The whole tree is loaded before the first line goes out, so an input
 * that fails to load prints no partial outline.
 */
#include <algorithm>
#include <string>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// Indentation stops growing here, so that a very deep tree does not turn into
// lines of nothing but spaces; deeper lines say their level instead.
constexpr std::size_t kIndentedLevels = 32;

}  // namespace

int Show(const ShowOptions& options) {
  // Declared outside the block because the walk needs it after the input text is freed; the tree
  // must not point into that text.
  Document document;
  {
    const std::string text = ReadInput(options.file);
    document = LoadReported(text, options.file, options.strict, "show");
  }
  const Palette palette = Palette::For(1);

  Output out;
  std::string line;
  Walk(*document.root, [&](const CQuorElement& node, std::size_t level) {
    line.clear();
    line.append(2 * std::min(level, kIndentedLevels), ' ');
    // Level 32 gets 64 spaces and no marker; level 40 gets the same 64 spaces, then "[40] ".
    if (level > kIndentedLevels) {
      line.append(palette.marker).append("[").append(std::to_string(level)).append("] ").append(palette.reset);
    }
    line.append(palette.element);
    AppendName(line, ElementAccess::Name(node), palette, palette.element);
    line.append(palette.reset);
    for (const auto& [name, value] : ElementAccess::Attributes(node)) {
      line.push_back(' ');
      line.append(palette.attribute);
      AppendName(line, name, palette, palette.attribute);
      line.append(palette.reset).append("=\"").append(palette.value);
      AppendVisible(line, value, Quoting::kQuoted, palette, palette.value);
      line.append(palette.reset).append("\"");
    }
    line.push_back('\n');
    out.Put(line);
  });
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
