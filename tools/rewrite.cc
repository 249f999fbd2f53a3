#include "tools/rewrite.h"

#include <cstdio>

#include "tools/io.h"

namespace quorxml::tool {

Source ReadForRewrite(const WriteOptions& options) {
  if (options.in_place) RequireRewritable(options.file);
  Source source;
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
  ReportLosses(source.document, options.file, options.strict, options.command);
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
