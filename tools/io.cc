#include "tools/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "tools/platform.h"

namespace quorxml::tool {
namespace {

// Reader positions are unsigned int, and their largest value stands for
// "not found": a longer text could not report where it ended or failed.
// The tool's tests build a copy of the tool with a smaller reach
// (QUORXML_TOOL_MAX_TEXT), which meets its limits with small files.
#ifdef QUORXML_TOOL_MAX_TEXT
constexpr std::size_t kMaxText = QUORXML_TOOL_MAX_TEXT;
#else
constexpr std::size_t kMaxText = std::numeric_limits<unsigned int>::max() - 1;
#endif

// One read or write asks for at most this much: Windows counts its
// requests in unsigned int.
constexpr std::size_t kMaxRequest = std::size_t{1} << 30;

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
      // Never beyond one byte past the limit: a longer text is refused as
      // soon as that byte arrives, not after reading on into memory.
      text.resize(std::min(std::max(text.size() + kChunk, text.size() * 3 / 2), kMaxText + 1));
    }
    const auto got = ::read(fd, &text[filled], std::min(text.size() - filled, kMaxRequest));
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

}  // namespace

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto put = ::write(fd, data, std::min(size, kMaxRequest));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::string DisplayName(const std::string& file) {
  return IsStandardInput(file) ? std::string("standard input") : "'" + file + "'";
}

std::string ReadInput(const std::string& file) {
  int fd = 0;
  std::unique_ptr<Descriptor> owned;
  if (!IsStandardInput(file)) {
    do {
      fd = platform::OpenForReading(file);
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

bool HoldsExactly(const std::string& file, std::string_view content) {
  int fd = 0;
  do {
    fd = platform::OpenForReading(file);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) CannotRead(file, errno);
  const Descriptor owned(fd);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  std::size_t compared = 0;
  for (;;) {
    const auto got = ::read(fd, piece.get(), kPiece);
    if (got < 0) {
      if (errno == EINTR) continue;
      CannotRead(file, errno);
    }
    if (got == 0) return compared == content.size();
    const auto size = static_cast<std::size_t>(got);
    if (size > content.size() - compared || content.compare(compared, size, piece.get(), size) != 0) return false;
    compared += size;
  }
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

[[noreturn]] void CannotRewrite(const std::string& path, const std::string& why) {
  throw ToolError{kExitInvalid, "quorxml: cannot rewrite " + DisplayName(path) + ": " + why};
}

void LockTimedOut(const std::string& path, const char* command, double seconds) {
  char wait[32];
  std::snprintf(wait, sizeof wait, "%g", seconds);
  throw ToolError{kExitInvalid, std::string("quorxml ") + command + ": " + DisplayName(path) +
                                    " is unchanged: another run holds its lock and did not release it within " + wait +
                                    (seconds == 1 ? " second" : " seconds") + "; --lock-timeout SECONDS waits longer"};
}

unsigned long RequireRewritable(const std::string& path) { return platform::CheckRewritable(path); }

void ReplaceFile(const std::string& path, std::string_view content) {
  if (content.size() > kMaxText) {
    CannotRewrite(path, "the new text would be " + std::to_string(content.size()) + " bytes, longer than the " +
                            std::to_string(kMaxText) +
                            " bytes that a reader position can reach, so it could not be read back; the file is "
                            "unchanged");
  }
  platform::Replace(path, content);
}

}  // namespace quorxml::tool
