#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"

namespace quorxml::tool {

// The canonical form of a text is what the writer makes of the tree that the
// reader builds from it: sorted, short forms, only the escapes that are
// needed, each repeated name resolved as the reader resolves it (the later
// one wins). A file's own line end after the root element is kept; any other
// text after it is dropped, as the factory ignores it.
int Fmt(const FmtOptions& options) {
  if (options.in_place && IsStandardInput(options.file)) {
    throw ToolError{kExitUsage, "quorxml fmt: --in-place needs a FILE, not standard input"};
  }
  const std::string text = ReadInput(options.file);
  std::string canonical;
  {
    const Document document = Load(text);
    document.root->Persist(&canonical);
    const Tail tail = TailAfter(text, document.end);
    canonical.append(tail.line_end);
    if (!tail.text.empty() && !options.check) {
      std::fprintf(stderr, "warning: dropped the text after the root element: %zu byte%s from %s\n",
                   tail.text.size(), tail.text.size() == 1 ? "" : "s", Where(text, document.end).c_str());
    }
  }

  if (options.check) {
    if (canonical == text) return kExitOk;
    const auto differ = std::mismatch(text.begin(), text.end(), canonical.begin(), canonical.end());
    const auto at = static_cast<std::size_t>(differ.first - text.begin());
    std::fprintf(stderr, "%s is not in canonical form: the first difference is at position %zu (%s)\n",
                 DisplayName(options.file).c_str(), at, Where(text, at).c_str());
    return kExitInvalid;
  }
  if (options.in_place) {
    // An unchanged file is left alone, modification time and all.
    if (canonical != text) ReplaceFile(options.file, canonical);
    return kExitOk;
  }
  Output out;
  out.Put(canonical);
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
