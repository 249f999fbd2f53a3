#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/json.h"
#include "tools/platform.h"
#include "tools/rewrite.h"

namespace quorxml::tool {
namespace {

// The JSON that the user edits: a file of its own in the temporary folder.
// It is removed when the edit is done with, and kept, with its name printed,
// whenever the user's work could not be stored.
class EditFile {
 public:
  EditFile() { fd_ = platform::CreateEditFile(path_); }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;
  ~EditFile() {
    if (fd_ >= 0) ::close(fd_);
    // The editor may have put an (empty) folder in the file's place.
    if (!keep_ && ::unlink(path_.c_str()) != 0 && errno != ENOENT) ::rmdir(path_.c_str());
  }
  int fd() const { return fd_; }
  void Close() {
    if (::close(fd_) != 0) {
      fd_ = -1;
      throw ToolError{kExitInvalid, "quorxml edit: cannot write '" + path_ + "': " + std::strerror(errno)};
    }
    fd_ = -1;
  }
  const std::string& path() const { return path_; }
  // The user's edit outlives the command; says where it is.
  std::string Keep() {
    keep_ = true;
    return "quorxml edit: your edit is kept in '" + path_ + "'";
  }

 private:
  int fd_ = -1;
  std::string path_;
  bool keep_ = false;
};

std::string Editor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return platform::DefaultEditor();
}

}  // namespace

// The pretty JSON form in the user's editor; what comes back is built
// through the building operations and written like fmt --in-place writes.
// The original is replaced only by a tree built whole, and an edit that
// cannot be stored stays in its file.
int Edit(const EditOptions& options) {
  if (IsStandardInput(options.file)) {
    throw ToolError{kExitUsage, "quorxml edit: needs a FILE to edit, not standard input"};
  }
  const WriteOptions write{"edit", options.file, true, options.force, options.strict};
  Source source = ReadForRewrite(write);
  const json::Strings strings = options.latin1 ? json::Strings::kBytes : json::Strings::kUtf8;

  EditFile edit;
  {
    Output out(edit.fd());
    json::WriteTree(out, *source.document.root, strings, true);
    out.Flush();
  }
  edit.Close();
  source.document.root.reset();
  const std::string before = ReadInput(edit.path());
  const std::string unchanged = "; " + DisplayName(options.file) + " is unchanged";

  const std::string failure = platform::RunEditor(Editor(), edit.path());
  std::string after;
  try {
    after = ReadInput(edit.path());
  } catch (const ToolError& error) {
    // The editor removed the JSON or put something unreadable in its place:
    // there is no edit to keep.
    const std::string failed = failure.empty() ? "" : "quorxml edit: " + failure + "\n";
    throw ToolError{kExitInvalid, failed + error.message + unchanged};
  }
  if (!failure.empty()) {
    if (after == before) throw ToolError{kExitInvalid, "quorxml edit: " + failure + unchanged};
    throw ToolError{kExitInvalid, "quorxml edit: " + failure + unchanged + "\n" + edit.Keep()};
  }
  if (after == before) {
    std::fprintf(stderr, "quorxml edit: no changes%s\n", unchanged.c_str());
    return kExitOk;
  }

  try {
    std::unique_ptr<JQuorElement> tree = json::BuildTree(after, strings);
    const std::string text = CanonicalText(*tree, source);
    tree.reset();
    // Someone else may have written the file in the meantime.
    if (ReadInput(options.file) != source.text) {
      throw ToolError{kExitInvalid, "quorxml edit: " + DisplayName(options.file) + " was changed by another hand during the edit"};
    }
    WriteBack(write, source, text);
  } catch (const ToolError& error) {
    throw ToolError{error.code, error.message + "\n" + edit.Keep() + unchanged};
  } catch (const std::bad_alloc&) {
    throw ToolError{kExitInvalid, "quorxml: out of memory\n" + edit.Keep() + unchanged};
  }
  return kExitOk;
}

}  // namespace quorxml::tool
