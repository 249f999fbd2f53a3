#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/rewrite.h"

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
  if (options.check) {
    const std::string text = ReadInput(options.file);
    std::string canonical;
    {
      const Document document = LoadReported(text, options.file, options.strict, "fmt");
      document.root->Persist(&canonical);
      canonical.append(TailAfter(text, document.end).line_end);
    }
    if (canonical == text) return kExitOk;
    const auto differ = std::mismatch(text.begin(), text.end(), canonical.begin(), canonical.end());
    const auto at = static_cast<std::size_t>(differ.first - text.begin());
    std::fprintf(stderr, "%s is not in canonical form: the first difference is at position %zu (%s)\n",
                 DisplayName(options.file).c_str(), at, Where(text, at).c_str());
    return kExitInvalid;
  }

  const WriteOptions write{"fmt", options.file, options.in_place, options.force, options.strict, options.lock_timeout};
  Source source = ReadForRewrite(write);
  const std::string canonical = CanonicalText(*source.document.root, source);
  source.document.root.reset();  // the tree is no longer needed while writing
  WriteBack(write, source, canonical);
  return kExitOk;
}

}  // namespace quorxml::tool
