// The tool's operating-system side on Windows. File names are the narrow
// (ANSI code page) strings that the C run-time hands to main, and are passed
// to the ...A functions as they are.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/io.h"
#include "tools/platform.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace quorxml::tool::platform {
namespace {

// The system's message for a Windows error, without the closing full stop
// and line break, so that it reads like the C run-time's.
std::string SystemReason(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length != 0 ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && std::strchr(" .\r\n", reason.back()) != nullptr) reason.pop_back();
  return reason;
}

// A name no other file in `prefix`'s folder has yet: `prefix`, then the
// process id and a counter, then `suffix`.
std::string UniqueName(const std::string& prefix, unsigned attempt, const char* suffix) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "%lx-%lx%x", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(GetTickCount()), attempt);
  return prefix + tail + suffix;
}

// Creates a new file under a unique name; its descriptor, or -1 with errno.
int CreateUnique(const std::string& prefix, const char* suffix, std::string& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = UniqueName(prefix, attempt, suffix);
    const int fd = _open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// How often a move over a file that a reader holds open is tried again, 10
// ms apart.
constexpr int kMoveAttempts = 200;

// The new file of a replacement, removed if the console's interrupt ends
// the process before the move. The handler runs on a thread of its own and
// then lets the default handler end the process.
char g_pending[4 * MAX_PATH + 64];
volatile LONG g_has_pending = 0;

BOOL WINAPI RemovePending(DWORD) {
  if (InterlockedExchange(&g_has_pending, 0) != 0) DeleteFileA(g_pending);
  return FALSE;
}

class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    InterlockedExchange(&g_has_pending, 1);
    SetConsoleCtrlHandler(RemovePending, TRUE);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Removes the file unless it was moved into place.
  ~PendingFile() {
    if (InterlockedExchange(&g_has_pending, 0) != 0) DeleteFileA(g_pending);
    SetConsoleCtrlHandler(RemovePending, FALSE);
  }
  void Keep() { InterlockedExchange(&g_has_pending, 0); }
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct Target {
  std::string path;  // full, symbolic links resolved
  DWORD attributes;
  DWORD links;  // the file's names (hard links)
};

// The folder part of a full path, separator included.
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

Target CheckTarget(const std::string& path) {
  // A device or a pipe cannot be replaced by a file without losing what it
  // is: ask first.
  struct _stat64 info {};
  if (_stat64(path.c_str(), &info) != 0) CannotRewrite(path, Reason(errno));
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) CannotRewrite(path, "it is a directory, not a regular file");
  Handle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) CannotRewrite(path, SystemReason(GetLastError()));
  switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: CannotRewrite(path, "it is a character device, not a regular file");
    case FILE_TYPE_PIPE: CannotRewrite(path, "it is a pipe, not a regular file");
    default: CannotRewrite(path, "it is of another kind, not a regular file");
  }
  BY_HANDLE_FILE_INFORMATION about {};
  if (!GetFileInformationByHandle(file.get(), &about)) CannotRewrite(path, SystemReason(GetLastError()));
  if ((about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CannotRewrite(path, "it is a directory, not a regular file");
  }
  // The move would replace a file that is marked read-only.
  if ((about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) CannotRewrite(path, Reason(EACCES));

  // The file the name leads to, so that a symbolic link stays one.
  char resolved[4 * MAX_PATH];
  DWORD length = GetFinalPathNameByHandleA(file.get(), resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof resolved) {
    length = GetFullPathNameA(path.c_str(), sizeof resolved, resolved, nullptr);
    if (length == 0 || length >= sizeof resolved) CannotRewrite(path, Reason(ENAMETOOLONG));
  }
  return Target{std::string(resolved, length), about.dwFileAttributes, about.nNumberOfLinks};
}

// Keeps an interrupt of the console from ending the tool while the editor
// has it; not inherited by the editor, which handles its own.
BOOL WINAPI IgnoreInterrupt(DWORD type) { return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT; }

}  // namespace

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

int OpenForReading(const std::string& file) { return _open(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

unsigned long CheckRewritable(const std::string& path) { return CheckTarget(path).links; }

// Written to a new file in the same folder, flushed to the disk, given the
// old file's hidden, system and archive attributes, then moved over the old
// one; on any failure the new file is removed. Windows has no owner or
// set-ID bits to carry over; an access list set on the old file itself is
// not carried over either (the new one inherits its folder's).
void Replace(const std::string& path, std::string_view content) {
  const Target target = CheckTarget(path);
  const std::string folder = FolderOf(target.path);
  const std::string prefix = folder + "." + target.path.substr(folder.size()) + ".quorxml-";
  if (prefix.size() + 64 >= sizeof(g_pending)) CannotRewrite(path, Reason(ENAMETOOLONG));
  std::string name;
  int fd = CreateUnique(prefix, "", name);
  if (fd < 0) CannotRewrite(path, "cannot create a file beside it: " + Reason(errno));
  PendingFile pending(name);

  auto fail = [&](const char* what, const std::string& reason) {
    if (fd >= 0) _close(fd);
    CannotRewrite(path, std::string(what) + ": " + reason + "; the file is unchanged");
  };
  if (!WriteAll(fd, content.data(), content.size())) fail("writing", Reason(errno));
  if (_commit(fd) != 0) fail("syncing", Reason(errno));
  const int closing = _close(fd);
  fd = -1;
  if (closing != 0) fail("closing", Reason(errno));
  const DWORD kept = target.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (!SetFileAttributesA(name.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
    fail("setting attributes", SystemReason(GetLastError()));
  }
  // A file that another program has open, if only to read it, cannot be
  // replaced; such readers are short, so the move is tried again for a
  // while. MOVEFILE_WRITE_THROUGH returns once the move is on the disk,
  // which is what syncing the folder does on POSIX.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(name.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kMoveAttempts) {
      fail("renaming", SystemReason(error));
    }
    Sleep(10);
  }
  pending.Keep();
}

void FileLock::Release() noexcept {
  if (handle_ == -1) return;
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole {};
  UnlockFileEx(file, 0, 1, 0, &whole);
  CloseHandle(file);
  handle_ = -1;
  // Every run that holds or waits for the lock has the lock file open
  // without sharing deletion, so this removes it only when no one does: a
  // run that comes later makes a new one, and no two runs ever hold locks
  // on two different files of that name.
  if (!lock_file_.empty()) DeleteFileA(lock_file_.c_str());
  lock_file_.clear();
}

// LockFileEx on a hidden file beside the text, .NAME.quorxml-lock: the text
// itself cannot be the lock, as Windows does not replace a file that is
// open. The lock file lasts as long as some run has it open.
FileLock LockForRewrite(const std::string& path, const char* command, double seconds) {
  const Target target = CheckTarget(path);
  const std::string folder = FolderOf(target.path);
  FileLock lock;
  lock.lock_file_ = folder + "." + target.path.substr(folder.size()) + ".quorxml-lock";
  const ULONGLONG wait = seconds <= 0 ? 0 : static_cast<ULONGLONG>(seconds * 1000);
  const ULONGLONG start = GetTickCount64();
  DWORD pause = 1;
  auto wait_more = [&] {
    if (GetTickCount64() - start >= wait) LockTimedOut(path, command, seconds);
    Sleep(pause);
    pause = pause < 50 ? pause * 2 : 50;
  };
  for (;;) {
    const HANDLE file = CreateFileA(lock.lock_file_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      lock.handle_ = reinterpret_cast<std::intptr_t>(file);
      break;
    }
    const DWORD error = GetLastError();
    // Another run is removing the lock file at this moment.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      CannotRewrite(path, "cannot create its lock file '" + lock.lock_file_ + "': " + SystemReason(error));
    }
    wait_more();
  }
  for (;;) {
    OVERLAPPED first {};
    if (LockFileEx(reinterpret_cast<HANDLE>(lock.handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &first)) {
      return lock;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CannotRewrite(path, "cannot lock it: " + SystemReason(error));
    }
    wait_more();
  }
}

// In the user's own temporary folder, which other users cannot read.
int CreateEditFile(std::string& path) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  int fd = -1;
  if (length == 0 || length >= sizeof folder) {
    errno = ENAMETOOLONG;
  } else {
    fd = CreateUnique(std::string(folder, length) + "quorxml-edit-", ".json", path);
  }
  if (fd < 0) {
    throw ToolError{kExitInvalid, "quorxml edit: cannot create a file for the JSON in the temporary folder: " +
                                      Reason(errno)};
  }
  return fd;
}

const char* DefaultEditor() { return "notepad"; }

// Through the command interpreter, so that EDITOR may carry options
// ("code --wait") or be quoted ("\"C:\Program Files\x\x.exe\" -w"). cmd /c
// drops the first and the last double quote of a command that starts with
// one, hence the outer pair.
std::string RunEditor(const std::string& editor, const std::string& file) {
  const std::string command = "\"" + editor + " \"" + file + "\"\"";
  std::fflush(stdout);
  SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  errno = 0;
  const int status = std::system(command.c_str());
  const int error = errno;
  SetConsoleCtrlHandler(IgnoreInterrupt, FALSE);
  if (status == -1) return "cannot run the editor: " + Reason(error);
  if (status != 0) return "the editor '" + editor + "' exited with status " + std::to_string(status);
  return {};
}

bool IsColourTerminal(int fd) {
  if (!_isatty(fd)) return false;
  // A console shows the sequences once asked to; the NUL device and
  // consoles that cannot get plain text.
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace quorxml::tool::platform
