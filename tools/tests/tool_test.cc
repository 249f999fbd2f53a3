// Runs the built quorxml tool as a subprocess: the table of cases against
// golden files, then what a table cannot hold: files rewritten in place,
// colours on a terminal, round trips of generated trees, and hostile inputs
// made at test time (a million levels deep, tens of megabytes, truncated,
// random bytes).

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quorxml/quorxml.h"
#include "tests/sanitizers.h"
#include "tests/strict_cases.h"
#include "tools/tests/run.h"

namespace quorxml_tool_test {
namespace {

std::string ReadFile(const std::string& path, bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A folder of the test's own, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/quorxml-tool-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    for (const std::string& name : Names()) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

mode_t Mode(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

Result Tool(std::vector<std::string> args, std::string input = {}) {
  Invocation run;
  run.args = std::move(args);
  run.input = std::move(input);
  return RunTool(run);
}

// ---------------------------------------------------------------------------
// The table of cases.

struct Case {
  std::string name;
  int exit = 0;
  Invocation run;
  std::string input_file;
  int line = 0;
};

// Names the case in test listings, instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " (cases.txt line " << c.line << ")"; }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '\'') {
        quoted = false;
      } else {
        word.push_back(c);
      }
    } else if (c == '\'') {
      quoted = in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  std::ifstream in(TestData() + "/cases.txt");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words = Words(line);
    if (words.size() < 2) continue;
    Case c;
    c.line = number;
    c.name = words[0];
    c.exit = std::stoi(words[1]);
    c.run.unset_env = {"VISUAL", "EDITOR"};
    std::size_t i = 2;
    for (; i < words.size() && words[i].find('=') != std::string::npos && words[i][0] != '-'; ++i) {
      c.run.env.push_back(words[i]);
    }
    for (; i < words.size(); ++i) {
      if (words[i] == "<" && i + 2 == words.size()) {
        c.input_file = words[i + 1];
        break;
      }
      c.run.args.push_back(words[i]);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

class Cases : public ::testing::TestWithParam<Case> {};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat info {};
      if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Puts the case's own folders in place of their random names, and the random
// part of an edit file's name, so that messages naming them can be golden.
std::string Normalized(std::string text, const std::vector<std::pair<std::string, std::string>>& folders) {
  for (const auto& [path, token] : folders) {
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + token.size())) {
      text.replace(at, path.size(), token);
    }
  }
  static const std::string kEdit = "quorxml-edit-";
  for (std::size_t at = text.find(kEdit); at != std::string::npos; at = text.find(kEdit, at + 1)) {
    if (text.size() - at >= kEdit.size() + 6) text.replace(at + kEdit.size(), 6, "XXXXXX");
  }
  return text;
}

void UpdateGolden(const std::string& file, const std::string& content, bool exists) {
  if (!exists) {
    std::remove(file.c_str());
  } else {
    WriteFile(file, content);
  }
}

TEST_P(Cases, MatchGolden) {
  Case c = GetParam();
  const std::string fixtures = TestData() + "/fixtures";
  if (!c.input_file.empty()) {
    bool exists = false;
    c.run.input = ReadFile(fixtures + "/" + c.input_file, &exists);
    ASSERT_TRUE(exists) << c.input_file;
  }
  // Each case runs in a copy of the fixtures, which writing commands may
  // change, with a temporary folder of its own.
  TempDir work, temporary;
  for (const std::string& name : FilesIn(fixtures)) {
    WriteFile(work / name, ReadFile(fixtures + "/" + name));
    ::chmod((work / name).c_str(), Mode(fixtures + "/" + name) & 07777);
  }
  c.run.cwd = work.path();
  c.run.env.push_back("TMPDIR=" + temporary.path());
  const std::string examples = TestData() + "/../../examples";
  for (std::string& arg : c.run.args) {
    const std::size_t at = arg.find("{examples}");
    if (at != std::string::npos) arg.replace(at, 10, examples);
  }
  const Result result = RunTool(c.run);
  const std::vector<std::pair<std::string, std::string>> folders{{temporary.path(), "$TMPDIR"},
                                                                  {work.path(), "$FIXTURES"}};
  const std::string out = Normalized(result.out, folders), err = Normalized(result.err, folders);

  // What the command wrote: at most one fixture, and at most one file kept
  // in the temporary folder.
  std::vector<std::string> written, strays;
  for (const std::string& name : work.Names()) {
    bool original = false;
    const std::string before = ReadFile(fixtures + "/" + name, &original);
    if (!original) {
      strays.push_back(name);
    } else if (ReadFile(work / name) != before) {
      written.push_back(name);
    }
  }
  const std::vector<std::string> kept = temporary.Names();
  const std::string golden = TestData() + "/golden/" + c.name;

  const char* update = std::getenv("QUORXML_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    UpdateGolden(golden + ".out", out, !out.empty());
    UpdateGolden(golden + ".err", err, !err.empty());
    UpdateGolden(golden + ".file", written.empty() ? "" : ReadFile(work / written[0]), !written.empty());
    UpdateGolden(golden + ".kept", kept.empty() ? "" : ReadFile(temporary / kept[0]), !kept.empty());
  }

  SCOPED_TRACE("cases.txt line " + std::to_string(c.line));
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.code, c.exit);
  EXPECT_EQ(out, ReadFile(golden + ".out"));
  EXPECT_EQ(err, ReadFile(golden + ".err"));
  EXPECT_EQ(strays, std::vector<std::string>{}) << "files left beside the fixtures";
  EXPECT_LE(written.size(), 1u);
  bool expect_written = false, expect_kept = false;
  const std::string file = ReadFile(golden + ".file", &expect_written);
  const std::string kept_file = ReadFile(golden + ".kept", &expect_kept);
  EXPECT_EQ(!written.empty(), expect_written) << "a fixture written, or not";
  if (!written.empty()) {
    EXPECT_EQ(ReadFile(work / written[0]), file) << written[0];
  }
  EXPECT_LE(kept.size(), 1u);
  EXPECT_EQ(!kept.empty(), expect_kept) << "an edit kept, or not";
  if (!kept.empty()) {
    EXPECT_EQ(ReadFile(temporary / kept[0]), kept_file) << kept[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Cases, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The command line.

constexpr const char* kCommands[] = {"check", "show", "fmt",     "get",     "set",
                                     "del",   "edit", "diff",    "to-json", "from-json"};

TEST(CommandLine, EveryCommandHasHelp) {
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    const Result result = Tool({command, "--help"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.out.find(std::string("Usage: quorxml ") + command), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
  const Result top = Tool({"--help"});
  EXPECT_EQ(top.code, 0);
  for (const char* command : kCommands) {
    EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

// The manual page, built from the tool's help, says what the help
// cannot: the environment, the files and the write-back, and every
// command's exit statuses.
TEST(CommandLine, TheManualPageHasItAll) {
  bool exists = false;
  const std::string page = ReadFile(QUORXML_MANPAGE_PATH, &exists);
  ASSERT_TRUE(exists);
  for (const char* part : {".SH EXIT STATUS", ".SH WRITING BACK", ".SH ENVIRONMENT", ".B VISUAL, EDITOR", ".B TMPDIR",
                           ".B NO_COLOR", ".SH FILES", "quorxml\\-lock", "\\-\\-lock\\-timeout"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  for (const char* command : kCommands) {
    const std::string section = ".SS " + std::string(command) + "\n";
    const std::size_t at = page.find(section);
    ASSERT_NE(at, std::string::npos) << command;
    const std::size_t next = page.find(".SS ", at + section.size());
    EXPECT_NE(page.substr(at, next - at).find("\n.PP\nExit status: 0 "), std::string::npos) << command;
  }
}

// ---------------------------------------------------------------------------
// Colours: only on a terminal, never with NO_COLOR.

TEST(Colours, OnlyOnATerminalAndNeverWithNoColor) {
  Invocation run;
  run.args = {"show", TestData() + "/fixtures/escapes.qxml"};
  run.unset_env = {"NO_COLOR"};
  run.env = {"TERM=xterm"};
  Result coloured;
  try {
    coloured = RunToolOnTerminal(run);
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "no pseudo-terminal here: " << error.what();
  }
  EXPECT_EQ(coloured.code, 0);
  EXPECT_NE(coloured.out.find("\x1b[1;34m"), std::string::npos) << coloured.out;
  // The escapes themselves are coloured, and no raw control byte of the
  // input reaches the terminal: every ESC is one of ours.
  for (std::size_t at = coloured.out.find('\x1b'); at != std::string::npos; at = coloured.out.find('\x1b', at + 1)) {
    EXPECT_EQ(coloured.out.compare(at, 2, "\x1b["), 0);
    EXPECT_NE(coloured.out.compare(at, 5, "\x1b[31m"), 0) << "the input's own escape sequence got through";
  }
  EXPECT_EQ(coloured.out.find('\x07'), std::string::npos);

  for (const char* plain : {"NO_COLOR=1", "TERM=dumb"}) {
    run.env = {plain};
    const Result result = RunToolOnTerminal(run);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << plain;
    EXPECT_NE(result.out.find("c=\"\\x1b[31mred\\x07\""), std::string::npos) << result.out;
  }
  // NO_COLOR set but empty does not count.
  run.env = {"NO_COLOR=", "TERM=xterm"};
  EXPECT_NE(RunToolOnTerminal(run).out.find('\x1b'), std::string::npos);
}

// ---------------------------------------------------------------------------
// fmt --in-place: the file is replaced whole or not at all.

TEST(InPlace, RewritesTheFileKeepingItsPermissions) {
  TempDir dir;
  const std::string file = dir / "stored.qxml";
  WriteFile(file, ReadFile(TestData() + "/fixtures/unsorted.qxml"));
  ::chmod(file.c_str(), 0640);

  const Result result = Tool({"fmt", "--in-place", file});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(file), ReadFile(TestData() + "/golden/fmt_in_place.file"));
  EXPECT_EQ(Mode(file) & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stored.qxml"});
  EXPECT_EQ(Tool({"fmt", "--check", file}).code, 0);
}

TEST(InPlace, LeavesAMalformedFileAsItWas) {
  TempDir dir;
  const std::string file = dir / "broken.qxml";
  const std::string broken = ReadFile(TestData() + "/fixtures/err_truncated.qxml");
  WriteFile(file, broken);

  const Result result = Tool({"fmt", "-i", file});
  EXPECT_EQ(result.code, 1);
  // What check says of the fixture, naming this file.
  std::string expected = ReadFile(TestData() + "/golden/check_err_truncated.err");
  const std::string fixture = "'err_truncated.qxml'";
  expected.replace(expected.find(fixture), fixture.size(), "'" + file + "'");
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(ReadFile(file), broken);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"broken.qxml"});
}

TEST(InPlace, LeavesACanonicalFileUntouched) {
  TempDir dir;
  const std::string file = dir / "scene.qxml";
  WriteFile(file, ReadFile(TestData() + "/fixtures/scene_lf.qxml"));
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), old_times, 0);

  EXPECT_EQ(Tool({"fmt", "--in-place", file}).code, 0);
  struct stat info {};
  ::stat(file.c_str(), &info);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
}

TEST(InPlace, ReplacesTheTargetOfASymbolicLink) {
  TempDir dir;
  const std::string target = dir / "target.qxml";
  const std::string link = dir / "link.qxml";
  WriteFile(target, "<a b=\"1\" a=\"2\"></a>");
  ASSERT_EQ(::symlink("target.qxml", link.c_str()), 0);

  EXPECT_EQ(Tool({"fmt", "--in-place", link}).code, 0);
  EXPECT_TRUE(S_ISLNK(Mode(link)));
  EXPECT_EQ(ReadFile(target), "<a a=\"2\" b=\"1\"/>");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.qxml", "target.qxml"}));
}

// Every command that writes goes through one writer; each of these runs on
// a file it would change.
std::vector<std::vector<std::string>> WritingCommands(const std::string& file) {
  return {{"fmt", "-i", file},
          {"set", file, "Window@title", "Other"},
          {"del", file, "Fonts"},
          {"edit", file}};
}

Result ToolWithEditor(std::vector<std::string> args, const std::string& editor, int uid = -1) {
  Invocation run;
  run.args = std::move(args);
  run.env = {"EDITOR=" + editor};
  run.unset_env = {"VISUAL"};
  run.uid = uid;
  return RunTool(run);
}

TEST(InPlace, KeepsSetUserAndSetGroupIdBits) {
  TempDir dir;
  const std::string file = dir / "stored.qxml";
  for (const std::vector<std::string>& command : WritingCommands(file)) {
    SCOPED_TRACE(command[0]);
    WriteFile(file, "<Config><Window title=\"Main\"/><Fonts/></Config>");
    ASSERT_EQ(::chmod(file.c_str(), 06750), 0);
    const Result result = ToolWithEditor(command, "sed -i s/Main/Other/");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(ReadFile(file), "<Config><Window title=\"Main\"/><Fonts/></Config>");
    EXPECT_EQ(Mode(file) & 07777, 06750u);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stored.qxml"});
}

TEST(InPlace, RefusesAFileTheCallerMayNotWrite) {
  // As root, the tool runs as another user on a file of root's in a folder
  // that user may write; otherwise, on a file of the test's own without
  // write permission.
  TempDir dir;
  const bool root = ::geteuid() == 0;
  const int uid = root ? 65534 : -1;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string file = dir / "stored.qxml";
  const std::string text = "<Config><Window title=\"Main\"/><Fonts/></Config>";
  WriteFile(file, text);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  for (const std::vector<std::string>& command : WritingCommands(file)) {
    SCOPED_TRACE(command[0]);
    const Result result = ToolWithEditor(command, "sed -i s/Main/Other/", uid);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "quorxml: cannot rewrite '" + file + "': Permission denied\n");
    EXPECT_EQ(ReadFile(file), text);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stored.qxml"});
}

TEST(InPlace, RefusesAPipeWithoutReadingIt) {
  TempDir dir;
  const std::string fifo = dir / "pipe.qxml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::vector<std::string>& command : WritingCommands(fifo)) {
    SCOPED_TRACE(command[0]);
    const Result result = ToolWithEditor(command, "true");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "quorxml: cannot rewrite '" + fifo + "': it is a pipe, not a regular file\n");
    EXPECT_TRUE(S_ISFIFO(Mode(fifo)));
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe.qxml"});
}

// A replacement gives the new text to one name of the file only; the other
// names (hard links) keep the old one. Refused unless forced, before
// anything is read (the editor never starts); forced, a warning says so.
TEST(InPlace, RefusesAFileWithOtherNamesUnlessForced) {
  TempDir dir;
  const std::string file = dir / "stored.qxml";
  const std::string other = dir / "other.qxml";
  const std::string text = "<Config><Window title=\"Main\"/><Fonts/></Config>";
  for (const std::vector<std::string>& command : WritingCommands(file)) {
    SCOPED_TRACE(command[0]);
    WriteFile(file, text);
    ::unlink(other.c_str());
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const Result refused = ToolWithEditor(command, "sed -i s/Main/Other/");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "quorxml " + command[0] + ": '" + file +
                               "' is unchanged: it has 2 names (hard links); the new text would replace this name "
                               "only and the others would keep the old one; --force writes it all the same\n");
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_EQ(ReadFile(other), text);

    std::vector<std::string> forced = command;
    forced.insert(forced.begin() + 1, "--force");
    const Result written = ToolWithEditor(forced, "sed -i s/Main/Other/");
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.err, "warning: '" + file +
                               "' has 2 names (hard links); the new text would replace this name only and the others "
                               "would keep the old one\n");
    EXPECT_NE(ReadFile(file), text);
    EXPECT_EQ(ReadFile(other), text);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"other.qxml", "stored.qxml"}));
}

// The limits of what a reader position reaches, met with small files by the
// copy of the tool whose reach is kShortReach bytes (the shipped tool's is
// 4294967294): a new text of exactly the reach is written, one byte more
// is refused and leaves the file as it was. Each slash of the value is
// escaped when written: "<ab v=\"" + 2n + "\"/>" is 2n + 10 bytes.
TEST(InPlace, RefusesATextThatWouldNotReadBack) {
  struct Limit {
    std::string value;
    std::size_t written;
    bool refused;
  };
  const std::size_t n = (kShortReach - 10) / 2;
  const std::vector<Limit> limits = {
      {std::string(n - 1, '/'), kShortReach - 2, false},
      {std::string(n, '/'), kShortReach, false},
      {std::string(n, '/') + "y", kShortReach + 1, true},
      {std::string(n + 1, '/'), kShortReach + 2, true},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.written);
    TempDir dir;
    const std::string file = dir / "slashes.qxml";
    const std::string text = "<ab v=\"" + limit.value + "\"/>";
    WriteFile(file, text);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    Invocation run;
    run.program = ShortReachToolPath();
    run.args = {"fmt", "-i", file};
    const Result result = RunTool(run);
    if (!limit.refused) {
      EXPECT_EQ(result.code, 0) << result.err;
      EXPECT_EQ(ReadFile(file).size(), limit.written);
      std::string escaped;
      for (char c : limit.value) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
      EXPECT_EQ(ReadFile(file), "<ab v=\"" + escaped + "\"/>");
    } else {
      EXPECT_EQ(result.code, 1);
      EXPECT_EQ(result.err, "quorxml: cannot rewrite '" + file + "': the new text would be " +
                                std::to_string(limit.written) + " bytes, longer than the " +
                                std::to_string(kShortReach) +
                                " bytes that a reader position can reach, so it could not be read back; the file "
                                "is unchanged\n");
      EXPECT_EQ(ReadFile(file), text);
      struct stat after {};
      ASSERT_EQ(::stat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"slashes.qxml"});
  }
}

// A text longer than a reader position reaches is refused before it is
// read, from a file (its size) and from a pipe (what arrived): sparse files
// of one byte more than the reach, for the shipped tool (4294967295 bytes,
// which take no room on disk) and the short-reach copy.
TEST(Input, LongerThanAReaderPositionReachesIsRefused) {
  struct Reach {
    std::string program;
    std::size_t reach;
  };
  std::vector<Reach> tools = {Reach{ShortReachToolPath(), kShortReach}};
  // A file past 4 GiB needs 64-bit file offsets (the 32-bit native build has
  // none) and a size_t that counts it.
  if (sizeof(off_t) >= 8 && sizeof(std::size_t) >= 8) tools.push_back(Reach{ToolPath(), std::size_t{4294967294u}});
  for (const Reach& tool : tools) {
    SCOPED_TRACE(tool.program);
    TempDir dir;
    const std::string file = dir / "long.qxml";
    WriteFile(file, "<a/>");
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(tool.reach + 1)), 0);
    Invocation run;
    run.program = tool.program;
    run.args = {"check", file};
    const Result result = RunTool(run);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "quorxml: '" + file + "' is longer than the " + std::to_string(tool.reach) +
                              " bytes that a reader position can reach\n");
  }
  for (std::size_t size : {kShortReach, kShortReach + 1}) {
    SCOPED_TRACE(size);
    Invocation run;
    run.program = ShortReachToolPath();
    run.args = {"check", "-"};
    run.input = "<a v=\"" + std::string(size - 9, 'x') + "\"/>";
    const Result result = RunTool(run);
    if (size > kShortReach) {
      EXPECT_EQ(result.code, 1);
      EXPECT_EQ(result.err, "quorxml: standard input is longer than the " + std::to_string(kShortReach) +
                                " bytes that a reader position can reach\n");
    } else {
      EXPECT_EQ(result.code, 0) << result.err;
    }
  }
}

TEST(InPlace, MissingFileFails) {
  TempDir dir;
  const Result result = Tool({"fmt", "--in-place", dir / "missing.qxml"});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
  EXPECT_TRUE(dir.Names().empty());
}

// ---------------------------------------------------------------------------
// The file's lock: every run of set, del, edit and fmt -i that exits 0 has
// its change in the final file, whatever runs beside it.

// Runs each invocation at once, each on a thread of its own.
std::vector<Result> RunTogether(const std::vector<Invocation>& runs) {
  std::vector<Result> results(runs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = RunTool(runs[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

TEST(Lock, ParallelSetDelEditAndFmtLoseNoChange) {
  TempDir dir, temporary;
  const std::string file = dir / "shared.qxml";
  // Not in canonical form, so that fmt -i has something to write at first.
  const std::string start =
      "<r d3=\"x\" d0=\"x\" d1=\"x\" d2=\"x\"><E1 v=\"old1\"/><E0 v=\"old0\"/><E2 v=\"old2\"/>"
      "<E3 v=\"old3\"/></r>";
  const std::string expected =
      "<r k0=\"v0\" k1=\"v1\" k2=\"v2\" k3=\"v3\" k4=\"v4\" k5=\"v5\"><E0 v=\"new0\"/>"
      "<E1 v=\"new1\"/><E2 v=\"new2\"/><E3 v=\"new3\"/></r>";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteFile(file, start);
    std::vector<Invocation> runs;
    // Sixteen runs one after another under the sanitizers may take longer
    // than the default wait.
    auto add = [&](std::vector<std::string> args, std::string editor = {}) {
      Invocation run;
      args.insert(args.begin() + 1, {"--lock-timeout", "120"});
      run.args = std::move(args);
      run.unset_env = {"VISUAL"};
      run.env = {"TMPDIR=" + temporary.path(), "EDITOR=" + (editor.empty() ? std::string("false") : editor)};
      runs.push_back(std::move(run));
    };
    for (int i = 0; i < 6; ++i) add({"set", file, "@k" + std::to_string(i), "v" + std::to_string(i)});
    for (int i = 0; i < 4; ++i) add({"del", file, "@d" + std::to_string(i)});
    // Each editor takes a moment, so that other runs write the file
    // meanwhile and the edit's change goes into their text.
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      add({"edit", file}, "sleep 0.0" + n + "; sed -i s/old" + n + "/new" + n + "/");
    }
    for (int i = 0; i < 2; ++i) add({"fmt", "-i", file});
    const std::vector<Result> results = RunTogether(runs);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].code, 0) << runs[i].args[0] << " " << runs[i].args.back() << ": " << results[i].err;
    }
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"shared.qxml"});
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{}) << "an edit kept";
  }
}

// edit after another hand wrote the file: the edit's changes go into the
// new text when the two touch different places, else nothing is written.
struct MergeCase {
  const char* name;
  const char* mine;    // what the edit makes of the base text
  const char* theirs;  // what the other hand writes meanwhile
  const char* merged;  // the file afterwards; null: the two clash
  const char* clash;   // where
};

constexpr const char* kMergeBase =
    "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>";
const MergeCase kMerges[] = {
    {"attributes elsewhere", "<doc v=\"1\"><Section title=\"Over\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"b\"/></doc>",
     "<doc v=\"1\"><Section title=\"Over\"><Item n=\"1\"/></Section><size s=\"b\"/></doc>", nullptr},
    {"one attribute", "<doc v=\"1\"><Section title=\"Over\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>",
     "<doc v=\"1\"><Section title=\"Other\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>", nullptr, "Section@title"},
    {"added inside what they removed",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/><New/></Section><size s=\"a\"/></doc>",
     "<doc v=\"1\"><size s=\"a\"/></doc>", nullptr, "element Section/New"},
    {"removed what they changed inside", "<doc v=\"1\"><size s=\"a\"/></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"2\"/></Section><size s=\"a\"/></doc>", nullptr,
     "element Section"},
    {"removed beside their change", "<doc v=\"1\"><size s=\"a\"/></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"b\"/></doc>",
     "<doc v=\"1\"><size s=\"b\"/></doc>", nullptr},
    {"the root renamed", "<top v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></top>",
     "<doc v=\"2\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>", nullptr,
     "the root element's name"},
    {"one element added by both",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/><x a=\"1\"/></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/><x a=\"2\"/></doc>", nullptr,
     "element x"},
    {"two elements added",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/><x a=\"1\"><z/></x></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/><y/></doc>",
     "<doc v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/><x a=\"1\"><z/></x><y/></doc>",
     nullptr},
    {"their root renamed", "<doc v=\"2\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>",
     "<top v=\"1\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></top>",
     "<top v=\"2\"><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></top>", nullptr},
    {"removed and added attributes", "<doc><Section title=\"Intro\"><Item n=\"1\"/></Section><size s=\"a\"/></doc>",
     "<doc v=\"1\" w=\"1\"><Section title=\"Intro\"><Item/></Section><size s=\"a\"/></doc>",
     "<doc w=\"1\"><Section title=\"Intro\"><Item/></Section><size s=\"a\"/></doc>", nullptr},
};

TEST(Lock, EditMergesChangesAtOtherPlacesAndRefusesTheSame) {
  TempDir dir, temporary;
  for (const MergeCase& c : kMerges) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "theirs.qxml", c.theirs);
    const Result json = Tool({"to-json", "--pretty", "-"}, c.mine);
    ASSERT_EQ(json.code, 0) << json.err;
    WriteFile(dir / "mine.json", json.out);
    WriteFile(dir / "f.qxml", kMergeBase);
    Invocation run;
    run.args = {"edit", "f.qxml"};
    run.cwd = dir.path();
    run.env = {"EDITOR=cp theirs.qxml f.qxml; cp mine.json", "TMPDIR=" + temporary.path()};
    run.unset_env = {"VISUAL"};
    const Result result = RunTool(run);
    const std::vector<std::string> kept = temporary.Names();
    if (c.merged != nullptr) {
      EXPECT_EQ(result.code, 0) << result.err;
      EXPECT_EQ(result.err,
                "quorxml edit: 'f.qxml' was changed by another hand during the edit; the edit touches "
                "other paths and was made to its new text\n");
      EXPECT_EQ(ReadFile(dir / "f.qxml"), c.merged);
      EXPECT_TRUE(kept.empty());
      continue;
    }
    EXPECT_EQ(result.code, 1);
    ASSERT_EQ(kept.size(), 1u);
    const std::string json_file = temporary / kept[0];
    EXPECT_EQ(result.err, "quorxml edit: 'f.qxml' was changed by another hand during the edit, and both changed " +
                              std::string(c.clash) + "\nquorxml edit: your edit is kept in '" + json_file +
                              "'; 'f.qxml' is unchanged\n  quorxml edit --apply '" + json_file +
                              "' f.qxml writes it over the file's new text\n");
    EXPECT_EQ(ReadFile(dir / "f.qxml"), c.theirs);
    EXPECT_EQ(ReadFile(json_file), json.out);
    // Applied, the kept edit is the file's text.
    run.args = {"edit", "--apply", json_file, "f.qxml"};
    const Result applied = RunTool(run);
    EXPECT_EQ(applied.code, 0) << applied.err;
    EXPECT_EQ(applied.err, "");
    EXPECT_EQ(ReadFile(dir / "f.qxml"), c.mine);
    ::unlink(json_file.c_str());
  }
}

// A run that cannot get the lock in time says so, exits 1 and leaves the
// file as it was; one that can waits for it.
TEST(Lock, GivesUpAfterTheTimeoutAndWaitsWithin) {
  TempDir dir, temporary;
  const std::string file = dir / "stored.qxml";
  const std::string text = "<Config><Window title=\"Main\"/><Fonts/></Config>";
  for (std::vector<std::string> command : WritingCommands(file)) {
    SCOPED_TRACE(command[0]);
    WriteFile(file, text);
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    command.insert(command.begin() + 1, {"--lock-timeout", "0.1"});
    Invocation run;
    run.args = command;
    run.env = {"EDITOR=sed -i s/Main/Other/", "TMPDIR=" + temporary.path()};
    run.unset_env = {"VISUAL"};
    const Result refused = RunTool(run);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    std::string message = "quorxml " + command[0] + ": '" + file +
                          "' is unchanged: another run holds its lock and did not release it within 0.1 seconds; "
                          "--lock-timeout SECONDS waits longer\n";
    // The edit was made before the lock was asked for: it is kept.
    const std::vector<std::string> kept = temporary.Names();
    if (command[0] == "edit") {
      ASSERT_EQ(kept.size(), 1u);
      message += "quorxml edit: your edit is kept in '" + temporary / kept[0] + "'; '" + file + "' is unchanged\n";
      EXPECT_NE(ReadFile(temporary / kept[0]).find("\"Other\""), std::string::npos);
      ::unlink((temporary / kept[0]).c_str());
    } else {
      EXPECT_EQ(kept, std::vector<std::string>{});
    }
    EXPECT_EQ(refused.err, message);
    EXPECT_EQ(ReadFile(file), text);

    run.args[2] = "5";
    std::thread release([held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ::close(held);
    });
    const Result waited = RunTool(run);
    release.join();
    EXPECT_EQ(waited.code, 0) << waited.err;
    EXPECT_NE(ReadFile(file), text);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stored.qxml"});
}

// The order of the calls that make a replacement safe, as strace sees them:
// the lock before the text is read, the new file synced before the rename,
// the folder synced after it, the lock released last.
TEST(Lock, SyncsBeforeTheRenameAndTheFolderAfter) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  TempDir dir, logs;
  const std::string file = dir / "stored.qxml";
  const std::string log = logs / "calls";
  for (const std::vector<std::string>& command : WritingCommands(file)) {
    SCOPED_TRACE(command[0]);
    WriteFile(file, "<Config><Window title=\"Main\"/><Fonts/></Config>");
    // LeakSanitizer cannot run under ptrace.
    std::string line =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" EDITOR='sed -i s/Main/Other/' "
        "strace -f -qq -o " +
        log + " -e trace=openat,open,flock,fsync,fdatasync,rename,renameat,renameat2,close " + ToolPath();
    for (const std::string& arg : command) line += " '" + arg + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    std::ifstream in(log);
    std::vector<std::string> calls;  // the tool's own, without its process id
    std::string pid;
    for (std::string entry; std::getline(in, entry);) {
      const std::string id = entry.substr(0, entry.find(' '));
      if (pid.empty()) pid = id;
      if (id != pid) continue;
      // "PID  call(...)     = result": the call and its result, one space each side of the =.
      std::string call = entry.substr(entry.find_first_not_of(' ', id.size()));
      const std::size_t equals = call.rfind(") ");
      if (equals != std::string::npos) {
        const std::size_t result = call.find("= ", equals);
        if (result != std::string::npos) call = call.substr(0, equals + 1) + " " + call.substr(result);
      }
      calls.push_back(call);
    }
    ASSERT_FALSE(calls.empty()) << "strace could not follow the tool";
    auto result_of = [](const std::string& call) { return call.substr(call.rfind("= ") + 2); };
    auto find = [&](std::size_t from, auto&& match) {
      for (std::size_t i = from; i < calls.size(); ++i)
        if (match(calls[i])) return i;
      return calls.size();
    };
    auto starts = [](const std::string& call, const std::string& prefix) { return call.rfind(prefix, 0) == 0; };
    const std::string quoted = "\"" + file + "\"";
    const std::string temp_prefix = "\"" + dir.path() + "/.stored.qxml.quorxml-";

    const std::size_t lock = find(0, [&](const std::string& c) {
      return starts(c, "flock(") && c.find("LOCK_EX") != std::string::npos && result_of(c) == "0";
    });
    ASSERT_LT(lock, calls.size());
    const std::string lock_fd = calls[lock].substr(6, calls[lock].find(',') - 6);
    // The last reading of the text comes after the lock.
    std::size_t read = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (starts(calls[i], "openat(") && calls[i].find(quoted) != std::string::npos && i != lock) read = i;
    }
    EXPECT_LT(lock, read);
    const std::size_t created = find(lock, [&](const std::string& c) {
      return starts(c, "openat(") && c.find(temp_prefix) != std::string::npos && c.find("O_CREAT") != std::string::npos;
    });
    ASSERT_LT(created, calls.size());
    const std::string temp_fd = result_of(calls[created]);
    const std::size_t synced = find(created, [&](const std::string& c) { return c == "fsync(" + temp_fd + ") = 0"; });
    const std::size_t closed = find(created, [&](const std::string& c) { return starts(c, "close(" + temp_fd + ")"); });
    const std::size_t renamed = find(created, [&](const std::string& c) {
      return starts(c, "rename") && c.find(temp_prefix) != std::string::npos && c.find(quoted) != std::string::npos;
    });
    EXPECT_LT(synced, closed) << "the new file is synced before it is closed";
    EXPECT_LT(synced, renamed) << "the new file is synced before the rename";
    ASSERT_LT(renamed, calls.size());
    const std::size_t folder = find(renamed, [&](const std::string& c) {
      return starts(c, "openat(") && c.find("\"" + dir.path() + "\"") != std::string::npos &&
             c.find("O_DIRECTORY") != std::string::npos;
    });
    ASSERT_LT(folder, calls.size()) << "the folder is opened after the rename";
    const std::string folder_fd = result_of(calls[folder]);
    const std::size_t folder_synced =
        find(folder, [&](const std::string& c) { return c == "fsync(" + folder_fd + ") = 0"; });
    EXPECT_LT(folder_synced, calls.size()) << "the folder is synced after the rename";
    const std::size_t unlocked =
        find(renamed, [&](const std::string& c) { return starts(c, "close(" + lock_fd + ")"); });
    EXPECT_LT(folder_synced, unlocked) << "the lock is held until the folder is synced";
    EXPECT_LT(unlocked, calls.size());
    std::remove(log.c_str());
  }
}

// ---------------------------------------------------------------------------
// Round trips of generated trees: to-json then from-json gives the text back,
// and the text is already canonical.

struct Alphabet {
  std::vector<std::string> element, attribute, value;
};

std::string Pick(std::mt19937& random, const std::vector<std::string>& pieces, std::size_t most) {
  std::string out;
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, most)(random);
  for (std::size_t i = 0; i < n; ++i) out += pieces[random() % pieces.size()];
  return out;
}

// Names that read back as they are written: element names without a space
// (nor, by the naming rule, a reserved character), attribute names without
// an equals sign or a backslash.
Alphabet Utf8Alphabet() {
  Alphabet a;
  a.element = {"a", "B", "z", "0", "_", ".", "-", "=", "&", "'", "@", "#", "\t", "\x01", "\xc3\xa9", "\xe2\x80\xae",
               "\xf0\x9f\x98\x80", "\xe5\xae\xb6"};
  for (const std::string& piece : a.element)
    if (piece != "=") a.attribute.push_back(piece);
  for (const char* extra : {" ", "<", ">", "/", "\""}) a.attribute.push_back(extra);
  a.value = a.attribute;
  for (const char* extra : {"\\", "=", "\n", "\r"}) a.value.push_back(extra);
  a.value.push_back(std::string(1, '\0'));
  return a;
}

Alphabet ByteAlphabet() {
  Alphabet a;
  for (int b = 0; b < 256; ++b) {
    const std::string s(1, static_cast<char>(b));
    if (b != ' ' && b != '\\' && b != '/' && b != '"' && b != '<' && b != '>') a.element.push_back(s);
    if (b != '=' && b != '\\') a.attribute.push_back(s);
    a.value.push_back(s);
  }
  return a;
}

std::string RandomText(std::mt19937& random, const Alphabet& alphabet, std::size_t elements) {
  CQuorElement root;
  root.InitRoot(Pick(random, alphabet.element, 6));
  std::vector<JQuorSaver*> all{&root};
  for (std::size_t i = 0; i < elements; ++i) {
    // Deep chains and wide fans alike: mostly the newest element, sometimes any.
    JQuorSaver* parent = random() % 3 == 0 ? all[random() % all.size()] : all.back();
    JQuorSaver* child = nullptr;
    try {
      parent->AddElement(Pick(random, alphabet.element, 6), &child);
    } catch (const QuorResult&) {
      continue;  // a name already used
    }
    all.push_back(child);
    const std::size_t attributes = random() % 4;
    for (std::size_t k = 0; k < attributes; ++k) {
      try {
        child->AddAttribute(Pick(random, alphabet.attribute, 5), Pick(random, alphabet.value, 12));
      } catch (const QuorResult&) {
      }
    }
  }
  std::string text;
  root.Persist(&text);
  return text;
}

void ExpectRoundTrip(const std::string& text, std::vector<std::string> to_json, std::vector<std::string> from_json) {
  to_json.push_back("-");
  const Result json = Tool(to_json, text);
  ASSERT_EQ(json.code, 0) << json.err;
  from_json.push_back("-");
  const Result back = Tool(from_json, json.out);
  ASSERT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.out, text + "\n");

  const Result fmt = Tool({"fmt", "--check", "-"}, text);
  EXPECT_EQ(fmt.code, 0) << fmt.err;
}

TEST(RoundTrip, Utf8TreesThroughJson) {
  const Alphabet alphabet = Utf8Alphabet();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string text = RandomText(random, alphabet, 400);
    ExpectRoundTrip(text, {"to-json"}, {"from-json"});
    ExpectRoundTrip(text, {"to-json", "--pretty"}, {"from-json"});
  }
}

TEST(RoundTrip, AnyBytesThroughJsonWithLatin1) {
  const Alphabet alphabet = ByteAlphabet();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string text = RandomText(random, alphabet, 400);
    ExpectRoundTrip(text, {"to-json", "--latin1"}, {"from-json", "--latin1"});
  }
}

TEST(RoundTrip, GetReturnsEveryValueRaw) {
  // Values with every byte, reserved characters and line breaks included.
  CQuorElement root;
  root.InitRoot("r");
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  root.AddAttribute("all", all_bytes);
  JQuorSaver* child = nullptr;
  root.AddElement("c", &child);
  child->AddAttribute("v", "\\\"<>/\n\\");
  std::string text;
  root.Persist(&text);

  EXPECT_EQ(Tool({"get", "-", "@all"}, text).out, all_bytes + "\n");
  EXPECT_EQ(Tool({"get", "-", "c@v"}, text).out, "\\\"<>/\n\\\n");
}

// ---------------------------------------------------------------------------
// Hostile inputs.

// A million levels natively; under the sanitizers, whose frames are larger
// and whose allocator is slower, a fifth of that still lies far past what a
// recursive reader or writer would survive.
#if QUORXML_TEST_ASAN
constexpr std::size_t kDeep = 200000;
#else
constexpr std::size_t kDeep = 1000000;
#endif

std::string Repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

class Deep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // Written with end tags all the way: the innermost element becomes a short
    // form in canonical text.
    WriteFile(*dir_ / "deep.qxml", Repeat("<a>", kDeep) + Repeat("</a>", kDeep));
    canonical_ = new std::string(Repeat("<a>", kDeep - 1) + "<a/>" + Repeat("</a>", kDeep - 1));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete canonical_;
  }
  static std::string File() { return *dir_ / "deep.qxml"; }

  static TempDir* dir_;
  static std::string* canonical_;
};
TempDir* Deep::dir_ = nullptr;
std::string* Deep::canonical_ = nullptr;

TEST_F(Deep, CheckCountsAMillionLevels) {
  const Result result = Tool({"check", File()});
  EXPECT_EQ(result.code, 0) << result.err;
  const std::string n = std::to_string(kDeep);
  EXPECT_EQ(result.out, "a: " + n + " elements, 0 attributes, depth " + n + ", " + std::to_string(7 * kDeep) +
                            " bytes read\n");
}

TEST_F(Deep, ShowStopsIndentingAndNamesTheLevel) {
  const Result result = Tool({"show", File()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), kDeep);
  EXPECT_EQ(result.out.compare(0, 8, "a\n  a\n  "), 0);
  const std::string last = std::string(64, ' ') + "[" + std::to_string(kDeep - 1) + "] a\n";
  EXPECT_EQ(result.out.compare(result.out.size() - last.size(), last.size(), last), 0);
}

TEST_F(Deep, FmtWritesTheCanonicalText) {
  const Result result = Tool({"fmt", File()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(result.out == *canonical_);
}

TEST_F(Deep, JsonBothWays) {
  const Result json = Tool({"to-json", File()});
  ASSERT_EQ(json.code, 0) << json.err;
  const std::string level = "{\"name\":\"a\",\"attributes\":{},\"children\":[";
  EXPECT_EQ(json.out.compare(0, 2 * level.size(), level + level), 0);
  EXPECT_EQ(json.out.size(), kDeep * (level.size() + 2) + 1);

  const Result back = Tool({"from-json", "-"}, json.out);
  ASSERT_EQ(back.code, 0) << back.err;
  EXPECT_TRUE(back.out == *canonical_ + "\n");
}

TEST_F(Deep, JsonWrittenByHand) {
  // Keys in another order, no attributes: a million open arrays.
  const std::string json = Repeat("{\"children\":[", kDeep) + Repeat("],\"name\":\"a\"}", kDeep);
  const Result result = Tool({"from-json"}, json);
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(result.out == *canonical_ + "\n");
}

TEST_F(Deep, TruncatedTextsFailCleanly) {
  const std::string open = Repeat("<a>", kDeep);
  // The end tags may be missing: the reader accepts a text that just ends.
  EXPECT_EQ(Tool({"check", "-"}, open).code, 0);
  const Result cut = Tool({"check", "-"}, open + "<a x=\"1");
  EXPECT_EQ(cut.code, 1);
  const std::string at = std::to_string(3 * kDeep + 7);
  EXPECT_EQ(cut.err.substr(0, cut.err.find('\n', cut.err.find('\n') + 1)),
            "Failed to find end of attriubte value\n  standard input, byte " + at + ", line 1, column " +
                std::to_string(3 * kDeep + 8) + ":");
  const std::string hint = "\n  the text ends inside an attribute value, as it may when a file was cut short\n";
  EXPECT_EQ(cut.err.substr(cut.err.size() - hint.size()), hint);

  const Result json = Tool({"from-json", "-"}, Repeat("{\"name\":\"a\",\"children\":[", kDeep));
  EXPECT_EQ(json.code, 1);
  EXPECT_EQ(json.err, "invalid JSON at line 1, column " + std::to_string(24 * kDeep + 1) +
                          ": the input ends inside a \"children\" array\n");
}

TEST_F(Deep, DiffComparesAMillionLevels) {
  EXPECT_EQ(Tool({"diff", File(), File()}).code, 0);
  // The innermost element gains an attribute: one line, its path a million
  // levels long.
  const std::string changed = Repeat("<a>", kDeep - 1) + "<a x=\"1\"/>" + Repeat("</a>", kDeep - 1);
  const Result result = Tool({"diff", File(), "-"}, changed);
  EXPECT_EQ(result.code, 1) << result.err;
  EXPECT_TRUE(result.out == "+ " + Repeat("a/", kDeep - 2) + "a@x = \"1\"\n") << result.out.size();
}

TEST_F(Deep, SetDelAndEditAMillionLevels) {
  TempDir dir;
  const std::string file = dir / "deep.qxml";
  WriteFile(file, *canonical_);

  // A path as long as a command line holds, then a new element below it.
  constexpr std::size_t kPath = 30000;
  Result result = Tool({"set", "--create", file, Repeat("a/", kPath) + "b@x", "1"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string get = Tool({"get", file, Repeat("a/", kPath) + "b@x"}).out;
  EXPECT_EQ(get, "1\n");

  // Removing the root's child takes the whole chain down.
  result = Tool({"del", file, "a"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(ReadFile(file), "<a/>");

  // The pretty JSON of a million levels, renamed at the root in the editor
  // and built back.
  WriteFile(file, *canonical_);
  result = ToolWithEditor({"edit", file}, "sed -i 0,/\\\"a\\\"/s//\\\"r\\\"/");
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string text = ReadFile(file);
  EXPECT_TRUE(text == "<r>" + canonical_->substr(3, canonical_->size() - 7) + "</r>") << text.substr(0, 40);
}

TEST_F(Deep, CheckNamesEveryElementLeftOpen) {
  const Result result = Tool({"check", "-"}, Repeat("<a>", kDeep));
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.err == "warning: standard input: the text ends (line 1, column " + std::to_string(3 * kDeep + 1) +
                                ") before the end tags of " + std::to_string(kDeep) +
                                " elements: the root element \"a\" and the elements along " +
                                Repeat("a/", kDeep - 2) + "a below it; the reader supplies them\n")
      << result.err.substr(0, 200);
}

TEST(Huge, TensOfMegabytesThroughStandardInputAndFiles) {
  const std::string value = Repeat("0123456789abcdef\\\"", 3 << 20);  // 54 MiB, escapes throughout
  const std::string text = "<big v=\"" + value + "\"/>";
  TempDir dir;
  WriteFile(dir / "big.qxml", text);

  const Result check = Tool({"check", dir / "big.qxml"});
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "big: 1 element, 1 attribute, depth 1, " + std::to_string(text.size()) + " bytes read\n");
  EXPECT_EQ(Tool({"fmt", "--check", "-"}, text).code, 0);
  const Result get = Tool({"get", dir / "big.qxml", "@v"});
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(get.out.size(), value.size() / 18 * 17 + 1);
}

TEST(Huge, AWideTree) {
  std::string text = "<list>";
  for (int i = 0; i < 200000; ++i) text += "<item" + std::to_string(i) + " n=\"" + std::to_string(i) + "\"/>";
  text += "</list>";
  const Result check = Tool({"check", "-"}, text);
  EXPECT_EQ(check.out, "list: 200001 elements, 200000 attributes, depth 2, " + std::to_string(text.size()) +
                           " bytes read\n");
  const Result get = Tool({"get", "-", "item199999@n"}, text);
  EXPECT_EQ(get.out, "199999\n");
}

// ---------------------------------------------------------------------------
// Damaged texts: what check, show, diff and recover say of each cut of one
// text, each repeated name and each text after the root (the table the
// strict restore of both bindings runs too).

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(Damaged, CheckShowDiffAndRecover) {
  const std::string whole = quorxml_test::kStrictWhole;
  for (const quorxml_test::Damaged& c : quorxml_test::kDamaged) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.text);
    const Result check = Tool({"check", "-"}, c.text);
    const Result strict = Tool({"check", "--strict", "-"}, c.text);
    const Result show = Tool({"show", "-"}, c.text);
    const Result show_strict = Tool({"show", "--strict", "-"}, c.text);
    if (c.lenient) {
      EXPECT_EQ(check.code, 0) << check.err;
      EXPECT_EQ(show.code, 0) << show.err;
      // A file's own line end after the root is no loss to the tool.
      const bool line_end = c.text.back() == '\n';
      EXPECT_EQ(strict.code, line_end ? 0 : 1);
      EXPECT_EQ(show_strict.code, line_end ? 0 : 1);
      if (!line_end) {
        EXPECT_EQ(show_strict.out, "");
      }
      // Each warning names its file.
      EXPECT_EQ(check.err.rfind(line_end ? "" : "warning: standard input: ", 0), 0u) << check.err;
      EXPECT_EQ(show.err, check.err);
    } else {
      // The reader's message, then where it stopped.
      EXPECT_EQ(check.code, 1);
      EXPECT_EQ(FirstLine(check.err), c.strict);
      EXPECT_NE(check.err.find("\n  standard input, byte "), std::string::npos) << check.err;
      EXPECT_EQ(strict.err, check.err);
      EXPECT_EQ(show.code, 1);
      EXPECT_EQ(show.err, check.err);
      // Every cut of the whole text that fails at its end says what the
      // text ends inside.
      const bool cut = whole.compare(0, c.text.size(), c.text) == 0;
      if (cut) {
        EXPECT_NE(check.err.find("\n  the text ends inside "), std::string::npos) << check.err;
      }
    }

    // diff names the side that does not read.
    const Result diff = Tool({"diff", "-", TestData() + "/fixtures/scene.qxml"}, c.text);
    if (c.lenient) {
      EXPECT_EQ(diff.code, 1) << diff.err;
    } else {
      EXPECT_EQ(diff.code, 2);
      EXPECT_EQ(FirstLine(diff.err), "quorxml diff: A, standard input, does not read:");
    }

    const Result recover = Tool({"recover", "-"}, c.text);
    EXPECT_EQ(recover.code, c.recover_exit) << recover.err;
    EXPECT_EQ(recover.out, c.recovered);
    if (c.recovered.empty()) {
      EXPECT_EQ(FirstLine(recover.err),
                "quorxml recover: standard input does not begin with an element name: there is nothing to recover");
    } else {
      EXPECT_EQ(Tool({"check", "--strict", "-"}, recover.out).code, 0);
      // Exit 1 lists what was dropped, and only then.
      EXPECT_EQ(recover.err.find("quorxml recover: dropped ") != std::string::npos, c.recover_exit == 1)
          << recover.err;
    }
  }
}

// The example cut at every byte: each cut either reads, with the warning
// that the text ends before its end tags, or fails with where reading
// stopped; those that stop at the end say what the text ends inside.
TEST(Damaged, EveryCutOfTheExampleSaysWhereItStops) {
  const std::string text = ReadFile(TestData() + "/../../examples/drawing.qxml");
  ASSERT_FALSE(text.empty());
  // Every cut; under the sanitizers, whose start-up makes each run of the
  // tool slow, every fifth.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr std::size_t kStep = 5;
#else
  constexpr std::size_t kStep = 1;
#endif
  for (std::size_t cut = 1; cut < text.size() - 1; cut += kStep) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Result check = Tool({"check", "-"}, text.substr(0, cut));
    if (check.code == 0) {
      EXPECT_EQ(check.err.rfind("warning: standard input: the text ends (line ", 0), 0u) << check.err;
      EXPECT_NE(check.err.find(") before the end tag"), std::string::npos) << check.err;
      continue;
    }
    ASSERT_EQ(check.code, 1);
    const std::string marker = "\n  standard input, byte ";
    const std::size_t at = check.err.find(marker);
    ASSERT_NE(at, std::string::npos) << check.err;
    const std::size_t byte = std::stoul(check.err.substr(at + marker.size()));
    EXPECT_LE(byte, cut);
    const bool hint = check.err.find("\n  the text ends inside ") != std::string::npos;
    if (byte == cut) {
      EXPECT_TRUE(hint) << check.err;
    }
  }
}

// Every element and attribute of `part` is in `whole`, with the same value.
void ExpectPartOf(JQuorLoader* part, JQuorLoader* whole, const std::string& path) {
  for (const auto& [name, value] : CQuorAttributes(part)) {
    const std::string* original = CQuorAttributes(whole).Find(name);
    ASSERT_NE(original, nullptr) << path << "@" << name;
    EXPECT_EQ(*original, value) << path << "@" << name;
  }
  for (const CQuorChildren::Child child : CQuorChildren(part)) {
    JQuorLoader* original = CQuorChildren(whole).Find(child.name);
    ASSERT_NE(original, nullptr) << path << "/" << testing::PrintToString(child.name);
    ExpectPartOf(child.element, original, path + "/" + child.name);
  }
}

// Random valid texts cut at random places: recover gives a tree that holds
// nothing the text did not, and that check --strict accepts.
TEST(Damaged, RecoverKeepsOnlyWhatTheTextHeld) {
  const Alphabet alphabet = ByteAlphabet();
  std::mt19937 random(19);
  for (int round = 0; round < 60; ++round) {
    const std::string text = RandomText(random, alphabet, 1 + random() % 40);
    const std::size_t cut = random() % (text.size() + 1);
    SCOPED_TRACE("round " + std::to_string(round) + ", cut at " + std::to_string(cut) + " of " +
                 std::to_string(text.size()));
    const Result recover = Tool({"recover", "-"}, text.substr(0, cut));
    if (cut < 2 || recover.out.empty()) {
      // Nothing to recover: not even the root's name is complete.
      EXPECT_EQ(recover.code, 1);
      EXPECT_EQ(recover.out, "");
      continue;
    }
    ASSERT_EQ(Tool({"check", "--strict", "-"}, recover.out).code, 0) << recover.out;
    std::unique_ptr<JQuorElement> recovered = quorxml::RestoreStrict(recover.out);
    std::unique_ptr<JQuorElement> original = quorxml::RestoreStrict(text);
    JQuorLoader* part = dynamic_cast<JQuorLoader*>(recovered.get());
    JQuorLoader* whole = dynamic_cast<JQuorLoader*>(original.get());
    std::string name, original_name;
    recovered->GetName(&name);
    original->GetName(&original_name);
    EXPECT_EQ(name, original_name);
    ExpectPartOf(part, whole, "");
    // The whole text loses nothing.
    if (cut == text.size()) {
      EXPECT_EQ(recover.code, 0) << recover.err;
      EXPECT_EQ(recover.out, text);
    }
  }
}

// ---------------------------------------------------------------------------
// recover reads on after damage; check warns of what marks damage.

// Every path of an element of `tree` ("" the root, "a/b" below it), each
// name escaped as get escapes it.
void Paths(JQuorLoader* tree, const std::string& path, std::vector<std::string>& out) {
  out.push_back(path);
  for (const CQuorChildren::Child child : CQuorChildren(tree)) {
    std::string name;
    for (char c : child.name) {
      if (c == '/' || c == '@' || c == '\\') name += '\\';
      name += c;
    }
    Paths(child.element, path.empty() ? name : path + "/" + name, out);
  }
}

std::vector<std::string> PathsOf(const std::string& text) {
  std::unique_ptr<JQuorElement> tree = quorxml::RestoreStrict(text);
  std::vector<std::string> out;
  Paths(dynamic_cast<JQuorLoader*>(tree.get()), "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// 10,000 elements or more, one level below the root or four levels of ten.
std::string FlatText() {
  std::string text = "<root>";
  for (int i = 0; i < 10000; ++i) {
    text += "<e" + std::to_string(i) + " k=\"v" + std::to_string(i) + "\" n=\"" + std::to_string(i * 7) + "\"/>";
  }
  return text + "</root>";
}

void Nest(std::string& text, const std::string& name, int level, int& count) {
  const std::string a = " a=\"" + std::to_string(count++) + "\"";
  if (level == 4) {
    text += "<" + name + a + "/>";
    return;
  }
  text += "<" + name + a + ">";
  for (int i = 0; i < 10; ++i) Nest(text, "c" + std::to_string(i), level + 1, count);
  text += "</" + name + ">";
}

std::string NestedText() {
  std::string text;
  int count = 0;
  Nest(text, "root", 0, count);
  return text;
}

// A block of 4 KiB random bytes written over the middle half of the text:
// recover keeps at least 95 % of the elements where they were, and its
// output passes the strict check.
TEST(Recover, ReadsOnAfterARandomBlock) {
  const struct {
    const char* kind;
    std::string text;
  } texts[] = {{"flat", FlatText()}, {"nested", NestedText()}};
  for (const auto& [kind, text] : texts) {
    const std::vector<std::string> whole = PathsOf(text);
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(kind) + " text, seed " + std::to_string(seed));
      std::mt19937 random(seed);
      std::string damaged = text;
      const std::size_t at = damaged.size() / 4 + random() % (damaged.size() / 2);
      for (std::size_t i = at; i < at + 4096; ++i) damaged[i] = static_cast<char>(random());
      const Result recover = Tool({"recover", "-"}, damaged);
      { FILE* f = fopen(("/tmp/i28b/blk" + std::string(kind) + std::to_string(seed)).c_str(), "wb"); fwrite(damaged.data(), 1, damaged.size(), f); fclose(f); }
      ASSERT_EQ(recover.code, 1) << recover.err;
      EXPECT_NE(recover.err.find("damaged text in "), std::string::npos) << recover.err;
      const Result strict = Tool({"check", "--strict", "-"}, recover.out);
      ASSERT_EQ(strict.code, 0) << strict.err;
      const std::vector<std::string> kept = PathsOf(recover.out);
      std::vector<std::string> both;
      std::set_intersection(kept.begin(), kept.end(), whole.begin(), whole.end(), std::back_inserter(both));
      EXPECT_GE(both.size() * 100, whole.size() * 95) << both.size() << " of " << whole.size();
    }
  }
}

// Names and values that read back as they are written and hold nothing
// that marks damage.
Alphabet SoundAlphabet() {
  Alphabet a;
  a.element = {"a", "B", "z", "0", "_", ".", "-", "=", "&", "'", "#", "\xc3\xa9", "\xe5\xae\xb6", "\xf0\x9f\x98\x80"};
  a.attribute = a.element;
  a.attribute.pop_back();
  a.value = a.element;
  for (const char* extra : {" ", "<", ">", "/", "\"", "\\", "\n", "\r", "\t", "@"}) a.value.push_back(extra);
  return a;
}

// A text that check --strict takes comes out of recover as fmt writes it,
// with nothing said.
TEST(Recover, LeavesSoundTextsAsTheyAre) {
  const Alphabet alphabet = SoundAlphabet();
  std::vector<std::string> texts = {ReadFile(TestData() + "/../../examples/drawing.qxml"), FlatText(), NestedText(),
                                    "<a/>", "<a/>\n", "<a/>\r\n", "< x=\"1\"><></></>"};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    texts.push_back(RandomText(random, alphabet, 20 + random() % 300));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    ASSERT_EQ(Tool({"check", "--strict", "-"}, text).code, 0);
    const Result fmt = Tool({"fmt", "-"}, text);
    const Result recover = Tool({"recover", "-"}, text);
    EXPECT_EQ(recover.code, 0);
    EXPECT_EQ(recover.err, "");
    EXPECT_EQ(recover.out, fmt.out);
  }
}

// What recover drops of texts from other hands, each said once, and the
// whole tree kept.
TEST(Recover, DropsWhatOtherHandsAdd) {
  const std::string tree = "<doc v=\"1\"><a x=\"2\"/><b><c/></b></doc>";
  const struct {
    std::string text;
    std::string out;
    std::vector<std::string> said;
  } cases[] = {
      {"\xEF\xBB\xBF" + tree,
       tree,
       {"dropped from standard input a UTF-8 byte-order mark, bytes 0-2 (line 1, column 1): the reader takes none"}},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + tree + "\n",
       tree + "\n",
       {"dropped from standard input an XML declaration or processing instruction, bytes 0-37 (line 1, column 1): the "
        "reader would take it for an element",
        "dropped from standard input white space between tags, byte 38 (line 1, column 39): the reader takes none"}},
      {"<doc v=\"1\">\r\n  <a x=\"2\"/>\r\n  <b>\r\n    <c/>\r\n  </b>\r\n</doc>\r\n",
       tree + "\r\n",
       {"dropped from standard input white space between tags, bytes 11-14 (line 1, column 12): the first of 5 runs, 20 "
        "bytes in all: the reader takes none"}},
      {"<doc v=\"1\"><!-- made by hand --><a x=\"2\"/><b><c/><!----></b></doc>",
       tree,
       {"dropped from standard input a comment, bytes 11-31 (line 1, column 12): the reader would take it for an "
        "element",
        "dropped from standard input a comment, bytes 49-55 (line 1, column 50): the reader would take it for an "
        "element"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result recover = Tool({"recover", "-"}, c.text);
    EXPECT_EQ(recover.code, 1);
    EXPECT_EQ(recover.out, c.out);
    std::string said;
    for (const std::string& line : c.said) said += "quorxml recover: " + line + "\n";
    EXPECT_EQ(recover.err, said);
  }
  // A UTF-16 text is to be converted first: nothing is written.
  const Result utf16 = Tool({"recover", "-"}, std::string("\xFF\xFE<\0a\0/\0>\0", 10));
  EXPECT_EQ(utf16.code, 1);
  EXPECT_EQ(utf16.out, "");
  EXPECT_EQ(utf16.err,
            "quorxml recover: standard input is UTF-16 (it begins with a UTF-16 byte-order mark): the reader takes "
            "UTF-8 texts only; convert it (iconv -f UTF-16 -t UTF-8) and recover that\n");
}

// Byte ranges name their first and last byte; one byte is "byte N", and a
// place where something was closed "at byte N".
TEST(Recover, SaysWhichBytesItDropped) {
  const struct {
    std::string text, out, err;
  } cases[] = {
      {"<doc>X<a/></doc>", "<doc><a/></doc>",
       "quorxml recover: dropped from standard input damaged text in the root element \"doc\", byte 5 (line 1, column "
       "6): no '<' where a tag should begin at byte 5; reading goes on at byte 6\n"},
      {"<doc>XY<a/></doc>", "<doc><a/></doc>",
       "quorxml recover: dropped from standard input damaged text in the root element \"doc\", bytes 5-6 (line 1, "
       "column 6): no '<' where a tag should begin at byte 5; reading goes on at byte 7\n"},
      {"<doc><a><b/></doc>", "<doc><a><b/></a></doc>",
       "quorxml recover: closed element a in standard input at byte 12 (line 1, column 13): its end tag is missing\n"},
      {"<doc>\n<a x=\"1\" y=\"\x01\"/><b/></doc>", "<doc><a x=\"1\"/><b/></doc>",
       "quorxml recover: dropped from standard input white space between tags, byte 5 (line 1, column 6): the reader "
       "takes none\n"
       "quorxml recover: dropped from standard input damaged text in element a, bytes 14-21 (line 2, column 9): an "
       "attribute value holds the control byte 0x01 at byte 18; reading goes on at byte 22\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result recover = Tool({"recover", "-"}, c.text);
    EXPECT_EQ(recover.code, 1);
    EXPECT_EQ(recover.out, c.out);
    EXPECT_EQ(recover.err, c.err);
  }
}

// Damage that reads: check warns of it with the byte and an excerpt,
// --strict fails on it, and recover drops it and reads on.
TEST(Check, WarnsOfWhatMarksDamage) {
  std::string nul_run = "<doc><a v=\"x";
  nul_run += std::string(40, '\0');
  nul_run += "\"/><b/><c/></doc>";
  std::string swallowed = "<doc><a v=\"x" + std::string(8, '\0') + "<b/><c/><d/>\"/><e/></doc>";
  const struct {
    std::string text;
    std::string warning;   // of check, after "warning: standard input: "
    std::string recovered;
  } cases[] = {
      {nul_run, "the value of attribute v of element a holds a NUL byte, byte 12 (line 1, column 13): <doc><a v=\"x\\x00",
       "<doc><a/><b/><c/></doc>"},
      {swallowed, "the value of attribute v of element a holds a NUL byte, byte 12 (line 1, column 13): ",
       "<doc><a/><b/><c/><d/><e/></doc>"},
      {"<doc><a a##########\" b=\"y\"/></doc>",
       "the name of attribute \"a##########\\\" b\" of element a holds a double quote, byte 19 (line 1, column 20): ",
       "<doc><a/></doc>"},
      {"<doc><a v=\"caf\xe9\"/><b/></doc>",
       "the value of attribute v of element a holds a byte that is not part of valid UTF-8 (0xe9), byte 14 (line 1, "
       "column 15): ",
       "<doc><a/><b/></doc>"},
      {"<doc><a\x1b[31m/><b/></doc>",
       "the name of element a\\x1b[31m holds the control byte 0x1b, byte 7 (line 1, column 8): ", "<doc><b/></doc>"},
      {"<doc><a x<y=\"1\"/></doc>",
       "the name of attribute x<y of element a holds a '<', byte 9 (line 1, column 10): ", "<doc><a/></doc>"},
      // The first of two faults in one name is the one named.
      {"<doc><a\xff\x01" "b/><c/></doc>",
       "the name of element a\\xff\\x01b holds a byte that is not part of valid UTF-8 (0xff), byte 7 (line 1, "
       "column 8): ",
       "<doc><c/></doc>"},
      {"<doc><a  x=\"1\"/></doc>",
       "the name of attribute \" x\" of element a holds white space, byte 8 (line 1, column 9): ", "<doc><a/></doc>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result check = Tool({"check", "-"}, c.text);
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(check.err.rfind("warning: standard input: " + c.warning, 0), 0u) << check.err;
    const Result strict = Tool({"check", "--strict", "-"}, c.text);
    EXPECT_EQ(strict.code, 1);
    EXPECT_EQ(strict.err.rfind("standard input: " + c.warning, 0), 0u) << strict.err;
    const Result recover = Tool({"recover", "-"}, c.text);
    EXPECT_EQ(recover.code, 1);
    EXPECT_EQ(recover.out, c.recovered) << recover.err;
    EXPECT_EQ(Tool({"check", "--strict", "-"}, recover.out).code, 0);
  }
}

// A text from other hands: check says what stands where reading stopped,
// and what mends it.
TEST(Check, NamesTextsFromOtherHands) {
  const struct {
    std::string text;
    std::string hint;  // the last line of the report
  } cases[] = {
      {"\xEF\xBB\xBF<a/>",
       "the text begins with a UTF-8 byte-order mark, which the reader does not take: quorxml recover drops it"},
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10),
       "the text begins with a UTF-16 byte-order mark: the reader takes UTF-8 texts only; convert it (iconv -f UTF-16 "
       "-t UTF-8), then quorxml recover drops the mark"},
      {"<?xml version=\"1.0\"?><a/>",
       "an XML declaration or processing instruction stands at byte 0 (line 1, column 1), which the reader takes for "
       "an element: quorxml "
       "recover drops it"},
      {"<a><!-- note --><b/></a>",
       "a comment stands at byte 3 (line 1, column 4), which the reader takes for an element: quorxml recover drops "
       "it"},
      {"<!-- note -->",
       "a comment stands at byte 0 (line 1, column 1), which the reader takes for an element: quorxml recover drops "
       "it"},
      {"<a>\n  <b/>\n</a>\n",
       "white space between tags stands here (an indented text, or line ends between tags), which the reader does not "
       "take: quorxml recover drops it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result check = Tool({"check", "-"}, c.text);
    EXPECT_EQ(check.code, 1);
    ASSERT_GE(check.err.size(), c.hint.size() + 3);
    EXPECT_EQ(check.err.substr(check.err.size() - c.hint.size() - 3), "  " + c.hint + "\n") << check.err;
    // The text is not cut short: no hint says it may be.
    EXPECT_EQ(check.err.find("cut short"), std::string::npos) << check.err;
  }
  // Every command that fails to read the text says the same of it.
  for (const char* command : {"recover", "show"}) {
    SCOPED_TRACE(command);
    const Result failed = Tool({command, "-"}, "<!-- note -->");
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("\n  a comment stands at byte 0 (line 1, column 1), which the reader takes for an "
                              "element: quorxml recover drops it\n"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("cut short"), std::string::npos) << failed.err;
  }
  // A declaration that reads as the root element is named as such.
  const Result check = Tool({"check", "-"}, "<?xml version=\"1.0\" ?><a b=\"1\"/>");
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.err.rfind("warning: standard input: the root element \"?xml\" (line 1, column 1) is an XML "
                            "declaration or processing instruction, which the reader takes for an element: quorxml "
                            "recover drops it\n",
                            0),
            0u)
      << check.err;
  const Result recover = Tool({"recover", "-"}, "<?xml version=\"1.0\" ?><a b=\"1\"/>");
  EXPECT_EQ(recover.out, "<a b=\"1\"/>");
}

// Inputs the recover fuzzer found: markup of other hands where an element
// name should be, and end tags that would build it again.
TEST(Recover, OutputAlwaysPassesTheStrictCheck) {
  const std::string inputs[] = {
      "<?><a><(((((((((((((((((((((((((((((((((((((((~((((((((((((((((((((((aQ<ax = 02/><\xd2/a>",
      "<a><K x=\"\xff\xff\xff</b/>a</>r<>><b/>a</>\xff</b/>a</>r<>><b/>a</a>>a</?><b/>><b/>a=></>><b/>a</a>",
      "<a><b x=\"\x01\"><c/></!x></?y></b></a>",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const Result recover = Tool({"recover", "-"}, input);
    if (recover.out.empty()) continue;
    const Result strict = Tool({"check", "--strict", "-"}, recover.out);
    EXPECT_EQ(strict.code, 0) << recover.out << "\n" << strict.err;
  }
}

// A name repeated many times: the first repeat in full, one line for the
// rest, in check and in what recover drops.
TEST(Check, SaysManyRepeatsOnce) {
  std::string text = "<doc";
  for (int i = 0; i < 1000; ++i) text += " k=\"" + std::to_string(i) + "\"";
  text += "><a/><a/><a/></doc>";
  const Result check = Tool({"check", "-"}, text);
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(check.out, "doc: 2 elements, 1 attribute, depth 2, " + std::to_string(text.size()) + " bytes read\n");
  EXPECT_EQ(check.err,
            "warning: standard input: the root element \"doc\" holds a second attribute named k (in the start tag at "
            "line 1, column 1): the reader keeps the later value, and the earlier is lost when the text is written "
            "again\n"
            "warning: standard input: the root element \"doc\" holds 998 more attributes named k after the second (the "
            "last at line 1, column 7888): the reader keeps the last value, and the others are lost when the text is "
            "written again\n"
            "warning: standard input: the root element \"doc\" holds a second child named a (line 1, column 7900): the "
            "reader keeps the later one, and the earlier is lost when the text is written again\n"
            "warning: standard input: the root element \"doc\" holds 1 more child named a after the second (the "
            "last at line 1, column 7904): the reader keeps the last one, and the others are lost when the text is "
            "written again\n");
  const Result recover = Tool({"recover", "-"}, text);
  EXPECT_EQ(recover.out, "<doc k=\"999\"><a/></doc>");
  EXPECT_EQ(std::count(recover.err.begin(), recover.err.end(), '\n'), 4) << recover.err;
}

// Past the first hundred, what marks damage is counted: each warning names
// its element by its path, and a deep text can hold one at every level.
TEST(Check, CountsDamagePastTheFirstHundred) {
  std::string text = "<r>";
  for (int i = 0; i < 150; ++i) text += "<a\x01>";
  const Result check = Tool({"check", "-"}, text);
  EXPECT_EQ(check.code, 0);
  EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'), 102) << check.err;
  const std::string last = "warning: standard input: 50 more names or values that mark damage, past the first 100 above\n";
  ASSERT_GE(check.err.size(), last.size());
  EXPECT_EQ(check.err.substr(check.err.size() - last.size()), last);
  EXPECT_EQ(Tool({"check", "--strict", "-"}, text).code, 1);
}

TEST(Hostile, RandomBytesNeverCrash) {
  std::mt19937 random(7);
  const std::string pieces[] = {"<", ">", "/", "\"", "=", " ", "\\", "a", "b", "</a>", "<a", "\xff", "\n", "{", "}",
                                "[", "]", ":", ",", "\"name\"", "\"children\""};
  for (int round = 0; round < 24; ++round) {
    std::string input;
    const std::size_t n = random() % 64;
    for (std::size_t i = 0; i < n; ++i) input += pieces[random() % std::size(pieces)];
    for (const char* command : {"check", "show", "fmt", "to-json", "from-json"}) {
      const Result result = Tool({command, "-"}, input);
      EXPECT_EQ(result.signal, 0) << command << " on " << input;
      EXPECT_TRUE(result.code == 0 || (result.code == 1 && !result.err.empty())) << command << " on " << input;
    }
  }
}

}  // namespace
}  // namespace quorxml_tool_test
