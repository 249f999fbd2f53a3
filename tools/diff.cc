/*
 * Compares two stored texts as trees and prints a line for each difference. Diff loads both sides
 * and hands their roots to Compare, which pairs the elements of one path and merges their
 * attribute and child tables by name; a child found on one side alone goes to WholeSubtree. The
 * lines pass through one Report, whose flag decides the exit code. Compare and WholeSubtree share
 * a single path string that grows and shrinks with the walk, so a segment added for an element has
 * to be cut off again when the element is done.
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
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// As diff and cmp do: 1 says that the texts differ, so any trouble is 2.
constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

using Children = quorxml::ChildTable;
using Attributes = quorxml::AttributeTable;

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
  // For an attribute title of Section this gives ~ Section@title: "a" -> "b"; for the root the
  // path is empty and the line starts with ~ @title.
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
  // Overwrites what the buffer holds from the line before, so a line starts here (or with the
  // assign in RootName) and ends with Finish, which prints it and records that a difference
  // exists.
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

void CompareAttributes(Report& report, const std::string& path, const Attributes& a, const Attributes& b) {
  auto i = a.begin(), j = b.begin();
  while (i != a.end() || j != b.end()) {
    // Relies on both tables running in ascending order of name. With x, y in `a` and y, z in `b`,
    // x is smaller and is printed as removed, the two y are compared by value, and z is left over
    // and printed as added.
    if (j == b.end() || (i != a.end() && i->first < j->first)) {
      report.Attribute('-', path, i->first, i->second);
      ++i;
    } else if (i == a.end() || j->first < i->first) {
      report.Attribute('+', path, j->first, j->second);
      ++j;
    } else {
      if (i->second != j->second) report.Changed(path, i->first, i->second, j->second);
      ++i;
      ++j;
    }
  }
}

// Every element and attribute of a subtree that only one side holds.
void WholeSubtree(Report& report, char sign, std::string& path, const CQuorElement& top) {
  // One saved length per open element: leaving an element cuts its segment off, so the caller gets
  // the path back as it was.
  std::vector<std::size_t> lengths;
  Walk(
      top,
      [&](const CQuorElement& node, std::size_t) {
        lengths.push_back(path.size());
        AppendSegment(path, ElementAccess::Name(node));
        report.Element(sign, path);
        for (const auto& [name, value] : ElementAccess::Attributes(node)) report.Attribute(sign, path, name, value);
      },
      [&](const CQuorElement&, std::size_t) {
        path.resize(lengths.back());
        lengths.pop_back();
      });
}

// Both trees in step, in text order, without recursion: one frame per pair
// of elements of one path, its two child tables merged by name.
void Compare(Report& report, const CQuorElement& a, const CQuorElement& b) {
  // Differing root names are reported, but the roots are still paired and compared. The path
  // starts empty, so the root's name is part of no path.
  if (ElementAccess::Name(a) != ElementAccess::Name(b)) {
    report.RootName(ElementAccess::Name(a), ElementAccess::Name(b));
  }
  struct Frame {
    Children::const_iterator a, a_end, b, b_end;
    std::size_t path_size;  // of the parent's path
  };
  std::string path;
  std::vector<Frame> open;
  auto enter = [&](const CQuorElement& x, const CQuorElement& y, std::size_t parent_path) {
    CompareAttributes(report, path, ElementAccess::Attributes(x), ElementAccess::Attributes(y));
    const Children& cx = ElementAccess::Children(x);
    const Children& cy = ElementAccess::Children(y);
    open.push_back(Frame{cx.begin(), cx.end(), cy.begin(), cy.end(), parent_path});
  };
  enter(a, b, 0);
  while (!open.empty()) {
    Frame& top = open.back();
    const bool more_a = top.a != top.a_end, more_b = top.b != top.b_end;
    if (!more_a && !more_b) {
      path.resize(top.path_size);
      open.pop_back();
      continue;
    }
    // The length before the child's segment goes into the child's frame, which cuts the path back
    // to it once both its tables are used up: Section (7 bytes) grows to Section/Item and returns
    // to 7.
    const std::size_t here = path.size();
    if (!more_b || (more_a && top.a->first < top.b->first)) {
      WholeSubtree(report, '-', path, ElementAccess::Deref(top.a->second));
      ++top.a;
    } else if (!more_a || top.b->first < top.a->first) {
      WholeSubtree(report, '+', path, ElementAccess::Deref(top.b->second));
      ++top.b;
    } else {
      const CQuorElement& x = ElementAccess::Deref(top.a->second);
      const CQuorElement& y = ElementAccess::Deref(top.b->second);
      // Both iterators move on before enter, whose push_back may reallocate the frames; x and y
      // refer to elements of the trees and stay valid.
      ++top.a;
      ++top.b;
      AppendSegment(path, ElementAccess::Name(x));
      enter(x, y, here);  // invalidates `top`
    }
  }
}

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
  ReportLosses(document, file, strict, "diff");
  return document;
}

}  // namespace

int Diff(const DiffOptions& options) {
  if (IsStandardInput(options.a) && IsStandardInput(options.b)) {
    throw ToolError{kExitTrouble, "quorxml diff: only one of A and B can be standard input"};
  }
  // Loading can raise other codes, such as exit 1 under strict, which a caller would take for a
  // difference; the handlers below rethrow with 2 instead.
  try {
    const Document a = LoadSide(options.a, "A", options.strict);
    const Document b = LoadSide(options.b, "B", options.strict);
    Output out;
    Report report(out);
    Compare(report, *a.root, *b.root);
    out.Flush();
    return report.any() ? kExitDiffer : kExitOk;
  } catch (const ToolError& error) {
    throw ToolError{kExitTrouble, error.message};
  } catch (const QuorResult& failure) {
    throw ToolError{kExitTrouble, VisibleMessage(failure.what())};
  } catch (const std::bad_alloc&) {
    throw ToolError{kExitTrouble, "quorxml: out of memory"};
  }
}

}  // namespace quorxml::tool
