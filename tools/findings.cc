#include "tools/findings.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/reader.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// The attribute table of one start tag, which notes each name stored a second
// time: the reader's own start-tag routine fills it, so the rules for where a
// name ends and which value wins are the reader's.
class AttributeTable : public std::map<std::string, std::string> {
 public:
  using Base = std::map<std::string, std::string>;
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args) {
    const std::size_t before = size();
    const iterator it = Base::emplace_hint(hint, std::forward<Args>(args)...);
    if (size() == before) repeated.push_back(it->first);
    return it;
  }
  std::vector<std::string> repeated;
};

struct StartTag {
  std::string name;
  AttributeTable attributes;
};

// Just enough of a binding for the reader's start-tag routine.
struct TagBinding {
  using Node = StartTag;
  static AttributeTable& Attributes(Node& node) { return node.attributes; }
  static void SetName(Node& node, std::string_view name) { node.name.assign(name); }
  // Only texts that the reader has accepted are scanned.
  [[noreturn]] static void Raise(const core::Failure& failure, std::size_t = 0) {
    throw ToolError{kExitInvalid, std::string("quorxml: internal error: a second reading failed: ") + failure.text};
  }
};

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

class Scan {
 public:
  explicit Scan(const std::string& text) : text_(text) {}

  // Walks the text tag by tag as the reader does, one frame per open
  // element, and notes what the tree will not hold.
  void Run() {
    const std::size_t L = text_.size();
    const auto root = Tag(0);
    if (!root.has_body) return;
    open_.push_back(Frame{root.name_at, root.name_size, 0, {}});

    std::size_t p = root.end;
    for (;;) {
      Frame& top = open_.back();
      if (p == L) {
        Truncated(p);
        return;
      }
      if (core::reader_detail::EndTagAt(text_, p, top.name_at, top.name_size)) {
        p += top.name_size + 3;
        if (open_.size() == 1) return;
        path_.resize(top.path_size);
        open_.pop_back();
        continue;
      }
      const std::size_t at = p;
      const auto child = Tag(p);
      p = child.end;
      const std::string_view name(text_.data() + child.name_at, child.name_size);
      const std::size_t parent_path = path_.size();
      if (!top.children.insert(name).second) {
        Note(Label(root_name_, open_.size() == 1, path_) + " holds a second child named " + VisibleName(name) + " (" +
             Where(text_, at) + "): the reader keeps the later one, and the earlier is lost when the text is written "
             "again");
      }
      AppendSegment(path_, name);
      RepeatedAttributes(false, at);
      if (child.has_body) {
        open_.push_back(Frame{child.name_at, child.name_size, parent_path, {}});
      } else {
        path_.resize(parent_path);
      }
    }
  }

  std::vector<std::string> findings;

 private:
  struct Frame {
    std::size_t name_at, name_size;
    std::size_t path_size;                 // the length of the parent's path
    std::set<std::string_view> children;  // the names of the children so far
  };

  core::reader_detail::StartTag Tag(std::size_t p) {
    tag_.attributes.clear();
    tag_.attributes.repeated.clear();
    const auto tag = core::reader_detail::ReadStartTag<TagBinding>(tag_, text_, p);
    if (p == 0) {
      root_name_ = tag_.name;
      RepeatedAttributes(true, p);
    }
    return tag;
  }

  void RepeatedAttributes(bool is_root, std::size_t at) {
    for (const std::string& name : tag_.attributes.repeated) {
      Note(Label(root_name_, is_root, path_) + " holds a second attribute named " + VisibleName(name) +
           " (in the start tag at " + Where(text_, at) +
           "): the reader keeps the later value, and the earlier is lost when the text is written again");
    }
  }

  void Truncated(std::size_t at) {
    std::string what = "the text ends (" + Where(text_, at) + ") before the end tag";
    const std::size_t n = open_.size();
    if (n == 1) {
      what += " of " + RootLabel(root_name_) + "; the reader supplies it";
    } else {
      what += "s of " + std::to_string(n) + " elements: " + RootLabel(root_name_) + " and " +
              (n == 2 ? ElementLabel(path_) : "the elements along " + VisibleMessage(path_)) +
              " below it; the reader supplies them";
    }
    Note(what);
  }

  void Note(std::string what) { findings.push_back(std::move(what)); }

  const std::string& text_;
  StartTag tag_;
  std::string root_name_;
  std::string path_;  // of the element whose children come next
  std::vector<Frame> open_;
};

}  // namespace

std::vector<std::string> FindLosses(const std::string& text, std::size_t end) {
  Scan scan(text);
  scan.Run();
  const Tail tail = TailAfter(text, end);
  if (!tail.text.empty()) {
    scan.findings.push_back("text after the root element, which the factory ignores: " + Bytes(tail.text.size()) +
                            " from " + Where(text, end));
  }
  return std::move(scan.findings);
}

}  // namespace quorxml::tool
