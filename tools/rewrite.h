#ifndef QUORXML_TOOLS_REWRITE_H_
#define QUORXML_TOOLS_REWRITE_H_

// The one way every command that changes a text writes it: the tree goes out
// in canonical form, with the file's own line end; in place through
// ReplaceFile, and only when writing loses nothing of what the reader
// accepted, unless forced.

#include <string>
#include <vector>

#include "quorxml/element.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/platform.h"

namespace quorxml::tool {

struct WriteOptions {
  const char* command;   // names the command in messages
  std::string file;      // read, and rewritten when in_place
  bool in_place = true;  // else the result goes to standard output
  bool force = false;    // write even what loses part of the input
  bool strict = false;   // anything the tree does not hold of the input is a failure
  double lock_timeout = kDefaultLockTimeout;  // seconds to wait for the file's lock
  bool lock = true;      // in place, hold the file's lock from the reading on
};

struct Source {
  std::string text;
  Document document;
  platform::FileLock lock;  // held until the text is written back
};

// Reads the file for a command that will write it. In place, a file that
// cannot be rewritten is refused before anything is read, the file's lock
// is taken (unless options.lock is false) and held by the Source, so that
// no other run writes the file between this reading and the writing back,
// and a text whose
// tree does not hold all of it is refused (exit 1, each loss named) unless
// forced; otherwise each loss is a warning naming the file. With strict,
// any loss is a failure, forced or not.
// `again` is the text of an earlier reading by the same command (edit reads
// before and after the editor): the warnings given then are not repeated
// for the same text.
Source ReadForRewrite(const WriteOptions& options, const std::string* again = nullptr);

// The text of `root` in canonical form, followed by the line end of `source`.
std::string CanonicalText(JQuorElement& root, const Source& source);

// Writes `text`: to standard output, or over the file unless it holds that
// text already (a file left alone keeps its times).
void WriteBack(const WriteOptions& options, const Source& source, const std::string& text);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_REWRITE_H_
