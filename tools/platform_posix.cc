// The tool's operating-system side on POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/io.h"
#include "tools/platform.h"

namespace quorxml::tool::platform {
namespace {

// The new file of a replacement, removed if the process is interrupted
// before the rename. Only async-signal-safe calls happen in the handler.
char g_pending[PATH_MAX + 64];
volatile std::sig_atomic_t g_has_pending = 0;

extern "C" void RemovePendingAndDie(int signal_number) {
  if (g_has_pending) ::unlink(g_pending);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    g_has_pending = 1;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &saved_[i]);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Removes the file unless it was renamed into place.
  ~PendingFile() {
    if (g_has_pending) ::unlink(g_pending);
    g_has_pending = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  void Keep() { g_has_pending = 0; }

 private:
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 4> saved_{};
};

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

struct Target {
  std::string path;  // symbolic links resolved
  struct stat info;
};

Target CheckTarget(const std::string& path) {
  // A pipe or a device cannot be replaced by a file without losing what it
  // is, and /dev/stdin and the like resolve to no path at all: ask first.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) CannotRewrite(path, Reason(errno));
  if (!S_ISREG(info.st_mode)) {
    CannotRewrite(path, std::string("it is ") + KindOf(info.st_mode) + ", not a regular file");
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) CannotRewrite(path, Reason(errno));
  Target target{resolved, info};
  // The rename would replace a file that the caller may not write, and
  // leave it owned by the caller.
  if (::access(target.path.c_str(), W_OK) != 0) CannotRewrite(path, Reason(errno));
  const std::string folder = Directory(target.path);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    CannotRewrite(path, "cannot create a file beside it in '" + folder + "': " + Reason(errno));
  }
  return target;
}

}  // namespace

void UseBinaryStandardStreams() {}

int OpenForReading(const std::string& file) { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }

unsigned long CheckRewritable(const std::string& path) { return static_cast<unsigned long>(CheckTarget(path).info.st_nlink); }

// Written to a new file in the same folder, given the old file's owner and
// permissions (set-user-ID and set-group-ID bits included), synced, then
// renamed over the old one; on any failure the new file is removed.
void Replace(const std::string& path, std::string_view content) {
  const Target checked = CheckTarget(path);
  const std::string& target = checked.path;
  const struct stat& info = checked.info;

  std::string pattern = Directory(target) + "/." + BaseName(target) + ".quorxml-XXXXXX";
  if (pattern.size() >= sizeof(g_pending)) CannotRewrite(path, Reason(ENAMETOOLONG));
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) CannotRewrite(path, "cannot create a file beside it: " + Reason(errno));
  PendingFile pending(name.data());

  auto fail = [&](const char* what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    CannotRewrite(path, std::string(what) + ": " + Reason(error) + "; the file is unchanged");
  };
  if (!WriteAll(fd, content.data(), content.size())) fail("writing");
  // The owner first: changing it clears the set-user-ID and set-group-ID
  // bits, which the mode then puts back. A new file that cannot have the old
  // one's owner would hand the file over to the caller.
  struct stat written {};
  if (::fstat(fd, &written) != 0) fail("reading the new file's owner");
  if ((written.st_uid != info.st_uid || written.st_gid != info.st_gid) &&
      ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    fail("giving the new file the owner and group of the old one");
  }
  if (::fchmod(fd, info.st_mode & 07777) != 0) fail("setting permissions");
  if (::fstat(fd, &written) != 0) fail("reading back the permissions");
  if ((written.st_mode & 07777) != (info.st_mode & 07777)) {
    errno = EPERM;
    fail("keeping the permissions");
  }
  if (::fsync(fd) != 0) fail("syncing");
  const int closing = ::close(fd);
  fd = -1;
  if (closing != 0) fail("closing");
  if (::rename(name.data(), target.c_str()) != 0) fail("renaming");
  pending.Keep();
  // The rename itself is an entry of the folder, which a crash may lose
  // unless the folder is synced too. File systems that cannot sync a folder
  // say EINVAL.
  const std::string folder = Directory(target);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dir >= 0 && (::fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP);
  const int error = errno;
  if (dir >= 0) ::close(dir);
  if (!synced) {
    throw ToolError{kExitInvalid, "quorxml: " + DisplayName(path) + " holds the new text, but syncing its folder '" +
                                      folder + "' failed: " + Reason(error) +
                                      "; the change may not survive a crash of the system"};
  }
}

void FileLock::Release() noexcept {
  // Closing the descriptor releases the lock.
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

// flock on the file itself: it leaves nothing behind, and a run that ends
// in any way releases it. A run that waited may find that the file it
// locked was replaced meanwhile by the one that held the lock: then it
// locks the new file.
FileLock LockForRewrite(const std::string& path, const char* command, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const Target target = CheckTarget(path);
    FileLock lock;
    // Non-blocking: CheckTarget saw a regular file, but another may be put
    // in its place, and opening a pipe would wait for a writer.
    const int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) CannotRewrite(path, Reason(errno));
    lock.handle_ = fd;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) CannotRewrite(path, "cannot lock it: " + Reason(errno));
      if (Clock::now() >= deadline) LockTimedOut(path, command, seconds);
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0) CannotRewrite(path, Reason(errno));
    if (::stat(target.path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return lock;
    if (Clock::now() >= deadline) LockTimedOut(path, command, seconds);
  }
}

// Readable by the user alone, as the text may hold anything.
int CreateEditFile(std::string& path) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/quorxml-edit-XXXXXX.json";
  const int fd = ::mkstemps(pattern.data(), 5);
  if (fd < 0) {
    throw ToolError{kExitInvalid, "quorxml edit: cannot create a file for the JSON in the temporary folder: " +
                                      Reason(errno)};
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  path = pattern;
  return fd;
}

const char* DefaultEditor() { return "vi"; }

// Through the shell, as git and crontab do, so that EDITOR may carry options
// ("code --wait"). While it runs, the terminal's interrupt and quit keys
// belong to the editor.
std::string RunEditor(const std::string& editor, const std::string& file) {
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    const std::string command = editor + " \"$@\"";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), "sh", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t waited = pid;
  if (pid > 0) {
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  const int error = errno;
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid < 0 || waited < 0) return std::string("cannot run the editor: ") + std::strerror(error);
  if (WIFSIGNALED(status)) return "the editor '" + editor + "' was ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) {
    return "the editor '" + editor + "' exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return {};
}

bool IsColourTerminal(int fd) { return ::isatty(fd) != 0; }

}  // namespace quorxml::tool::platform
