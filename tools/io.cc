#include "tools/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace quorxml::tool {
namespace {

// Reader positions are unsigned int, and their largest value stands for
// "not found": a longer text could not report where it ended or failed.
constexpr std::size_t kMaxText = std::numeric_limits<unsigned int>::max() - 1;

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void CannotRead(const std::string& file, int error) {
  throw ToolError{kExitInvalid, "quorxml: cannot read " + DisplayName(file) + ": " + Reason(error)};
}

[[noreturn]] void TooLong(const std::string& file) {
  throw ToolError{kExitInvalid, "quorxml: " + DisplayName(file) + " is longer than the " +
                                    std::to_string(kMaxText) + " bytes that a reader position can reach"};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads until end of file, appending to `text` from `filled` on; `text` is
// grown as needed and trimmed to what was read.
void ReadAll(int fd, const std::string& file, std::string& text, std::size_t filled) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (;;) {
    if (filled == text.size()) {
      if (filled > kMaxText) TooLong(file);
      text.resize(std::max(text.size() + kChunk, text.size() * 3 / 2));
    }
    const ssize_t got = ::read(fd, &text[filled], text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      CannotRead(file, errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxText) TooLong(file);
  text.resize(filled);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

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

}  // namespace

std::string DisplayName(const std::string& file) {
  return IsStandardInput(file) ? std::string("standard input") : "'" + file + "'";
}

std::string ReadInput(const std::string& file) {
  int fd = 0;
  std::unique_ptr<Descriptor> owned;
  if (!IsStandardInput(file)) {
    do {
      fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) CannotRead(file, errno);
    owned = std::make_unique<Descriptor>(fd);
  }

  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > kMaxText) TooLong(file);
    // One byte more than the size, so that a file that has not grown is
    // known to be complete without a second allocation.
    text.resize(size + 1);
  }
  ReadAll(fd, file, text, 0);
  return text;
}

Output::Output(int fd) : fd_(fd) { buffer_.reserve(kChunk); }

Output::~Output() {
  // Flush() reports failures; a destructor can only try.
  if (!buffer_.empty()) WriteAll(fd_, buffer_.data(), buffer_.size());
}

void Output::Put(std::string_view text) {
  if (buffer_.size() + text.size() < kChunk) {
    buffer_.append(text);
    return;
  }
  Drain();
  if (text.size() >= kChunk) {
    if (!WriteAll(fd_, text.data(), text.size()))
      throw ToolError{kExitInvalid, "quorxml: cannot write the output: " + Reason(errno)};
  } else {
    buffer_.append(text);
  }
}

void Output::Drain() {
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
    buffer_.clear();
    throw ToolError{kExitInvalid, "quorxml: cannot write the output: " + Reason(errno)};
  }
  buffer_.clear();
}

void Output::Flush() { Drain(); }

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

[[noreturn]] void CannotRewrite(const std::string& path, const std::string& why) {
  throw ToolError{kExitInvalid, "quorxml: cannot rewrite " + DisplayName(path) + ": " + why};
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

void RequireRewritable(const std::string& path) { CheckTarget(path); }

void ReplaceFile(const std::string& path, std::string_view content) {
  if (content.size() > kMaxText) {
    CannotRewrite(path, "the new text would be " + std::to_string(content.size()) + " bytes, longer than the " +
                            std::to_string(kMaxText) +
                            " bytes that a reader position can reach, so it could not be read back; the file is "
                            "unchanged");
  }
  const Target checked = CheckTarget(path);
  const std::string& target = checked.path;
  const struct stat& info = checked.info;

  std::string pattern = Directory(target) + "/." + BaseName(target) + ".quorxml-XXXXXX";
  if (pattern.size() >= sizeof(g_pending)) CannotRewrite(path, Reason(ENAMETOOLONG));
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) CannotRewrite(path, "cannot create a file beside it: " + Reason(errno));
  Descriptor file(fd);
  PendingFile pending(name.data());

  auto fail = [&](const char* what) {
    CannotRewrite(path, std::string(what) + ": " + Reason(errno) + "; the file is unchanged");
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
  if (::close(file.release()) != 0) fail("closing");
  if (::rename(name.data(), target.c_str()) != 0) fail("renaming");
  pending.Keep();
}

}  // namespace quorxml::tool
