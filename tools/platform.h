#ifndef QUORXML_TOOLS_PLATFORM_H_
#define QUORXML_TOOLS_PLATFORM_H_

// What the tool asks of the operating system beyond standard C++: opening
// files as bytes, replacing a file in one step, a private file for an edit,
// running the user's editor, telling a colour terminal. platform_posix.cc and
// platform_windows.cc each define all of it; the commands are written once
// against these declarations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorxml::tool::platform {

// Standard input and output carry the bytes of texts unchanged (Windows
// would otherwise turn line feeds into CR LF and stop at a Ctrl-Z).
void UseBinaryStandardStreams();

// A descriptor reading `file` as bytes, not inherited by child processes;
// -1 with errno set on failure.
int OpenForReading(const std::string& file);

// Throws ToolError unless `path` names a regular file that the caller may
// replace (see RequireRewritable in io.h); returns the file's number of
// names (hard links).
unsigned long CheckRewritable(const std::string& path);

// Replaces the file `path` names with `content` in one step, or leaves it
// as it was and throws ToolError (see ReplaceFile in io.h). The content's
// length has been checked. The new file is synced before the rename, and
// on POSIX the folder after it, so that a crash leaves the old text or the
// new one.
void Replace(const std::string& path, std::string_view content);

// An exclusive lock on a file for one read-modify-write, held until the
// object is destroyed (or the process ends). On POSIX it is flock on the
// file itself; on Windows, LockFileEx on a lock file beside it, as a file
// that is open cannot be replaced there.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept { *this = std::move(other); }
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
      lock_file_ = std::move(other.lock_file_);
      other.handle_ = -1;
      other.lock_file_.clear();
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }
  bool held() const { return handle_ != -1; }
  void Release() noexcept;

  std::intptr_t handle_ = -1;  // the descriptor, or the lock file's HANDLE
  std::string lock_file_;      // Windows: the lock file, removed when no one else has it open
};

// Takes the lock of the file `path` names (symbolic links followed) for
// `command`, waiting at most `seconds` for another run to release it. A
// file replaced while this run waited is locked anew. Throws ToolError
// (exit 1) when the wait is over or the file cannot be locked at all.
FileLock LockForRewrite(const std::string& path, const char* command, double seconds);

// A new file in the user's temporary folder, named quorxml-edit-*.json,
// readable and writable by the user; its descriptor, with its name in
// `path`. Throws ToolError when none can be made.
int CreateEditFile(std::string& path);

// The editor used when VISUAL and EDITOR are unset or empty.
const char* DefaultEditor();

// Runs the editor command `editor` on `file` and waits for it. Returns a
// description of its failure, or nothing when it exited 0.
std::string RunEditor(const std::string& editor, const std::string& file);

// Whether `fd` is a terminal that shows ANSI colour sequences.
bool IsColourTerminal(int fd);

}  // namespace quorxml::tool::platform

namespace quorxml::tool {

// Shared by both platforms' forms, defined in io.cc.
std::string Reason(int error);
bool WriteAll(int fd, const char* data, std::size_t size);
[[noreturn]] void CannotRewrite(const std::string& path, const std::string& why);
[[noreturn]] void LockTimedOut(const std::string& path, const char* command, double seconds);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_PLATFORM_H_
