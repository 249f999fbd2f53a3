/*
 * Compares two texts as trees and prints a line for each change. Diff loads A, then B, and hands
 * both trees to CompareTrees, which reports to Lines. Lines passes single changes straight on and
 * unrolls a whole subtree into its elements and attributes, while Report builds the text in one
 * reused buffer and puts it to Output. The exit code depends on whether Report finished any line.
 */
#include <map>
#include <new>
#include <string>
#include <vector>

#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/tree_diff.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// As diff and cmp do: 1 says that the texts differ, so any trouble is 2.
constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

// Lines of the difference, one change each, paths in the syntax of `get`.
class Report {
 public:
  explicit Report(Output& out) : out_(out) {}

  void Element(char sign, const std::string& path) {
    Begin(sign, path);
    Finish();
  }
  void Attribute(char sign, const std::string& path, const std::string& name, const std::string& value) {
    Begin(sign, path);
    At(name);
    line_.append(" = ");
    Value(value);
    Finish();
  }
  // With path p, name n and the values 1 and 2, the line reads: ~ p@n: "1" -> "2".
  void Changed(const std::string& path, const std::string& name, const std::string& from, const std::string& to) {
    Begin('~', path);
    At(name);
    line_.append(": ");
    Value(from);
    line_.append(" -> ");
    Value(to);
    Finish();
  }
  void RootName(const std::string& from, const std::string& to) {
    line_.assign("~ the root element's name: ");
    Value(from);
    line_.append(" -> ");
    Value(to);
    Finish();
  }
  bool any() const { return any_; }

 private:
  // Must come first for a line that has a path: assign discards the previous line still in the
  // buffer, and the later helpers only append.
  void Begin(char sign, const std::string& path) {
    line_.assign(1, sign).push_back(' ');
    AppendVisible(line_, path, Quoting::kNone);
  }
  void At(const std::string& name) {
    line_.push_back('@');
    AppendVisible(line_, name, Quoting::kNone);
  }
  void Value(const std::string& value) {
    line_.push_back('"');
    AppendVisible(line_, value, Quoting::kQuoted);
    line_.push_back('"');
  }
  void Finish() {
    line_.push_back('\n');
    out_.Put(line_);
    any_ = true;
  }

  Output& out_;
  std::string line_;
  bool any_ = false;
};

// The sink of CompareTrees: each element of a subtree that only one side
// holds gets its own lines, each of its attributes too.
class Lines {
 public:
  explicit Lines(Report& report) : report_(report) {}
  void RootName(const std::string& from, const std::string& to) { report_.RootName(from, to); }
  void Attribute(char sign, const std::string& path, const std::string& name, const std::string& value,
                 const CQuorElement&) {
    report_.Attribute(sign, path, name, value);
  }
  void Changed(const std::string& path, const std::string& name, const std::string& from, const std::string& to,
               const CQuorElement&) {
    report_.Changed(path, name, from, to);
  }
  // The path arrives as that of the parent and is extended in place. It must leave as it came,
  // since the caller owns the string.
  void Subtree(char sign, std::string& path, const CQuorElement& top, const CQuorElement&) {
    std::vector<std::size_t> lengths;
    Walk(
        top,
        [&](const CQuorElement& node, std::size_t) {
          // The length is saved before the segment is added, so leaving the element can cut it off
          // again. If the path has 4 bytes and the segment adds 3, 4 is saved, children start from
          // 7, and leaving resizes to 4.
          lengths.push_back(path.size());
          AppendSegment(path, ElementAccess::Name(node));
          report_.Element(sign, path);
          for (const auto& [name, value] : ElementAccess::Attributes(node)) report_.Attribute(sign, path, name, value);
        },
        [&](const CQuorElement&, std::size_t) {
          path.resize(lengths.back());
          lengths.pop_back();
        });
  }

 private:
  Report& report_;
};

// One side, named in its failure: A or B.
Document LoadSide(const std::string& file, const char* side, bool strict) {
  const std::string text = ReadInput(file);
  Document document;
  try {
    document = Load(text, file);
  } catch (const ToolError& error) {
    throw ToolError{kExitTrouble, std::string("quorxml diff: ") + side + ", " + DisplayName(file) +
                                      ", does not read:\n" + error.message};
  }
  // Stands outside the try, so a strict failure over losses is not reworded as a text that does
  // not read.
  ReportLosses(document, file, strict, "diff");
  return document;
}

}  // namespace

int Diff(const DiffOptions& options) {
  if (IsStandardInput(options.a) && IsStandardInput(options.b)) {
    throw ToolError{kExitTrouble, "quorxml diff: only one of A and B can be standard input"};
  }
  try {
    const Document a = LoadSide(options.a, "A", options.strict);
    const Document b = LoadSide(options.b, "B", options.strict);
    Output out;
    Report report(out);
    Lines lines(report);
    CompareTrees(lines, *a.root, *b.root);
    out.Flush();
    return report.any() ? kExitDiffer : kExitOk;
  } catch (const ToolError& error) {
    // A failed Load or a strict loss carries exit code 1, which here would claim that the trees
    // differ. The message is kept and only the code is replaced.
    throw ToolError{kExitTrouble, error.message};
  } catch (const QuorResult& failure) {
    throw ToolError{kExitTrouble, VisibleMessage(failure.what())};
  } catch (const std::bad_alloc&) {
    throw ToolError{kExitTrouble, "quorxml: out of memory"};
  }
}

}  // namespace quorxml::tool
