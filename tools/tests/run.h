#ifndef QUORXML_TOOLS_TESTS_RUN_H_
#define QUORXML_TOOLS_TESTS_RUN_H_

// Runs the built tool as a child process, the way a user's shell does.

#include <cstddef>
#include <string>
#include <vector>

namespace quorxml_tool_test {

struct Invocation {
  std::vector<std::string> args;       // after the program name
  std::string input;                   // standard input
  std::vector<std::string> env;        // NAME=VALUE, added to (or replacing in) the test's own
  std::vector<std::string> unset_env;  // names removed from the environment
  std::string cwd;                     // empty: the test's own
  int uid = -1;                        // run as this user (and group), when the test may; -1: the test's own
  std::string program;                 // empty: the built tool
};

struct Result {
  std::string out, err;
  int code = -1;    // exit code, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};

// Standard input and output are pipes.
Result RunTool(const Invocation& run);

// Standard input, output and error are one pseudo-terminal, as in an
// interactive shell; `out` receives everything the terminal shows.
Result RunToolOnTerminal(const Invocation& run);

// Where the tool and the fixtures are.
std::string ToolPath();
// The tool built with a reader position's reach of kShortReach bytes.
std::string ShortReachToolPath();
inline constexpr std::size_t kShortReach = 100000;
std::string TestData();

}  // namespace quorxml_tool_test

#endif  // QUORXML_TOOLS_TESTS_RUN_H_
