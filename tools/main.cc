// quorxml: looks inside stored texts, checks them, puts them in canonical
// form, reads single values, and converts them to and from JSON.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <string>

#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/io.h"
#include "tools/platform.h"
#include "tools/visible.h"

namespace qt = quorxml::tool;

namespace {

constexpr const char* kFileHelp = "the stored text; - or nothing: standard input";
constexpr const char* kWrittenFileHelp = "the stored text, rewritten in place; -: standard input to standard output";
constexpr const char* kPathHelp =
    "child elements from the root, separated by /, then @ and an attribute name: "
    "Section/Item@title; \\ takes the next character of an element name literally";
// A rewrite renames a new file over the old one (ReplaceFile), so other hard links would keep the
// old text; hence they need --force too. fmt has its own wording, because there the flag goes with
// --in-place.
constexpr const char* kForceHelp =
    "write even when the canonical form loses part of the text, or the file has other names (hard links)";
// The 10 is written by hand and has to follow kDefaultLockTimeout in tools/io.h.
constexpr const char* kLockHelp =
    "wait at most this many seconds (default 10; 0: do not wait) for another run that holds the file's lock, "
    "then exit 1 with the file unchanged";
constexpr const char* kStrictHelp =
    "fail instead of warning when the tree does not hold all of the text (text after the root element, a text "
    "that ends before its end tags, a repeated child or attribute)";

// The wait for a lock: any number of seconds from 0 on.
const auto kSeconds = [](const std::string& text) -> std::string {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Each test catches what the others let through: an empty text leaves `end` on its terminating
  // zero, 5s leaves it on the s, and nan fails every comparison, which is why the test is
  // !(seconds >= 0) and not seconds < 0. The upper bound of 1e9 also keeps out inf.
  if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
    return "SECONDS is a number of seconds, 0 or more, not '" + text + "'";
  }
  // For CLI11 an empty string means that the value passes; any other string is the error it
  // prints.
  return {};
};

void Report(const std::string& message) {
  if (message.empty()) return;
  // Flushing stdout first keeps earlier output ahead of the message when both streams go to the
  // same place.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
}

// Declares the commands, parses, then runs the one chosen. Parsing fills that command's option
// struct, and its callback stores the call in `command`: for "fmt -i a" it sets fmt.in_place and
// fmt.file, then stores the call of qt::Fmt. No command starts before the whole command line has
// been accepted.
int Run(int argc, char** argv) {
  CLI::App app{"Looks inside QuorXML texts, checks them, formats them, fixes them by hand and converts them to and "
               "from JSON.",
               "quorxml"};
  // Options are --name and -n on every system: CLI11 would take /name for
  // one on Windows, and a path that starts at the root would become one.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("quorxml ") + QUORXML_TOOL_VERSION);
  // Exactly one command has to be given; a bare quorxml is a parse error and ends with kExitUsage.
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 success, warnings included (check too: --strict makes each warning a failure); 1 invalid "
      "input, a failed check (check --strict, fmt --check), a file that cannot be read, locked or written;\n"
      "2 a wrong command line. Run 'quorxml COMMAND --help' for a command's options and exit statuses.");

  // Stays empty until a callback runs. The stored calls refer to the option structs declared
  // below, so those have to live until the call at the end has returned.
  std::function<int()> command;

  qt::CheckOptions check;
  CLI::App* check_cmd = app.add_subcommand(
      "check", "Reads one element from position 0, as the factory does, and prints its name, the number of "
               "elements and attributes, the depth and the length read; warns of what the tree does not hold, and "
               "of control bytes, invalid UTF-8 and suspicious names that mark damage, and exits 0 all the same "
               "unless --strict.");
  check_cmd->add_option("FILE", check.file, kFileHelp);
  check_cmd->add_flag("--strict", check.strict,
                      "each warning (text after the root element, a text that ends before its end tags, a repeated "
                      "child or attribute, a byte that marks damage) is a failure");
  check_cmd->footer(
      "Exit status: 0 the text reads, warnings included; 1 it does not read, or --strict and a warning; 2 a wrong "
      "command line.");
  // The outer lambda runs inside parse and only stores the inner one, which the last line of Run
  // calls. Running the command here instead would put it inside the try around parse.
  check_cmd->callback([&] { command = [&] { return qt::Check(check); }; });

  qt::ShowOptions show;
  CLI::App* show_cmd = app.add_subcommand(
      "show", "Prints the tree, one element a line, indented by depth, with its attributes as name=\"value\"; "
              "control bytes and invalid UTF-8 appear as escapes.");
  show_cmd->add_option("FILE", show.file, kFileHelp);
  show_cmd->add_flag("--strict", show.strict, kStrictHelp);
  show_cmd->footer(
      "Exit status: 0 success, warnings included; 1 the text does not read, or --strict and a warning; 2 a wrong "
      "command line.");
  show_cmd->callback([&] { command = [&] { return qt::Show(show); }; });

  qt::FmtOptions fmt;
  CLI::App* fmt_cmd = app.add_subcommand(
      "fmt", "Writes the text again in canonical form: what the writer makes of the tree that the reader builds.");
  fmt_cmd->add_option("FILE", fmt.file, kFileHelp);
  CLI::Option* in_place = fmt_cmd->add_flag("-i,--in-place", fmt.in_place,
                                            "rewrite FILE instead of printing; the file is replaced in one step");
  // --in-place and --check together are a parse error: one rewrites the file, the other promises
  // to write nothing.
  fmt_cmd->add_flag("--check", fmt.check, "write nothing; exit 1 when the text is not in canonical form")
      ->excludes(in_place);
  fmt_cmd->add_flag("--force", fmt.force,
                    "with --in-place, rewrite even a text whose canonical form loses part of it, or a file with "
                    "other names (hard links)");
  fmt_cmd->add_flag("--strict", fmt.strict, kStrictHelp);
  // CLI11 runs kSeconds on the argument's text before converting it, so 5s ends as a wrong command
  // line. option_text only sets what the help shows as the value.
  fmt_cmd->add_option("--lock-timeout", fmt.lock_timeout, kLockHelp)->option_text("SECONDS")->check(kSeconds);
  fmt_cmd->footer(
      "Exit status: 0 success (--check: the text is canonical); 1 the text does not read, is not canonical (--check), "
      "--strict and a warning, a refusal to rewrite, the lock not got in time, a file that cannot be written; 2 a "
      "wrong command line.");
  fmt_cmd->callback([&] { command = [&] { return qt::Fmt(fmt); }; });

  qt::GetOptions get;
  CLI::App* get_cmd = app.add_subcommand(
      "get", "Prints one attribute value (PATH ending in @name) or one element's text, followed by a line feed.");
  // Positionals are filled in the order in which they are added, so FILE has to come before PATH
  // here. FILE is required because PATH follows it: a single word could be either.
  get_cmd->add_option("FILE", get.file, "the stored text; -: standard input")->required();
  get_cmd->add_option("PATH", get.path, kPathHelp)->required();
  get_cmd->add_flag("--strict", get.strict, kStrictHelp);
  get_cmd->footer(
      "Exit status: 0 success; 1 the text does not read, a missing element or attribute, --strict and a warning; 2 a "
      "wrong command line.");
  get_cmd->callback([&] { command = [&] { return qt::Get(get); }; });

  qt::ToJsonOptions to_json;
  CLI::App* to_json_cmd = app.add_subcommand(
      "to-json", "Writes the tree as JSON: {\"name\": ..., \"attributes\": {...}, \"children\": [...]}.");
  to_json_cmd->add_option("FILE", to_json.file, kFileHelp);
  // JSON written with this flag has to be read back with from-json --latin1: byte 0xE9 becomes
  // U+00E9, which from-json without the flag would take as the two UTF-8 bytes C3 A9.
  to_json_cmd->add_flag("--latin1", to_json.latin1,
                        "map each byte one to one onto U+0000-U+00FF, for texts that are not UTF-8");
  to_json_cmd->add_flag("--pretty", to_json.pretty, "one member a line, indented");
  to_json_cmd->add_flag("--strict", to_json.strict, kStrictHelp);
  to_json_cmd->footer(
      "Exit status: 0 success; 1 the text does not read, a name or value that is not UTF-8 (without --latin1), "
      "--strict and a warning; 2 a wrong command line.");
  to_json_cmd->callback([&] { command = [&] { return qt::ToJson(to_json); }; });

  // from-json has neither --strict, whose warnings are about stored text, nor --lock-timeout,
  // since it prints its result and rewrites no file.
  qt::FromJsonOptions from_json;
  CLI::App* from_json_cmd = app.add_subcommand(
      "from-json", "Builds the tree that JSON from to-json describes, through the building operations, and "
                   "prints its text.");
  from_json_cmd->add_option("FILE", from_json.file, "the JSON; - or nothing: standard input");
  from_json_cmd->add_flag("--latin1", from_json.latin1,
                          "each character U+0000-U+00FF is one byte, as to-json --latin1 writes them");
  from_json_cmd->footer(
      "Exit status: 0 success; 1 invalid JSON, or a tree that the building operations refuse; 2 a wrong command line.");
  from_json_cmd->callback([&] { command = [&] { return qt::FromJson(from_json); }; });

  qt::SetOptions set;
  CLI::App* set_cmd = app.add_subcommand(
      "set", "Sets one attribute (PATH ending in @name), adding it when missing, and writes the text back.");
  set_cmd->add_option("FILE", set.file, kWrittenFileHelp)->required();
  set_cmd->add_option("PATH", set.path, kPathHelp)->required();
  // A value that looks like an option, such as -x, has to come after -- or the parser takes it for
  // one.
  set_cmd->add_option("VALUE", set.value, "the new value, any bytes")->required();
  set_cmd->add_flag("--create", set.create, "add the elements missing on the way");
  set_cmd->add_flag("--force", set.force, kForceHelp);
  set_cmd->add_flag("--strict", set.strict, kStrictHelp);
  set_cmd->add_option("--lock-timeout", set.lock_timeout, kLockHelp)->option_text("SECONDS")->check(kSeconds);
  set_cmd->footer(
      "Exit status: 0 the change is in the file; 1 the text does not read, a missing element, a name that the building "
      "operations refuse, a refusal to rewrite, the lock not got in time, a file that cannot be written; 2 a wrong "
      "command line.");
  set_cmd->callback([&] { command = [&] { return qt::Set(set); }; });

  qt::DelOptions del;
  CLI::App* del_cmd = app.add_subcommand(
      "del", "Removes one attribute (PATH ending in @name) or one element with all it holds, and writes the "
             "text back.");
  del_cmd->add_option("FILE", del.file, kWrittenFileHelp)->required();
  // The @ in PATH decides how much goes: Section/Item@title removes one attribute, Section/Item
  // the element with all its children.
  del_cmd->add_option("PATH", del.path, kPathHelp)->required();
  del_cmd->add_flag("--force", del.force, kForceHelp);
  del_cmd->add_flag("--strict", del.strict, kStrictHelp);
  del_cmd->add_option("--lock-timeout", del.lock_timeout, kLockHelp)->option_text("SECONDS")->check(kSeconds);
  del_cmd->footer(
      "Exit status: 0 the change is in the file; 1 the text does not read, a missing element or attribute, a refusal "
      "to rewrite, the lock not got in time, a file that cannot be written; 2 a wrong command line.");
  del_cmd->callback([&] { command = [&] { return qt::Del(del); }; });

  qt::EditOptions edit;
  CLI::App* edit_cmd = app.add_subcommand(
      "edit", "Opens the tree as pretty JSON in $VISUAL or $EDITOR (default vi) and writes back what the editor "
              "saved, merged with changes that another hand made meanwhile at other places; an edit that cannot be "
              "stored is kept in a file, which --apply writes later.");
  edit_cmd->add_option("FILE", edit.file, "the stored text, rewritten in place")->required();
  edit_cmd->add_flag("--latin1", edit.latin1, "map each byte to one character U+0000-U+00FF, as to-json --latin1");
  edit_cmd->add_flag("--force", edit.force, kForceHelp);
  edit_cmd->add_flag("--strict", edit.strict, kStrictHelp);
  edit_cmd->add_option("--lock-timeout", edit.lock_timeout, kLockHelp)->option_text("SECONDS")->check(kSeconds);
  // The way back in for an edit that could not be stored: the kept JSON stands in for what the
  // editor would have saved.
  edit_cmd->add_option("--apply", edit.apply,
                       "write the tree of this JSON (an edit that was kept) to FILE instead of running the editor")
      ->option_text("JSON");
  edit_cmd->footer(
      "Exit status: 0 the edit is in the file, or there was none; 1 the editor failed, invalid JSON, a tree the "
      "building operations refuse, a change of another hand at the same place, a refusal to rewrite, the lock not got "
      "in time (a changed edit is kept); 2 a wrong command line.");
  edit_cmd->callback([&] { command = [&] { return qt::Edit(edit); }; });

  qt::DiffOptions diff;
  CLI::App* diff_cmd = app.add_subcommand(
      "diff", "Compares two texts as trees, one line per change; exit 0 when equal, 1 when they differ, 2 on "
              "trouble.");
  diff_cmd->add_option("A", diff.a, "the old text; -: standard input")->required();
  diff_cmd->add_option("B", diff.b, "the new text; -: standard input")->required();
  diff_cmd->add_flag("--strict", diff.strict, kStrictHelp);
  diff_cmd->footer(
      "Exit status: 0 the same trees; 1 they differ; 2 trouble: a text that does not read, --strict and a warning, a "
      "wrong command line.");
  // Here 1 means that the trees differ, so trouble has to leave qt::Diff as 2, returned or in a
  // ToolError; a QuorResult that got as far as main would end as 1.
  diff_cmd->callback([&] { command = [&] { return qt::Diff(diff); }; });

  // recover only reads and prints, so it has no --force and no --lock-timeout. It needs no
  // --strict either, because anything dropped already gives exit status 1.
  qt::RecoverOptions recover;
  CLI::App* recover_cmd = app.add_subcommand(
      "recover", "Writes the canonical text of what a damaged text still holds: every sound tag, reading on "
                 "after each damage under the elements still open; drops a byte-order mark, declarations, comments "
                 "and white space between tags; lists what was dropped, with its bytes, on standard error. Exit 0 "
                 "when nothing was dropped. The input is never rewritten.");
  recover_cmd->add_option("FILE", recover.file, kFileHelp);
  recover_cmd->footer(
      "Exit status: 0 nothing was dropped; 1 something was, or not even the root's name could be read; 2 a wrong "
      "command line.");
  recover_cmd->callback([&] { command = [&] { return qt::Recover(recover); }; });

  // The parser would only say that a command is required.
  if (argc > 1 && argv[1][0] != '-') {
    // A first word that starts with - is left to the parser, which handles --help and --version.
    // An empty word does come in here and is refused as an unknown command.
    std::string names;
    bool known = false;
    // This list is kept by hand: a command added above but not here would be refused as unknown
    // before the parser saw it.
    for (const CLI::App* sub : {check_cmd, show_cmd, fmt_cmd, get_cmd, set_cmd, del_cmd, edit_cmd, diff_cmd,
                                to_json_cmd, from_json_cmd, recover_cmd}) {
      known = known || sub->get_name() == argv[1];
      names += names.empty() ? "" : ", ";
      names += sub->get_name();
    }
    if (!known) {
      // Thrown before the try below begins, so it goes to main, which prints the message and exits
      // with 2.
      throw qt::ToolError{qt::kExitUsage, std::string("quorxml: unknown command '") + argv[1] +
                                              "'; the commands are " + names + "\nRun with --help for more information."};
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version are "errors" of the parser that end in success.
    const int code = app.exit(error);
    // app.exit has already printed the help, the version or the error. CLI11's own error codes are
    // folded into kExitUsage, so that callers see only the codes of tools/io.h.
    return code == 0 ? qt::kExitOk : qt::kExitUsage;
  }
  // The command runs outside the try, so what it throws goes to main. A parse that succeeded has
  // set `command`; the test keeps an empty std::function from being called, which would throw
  // std::bad_function_call.
  return command ? command() : qt::kExitUsage;
}

}  // namespace

// Turns the expected failures into a message on standard error and an exit code. An exception of
// another type would not be caught here and would end in std::terminate, so a new one needs its
// own handler.
int main(int argc, char** argv) {
  // Comes before anything is read or printed: stored texts may hold any bytes, and in Windows text
  // mode a line feed would be written as two bytes.
  qt::platform::UseBinaryStandardStreams();
  try {
    return Run(argc, argv);
  } catch (const qt::ToolError& error) {
    Report(error.message);
    // The code is chosen where the error is thrown; with an empty message Report prints nothing
    // and the exit code is the whole answer.
    return error.code;
  } catch (const QuorResult& failure) {
    // Unlike a ToolError's text, which is printed as built, the library's message goes through
    // VisibleMessage first.
    Report(qt::VisibleMessage(failure.what()));
    return qt::kExitInvalid;
  } catch (const std::bad_alloc&) {
    // By now unwinding has released what Run held, which leaves room to build this message.
    Report("quorxml: out of memory");
    return qt::kExitInvalid;
  }
}
