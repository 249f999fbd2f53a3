/*
 * Runs a program as a child process and collects its output and the way it ended. RunTool connects
 * it through three pipes served by one poll loop, while RunToolOnTerminal gives it a
 * pseudo-terminal and reads a single stream. Both drain the output before waiting for the exit,
 * because a child blocked on a full pipe would never end. A failed system call that the parent
 * checks throws; a child that cannot start its program exits with 125, 126 or 127.
 */
#include "tools/tests/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quorxml_tool_test {
namespace {

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void Die(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// Inherited entries that `env` replaces are left out, so no name stands twice with two values.
// `unset_env` filters the inherited entries only: a name in both lists is still set, from `env`.
std::vector<std::string> Environment(const Invocation& run) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto dropped = [&](const std::string& name) {
    for (const std::string& n : run.unset_env)
      if (n == name) return true;
    for (const std::string& e : run.env)
      if (name_of(e) == name) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!dropped(name_of(entry))) env.push_back(entry);
  }
  for (const std::string& e : run.env) env.push_back(e);
  return env;
}

// The pointers lead into the strings themselves, which must outlive the result and stay unchanged.
// execve needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: never returns.
[[noreturn]] void Exec(const Invocation& run, std::vector<std::string>& argv, std::vector<std::string>& env) {
  if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) _exit(126);
  if (run.uid >= 0) {
    const gid_t group = static_cast<gid_t>(run.uid);
    // Groups go first: once setuid has given up root, the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(run.uid)) != 0) _exit(125);
  }
  std::vector<char*> a = Pointers(argv);
  std::vector<char*> e = Pointers(env);
  ::execve(a[0], a.data(), e.data());
  // Reached only when execve fails. _exit skips the exit handlers and the buffered output that the
  // child copied from the test.
  _exit(127);
}

// Sets either `code` or `signal` and leaves the other at its default, which is how a caller tells
// the two endings apart.
void Wait(pid_t pid, Result& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("waitpid");
  }
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

std::string ToolPath() { return QUORXML_TOOL_PATH; }
std::string ShortReachToolPath() { return QUORXML_SHORT_REACH_TOOL_PATH; }
std::string TestData() { return QUORXML_TOOL_TESTDATA; }

Result RunTool(const Invocation& run) {
  std::vector<std::string> argv{run.program.empty() ? ToolPath() : run.program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env = Environment(run);

  int in[2], out[2], err[2];
  // Close-on-exec keeps the original descriptors out of the program, also out of children that
  // other threads start meanwhile; a stray copy of a write end would hold back the end of input or
  // output. The copies dup2 makes do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) Die("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    Exec(run, argv, env);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  // A tool that stops reading early must not stop the test.
  ::signal(SIGPIPE, SIG_IGN);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  Result result;
  std::size_t written = 0;
  int to_child = in[1];
  // With nothing to send, the child should see the end of its input at once.
  if (run.input.empty()) {
    ::close(to_child);
    to_child = -1;
  }
  int from_out = out[0], from_err = err[0];
  char buffer[1 << 16];
  // Runs until both outputs have ended, whether or not the input was all taken. Serving the three
  // together avoids a deadlock in which each side waits on a full pipe.
  while (from_out >= 0 || from_err >= 0) {
    pollfd fds[3];
    int n = 0;
    if (to_child >= 0) fds[n++] = pollfd{to_child, POLLOUT, 0};
    if (from_out >= 0) fds[n++] = pollfd{from_out, POLLIN, 0};
    if (from_err >= 0) fds[n++] = pollfd{from_err, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      Die("poll");
    }
    for (int i = 0; i < n; ++i) {
      // A hang-up or an error counts as an event too; the read or write below then meets it.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == to_child) {
        // The pipe does not block, so a write may take only part of the input; `written` holds the
        // place for the next round.
        const ssize_t put = ::write(to_child, run.input.data() + written, run.input.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        if (put < 0 && errno != EAGAIN && errno != EINTR) written = run.input.size();  // the tool closed its input
        if (written == run.input.size()) {
          ::close(to_child);
          to_child = -1;
        }
        continue;
      }
      // A reference, so that setting it to -1 below takes the pipe out of the next poll.
      int& fd = fds[i].fd == from_out ? from_out : from_err;
      std::string& sink = fds[i].fd == from_out ? result.out : result.err;
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        sink.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  // Closed before waiting: a child that still reads its input would otherwise never see it end.
  if (to_child >= 0) ::close(to_child);
  Wait(pid, result);
  return result;
}

// `input` is not sent, and `err` stays empty because the terminal merges both outputs into one
// stream.
Result RunToolOnTerminal(const Invocation& run) {
  std::vector<std::string> argv{run.program.empty() ? ToolPath() : run.program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env = Environment(run);

  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) Die("forkpty");
  if (pid == 0) Exec(run, argv, env);

  Result result;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed its side
  }
  ::close(terminal);
  Wait(pid, result);
  return result;
}

}  // namespace quorxml_tool_test
