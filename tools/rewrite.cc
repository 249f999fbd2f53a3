#include "tools/rewrite.h"

#include <cstdio>

#include "tools/io.h"
#include "tools/platform.h"

namespace quorxml::tool {

namespace {

// A file with more than one name (hard link) is replaced under the one name
// only: the others keep the old text, and the names no longer agree. That
// is refused unless forced, as a loss is: a warning is easily missed in a
// script, and the split is not seen until someone reads the other name.
void CheckLinks(const WriteOptions& options, unsigned long links, bool warn) {
  if (links <= 1) return;
  const std::string file = DisplayName(options.file);
  const std::string split = "has " + std::to_string(links) +
                            " names (hard links); the new text would replace this name only and the others would "
                            "keep the old one";
  std::fflush(stdout);
  if (!options.force) {
    throw ToolError{kExitInvalid, std::string("quorxml ") + options.command + ": " + file + " is unchanged: it " +
                                      split + "; --force writes it all the same"};
  }
  if (warn) std::fprintf(stderr, "warning: %s %s\n", file.c_str(), split.c_str());
}

}  // namespace

Source ReadForRewrite(const WriteOptions& options, const std::string* again) {
  Source source;
  if (options.in_place) {
    CheckLinks(options, RequireRewritable(options.file), again == nullptr);
    if (options.lock) source.lock = platform::LockForRewrite(options.file, options.command, options.lock_timeout);
  }
  source.text = ReadInput(options.file);
  source.document = Load(source.text, options.file);
  const std::vector<std::string>& losses = source.document.losses;
  if (losses.empty()) return source;

  std::fflush(stdout);
  if (options.in_place && !options.force && !options.strict) {
    for (const std::string& loss : losses) std::fprintf(stderr, "quorxml %s: %s\n", options.command, loss.c_str());
    throw ToolError{kExitInvalid, std::string("quorxml ") + options.command + ": " + DisplayName(options.file) +
                                      " is unchanged: its canonical form would lose or hide what is above; --force "
                                      "writes it all the same"};
  }
  if (again == nullptr || *again != source.text || options.strict) {
    ReportLosses(source.document, options.file, options.strict, options.command);
  }
  return source;
}

std::string CanonicalText(JQuorElement& root, const Source& source) {
  std::string text;
  root.Persist(&text);
  text.append(TailAfter(source.text, source.document.end).line_end);
  return text;
}

void WriteBack(const WriteOptions& options, const Source& source, const std::string& text) {
  if (options.in_place) {
    if (text != source.text) ReplaceFile(options.file, text);
    return;
  }
  Output out;
  out.Put(text);
  out.Flush();
}

}  // namespace quorxml::tool
