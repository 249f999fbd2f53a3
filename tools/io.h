#ifndef QUORXML_TOOLS_IO_H_
#define QUORXML_TOOLS_IO_H_

// Files in and out: inputs are read whole into one string, outputs are
// buffered, and a file rewritten in place is replaced in one step.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorxml::tool {

// The exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1;  // invalid input, a failed check, a file that cannot be read or written
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

// How long a command that rewrites a file waits, by default, for another
// run to release the file's lock (--lock-timeout).
inline constexpr double kDefaultLockTimeout = 10;

// Ends a command: main prints `message` (when not empty) and exits with `code`.
struct ToolError {
  int code;
  std::string message;
};

inline bool IsStandardInput(const std::string& file) { return file == "-"; }

// How a file is named in messages.
std::string DisplayName(const std::string& file);

// The whole of `file` ("-": standard input) in one string. A regular file is
// sized first and read straight into place; anything else is read in chunks.
// Texts whose length a reader position cannot hold are refused.
std::string ReadInput(const std::string& file);

// Whether `file` holds exactly `content`, read and compared a piece at a
// time, so that the two are never both whole in memory. Throws ToolError
// as ReadInput does.
bool HoldsExactly(const std::string& file, std::string_view content);

// Buffered writing to a file descriptor; write failures end the command.
class Output {
 public:
  explicit Output(int fd = 1);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  void Put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kChunk) Drain();
  }
  void Put(std::string_view text);
  // Writes what is buffered; throws ToolError on failure.
  void Flush();

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  void Drain();

  int fd_;
  std::string buffer_;
};

// Throws ToolError unless `path` (following symbolic links) is a regular
// file that the caller may write, in a folder where a file can be created
// beside it: what ReplaceFile needs. Commands that write ask before they
// start work. Returns the file's number of names (hard links): a
// replacement gives only the name `path` leads to the new text.
unsigned long RequireRewritable(const std::string& path);

// Replaces the file that `path` names (following symbolic links) with
// `content`: written to a new file in the same folder, given the old file's
// owner and permissions (set-user-ID and set-group-ID bits included), synced,
// then renamed over the old one. The old file stays whole until the rename;
// on any failure the new file is removed. Refuses what RequireRewritable
// refuses, and content longer than a reader position can reach.
void ReplaceFile(const std::string& path, std::string_view content);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_IO_H_
