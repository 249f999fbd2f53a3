#ifndef QUORXML_TOOLS_PLATFORM_H_
#define QUORXML_TOOLS_PLATFORM_H_

// What the tool asks of the operating system beyond standard C++: opening
// files as bytes, replacing a file in one step, a private file for an edit,
// running the user's editor, telling a colour terminal. platform_posix.cc and
// platform_windows.cc each define all of it; the commands are written once
// against these declarations.

#include <cstddef>
#include <string>
#include <string_view>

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
// length has been checked.
void Replace(const std::string& path, std::string_view content);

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

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_PLATFORM_H_
