#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorxml/result.h"
#include "quorxml/values.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/json.h"
#include "tools/path.h"
#include "tools/platform.h"
#include "tools/rewrite.h"
#include "tools/tree_diff.h"
#include "tools/tree_edit.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// The JSON that the user edits: a file of its own in the temporary folder.
// It is removed when the edit is done with, and kept, with its name printed,
// whenever the user's work could not be stored.
class EditFile {
 public:
  EditFile() { fd_ = platform::CreateEditFile(path_); }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;
  ~EditFile() {
    if (fd_ >= 0) ::close(fd_);
    // The editor may have put an (empty) folder in the file's place.
    if (!keep_ && ::unlink(path_.c_str()) != 0 && errno != ENOENT) ::rmdir(path_.c_str());
  }
  int fd() const { return fd_; }
  void Close() {
    if (::close(fd_) != 0) {
      fd_ = -1;
      throw ToolError{kExitInvalid, "quorxml edit: cannot write '" + path_ + "': " + std::strerror(errno)};
    }
    fd_ = -1;
  }
  const std::string& path() const { return path_; }
  // The user's edit outlives the command; says where it is.
  std::string Keep() {
    keep_ = true;
    return "quorxml edit: your edit is kept in '" + path_ + "'";
  }

 private:
  int fd_ = -1;
  std::string path_;
  bool keep_ = false;
};

std::string Editor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return platform::DefaultEditor();
}

// One change between two trees, as CompareTrees reports it: an attribute
// added, removed or given another value, an element added or removed with
// all below it, or the root's name.
struct Change {
  char sign;         // '+', '-', '~' (another value), 'r' (the root's name)
  std::string path;  // the element's, in the syntax of get (a subtree's own path)
  bool attribute = false;
  std::string name;                       // the attribute's name, or the name of the element added or removed
  std::string value;                      // an attribute's new value
  const CQuorElement* at = nullptr;       // in the older tree: the attribute's owner, the element's parent
  const CQuorElement* element = nullptr;  // an element removed: itself, in the older tree; added: in the newer
};

class Changes {
 public:
  void RootName(const std::string&, const std::string&) {
    list_.push_back(Change{'r', {}, false, {}, {}, nullptr, nullptr});
  }
  void Attribute(char sign, const std::string& path, const std::string& name, const std::string& value,
                 const CQuorElement& at) {
    list_.push_back(Change{sign, path, true, name, sign == '+' ? value : std::string(), &at, nullptr});
  }
  void Changed(const std::string& path, const std::string& name, const std::string&, const std::string& to,
               const CQuorElement& at) {
    list_.push_back(Change{'~', path, true, name, to, &at, nullptr});
  }
  void Subtree(char sign, std::string& path, const CQuorElement& top, const CQuorElement& at) {
    std::string own = path;
    AppendSegment(own, ElementAccess::Name(top));
    list_.push_back(Change{sign, std::move(own), false, ElementAccess::Name(top), {}, &at, &top});
  }
  std::vector<Change> Take() { return std::move(list_); }

 private:
  std::vector<Change> list_;
};

std::vector<Change> ChangesBetween(const CQuorElement& from, const CQuorElement& to) {
  Changes changes;
  CompareTrees(changes, from, to);
  return changes.Take();
}

// How messages name the place of a change.
std::string Place(const Change& change) {
  if (change.sign == 'r') return "the root element's name";
  std::string place;
  AppendVisible(place, change.path, Quoting::kNone);
  if (change.attribute) {
    place.push_back('@');
    AppendVisible(place, change.name, Quoting::kNone);
  } else {
    place = "element " + place;
  }
  return place;
}

// The first change of `mine` that touches what a change of `theirs`
// touches, both made from the tree `base`: the same attribute, an element
// of one name that both add, anything at or inside an element that the
// other removes, or the root's name, which the tree cannot change in place.
// Null when the two touch different places. One walk of `base` finds the
// elements inside what they removed and those that hold their changes.
const Change* FirstClash(const CQuorElement& base, const std::vector<Change>& mine, const std::vector<Change>& theirs) {
  using Node = const CQuorElement*;
  std::set<std::pair<Node, std::string>> attributes, added;  // (owner, attribute), (parent, element)
  std::unordered_set<Node> removed, changed_at;              // elements they removed; where they changed something
  for (const Change& change : theirs) {
    if (change.sign == 'r') continue;  // the edit's changes go below the new name
    if (change.attribute) {
      attributes.emplace(change.at, change.name);
      changed_at.insert(change.at);
    } else if (change.sign == '-') {
      removed.insert(change.element);
      changed_at.insert(change.element);
    } else {
      added.emplace(change.at, change.name);
      changed_at.insert(change.at);
    }
  }
  std::unordered_set<Node> gone, holding;  // at or inside what they removed; at or above a change of theirs
  struct Open {
    bool gone, holding;
  };
  std::vector<Open> open;
  Walk(
      base,
      [&](const CQuorElement& node, std::size_t) {
        const bool inside = (!open.empty() && open.back().gone) || removed.count(&node) != 0;
        if (inside) gone.insert(&node);
        open.push_back(Open{inside, changed_at.count(&node) != 0});
      },
      [&](const CQuorElement& node, std::size_t) {
        const bool below = open.back().holding;
        open.pop_back();
        if (below) {
          holding.insert(&node);
          if (!open.empty()) open.back().holding = true;
        }
      });
  for (const Change& change : mine) {
    if (change.sign == 'r') {
      if (!theirs.empty()) return &change;
      continue;
    }
    if (gone.count(change.at) != 0) return &change;
    if (change.attribute) {
      if (attributes.count({change.at, change.name}) != 0) return &change;
    } else if (change.sign == '-') {
      if (holding.count(change.element) != 0) return &change;
    } else if (added.count({change.at, change.name}) != 0) {
      return &change;
    }
  }
  return nullptr;
}

// Adds a copy of `top` below `parent`, through the building operations.
void AddCopy(CQuorElement& parent, const CQuorElement& top) {
  std::vector<JQuorSaver*> open;
  Walk(top, [&](const CQuorElement& node, std::size_t depth) {
    open.resize(depth);
    JQuorSaver* added = nullptr;
    if (depth == 0) {
      parent.AddElement(ElementAccess::Name(node), &added);
    } else {
      open.back()->AddElement(ElementAccess::Name(node), &added);
    }
    for (const auto& [name, value] : ElementAccess::Attributes(node)) added->AddAttribute(name, value);
    open.push_back(added);
  });
}

// Makes `mine` (the changes from the text the edit began with to the
// edited tree) to the tree `into`, which holds what another hand wrote.
void Apply(const std::vector<Change>& mine, CQuorElement& into) {
  for (const Change& change : mine) {
    const std::vector<std::string> names = ParsePath(change.path, "edit").elements;
    try {
      if (change.attribute) {
        CQuorElement& owner = Descend(into, names, names.size());
        if (change.sign == '-') {
          quorxml::RemoveAttribute(&owner, change.name);
        } else {
          quorxml::Set(&owner, change.name, change.value);
        }
      } else {
        CQuorElement& parent = Descend(into, names, names.size() - 1);
        if (change.sign == '-') {
          quorxml::RemoveElement(&parent, names.back());
        } else {
          AddCopy(parent, *change.element);
        }
      }
    } catch (const QuorResult& failure) {
      Refused(failure, "applying the edit's change of " + Place(change) + " to the file's new text");
    }
  }
}

CQuorElement& AsElement(JQuorElement& root) {
  // BuildTree makes its tree through the class library's factory.
  return dynamic_cast<CQuorElement&>(root);
}

// edit --apply: the tree of a kept edit's JSON becomes the file's text,
// under the file's lock, written as fmt --in-place writes.
int ApplyKept(const EditOptions& options, json::Strings strings) {
  const std::string json = ReadInput(options.apply);
  std::unique_ptr<JQuorElement> tree = json::BuildTree(json, strings);
  const WriteOptions write{"edit", options.file, true, options.force, options.strict, options.lock_timeout};
  const Source current = ReadForRewrite(write);
  WriteBack(write, current, CanonicalText(*tree, current));
  return kExitOk;
}

}  // namespace

// The pretty JSON form in the user's editor; what comes back is built
// through the building operations and written like fmt --in-place writes.
// The original is replaced only by a tree built whole, and an edit that
// cannot be stored stays in its file.
int Edit(const EditOptions& options) {
  if (IsStandardInput(options.file)) {
    throw ToolError{kExitUsage, "quorxml edit: needs a FILE to edit, not standard input"};
  }
  const json::Strings strings = options.latin1 ? json::Strings::kBytes : json::Strings::kUtf8;
  if (!options.apply.empty()) return ApplyKept(options, strings);

  // No lock while the editor runs, which may take hours: the file's text
  // when the edit began is kept, to find what changed meanwhile.
  WriteOptions write{"edit", options.file, true, options.force, options.strict, options.lock_timeout, false};
  Source source = ReadForRewrite(write);

  EditFile edit;
  {
    Output out(edit.fd());
    json::WriteTree(out, *source.document.root, strings, true);
    out.Flush();
  }
  edit.Close();
  source.document.root.reset();
  std::string before = ReadInput(edit.path());
  const std::string unchanged = "; " + DisplayName(options.file) + " is unchanged";

  const std::string failure = platform::RunEditor(Editor(), edit.path());
  // The JSON of a deep tree is large: the edited one is compared with the
  // one written in pieces, and read whole only when it differs, once the
  // one written is freed.
  bool same = false;
  std::string after;
  try {
    same = HoldsExactly(edit.path(), before);
    std::string().swap(before);
    if (!same) after = ReadInput(edit.path());
  } catch (const ToolError& error) {
    // The editor removed the JSON or put something unreadable in its place:
    // there is no edit to keep.
    const std::string failed = failure.empty() ? "" : "quorxml edit: " + failure + "\n";
    throw ToolError{kExitInvalid, failed + error.message + unchanged};
  }
  if (!failure.empty()) {
    if (same) throw ToolError{kExitInvalid, "quorxml edit: " + failure + unchanged};
    throw ToolError{kExitInvalid, "quorxml edit: " + failure + unchanged + "\n" + edit.Keep()};
  }
  if (same) {
    std::fprintf(stderr, "quorxml edit: no changes%s\n", unchanged.c_str());
    return kExitOk;
  }

  bool merged = false;
  std::string clash;  // where the edit and another hand's change meet
  try {
    std::unique_ptr<JQuorElement> tree = json::BuildTree(after, strings);
    std::string().swap(after);
    // From here to the writing back no other run writes the file.
    write.lock = true;
    Source current = ReadForRewrite(write, &source.text);
    std::string text;
    if (current.text == source.text) {
      text = CanonicalText(*tree, current);
    } else {
      // Another hand wrote the file during the edit: the edit's changes go
      // into its new text when the two touch different paths.
      const Document base = Load(source.text, options.file);
      const std::vector<Change> mine = ChangesBetween(*base.root, AsElement(*tree));
      const std::vector<Change> theirs = ChangesBetween(*base.root, *current.document.root);
      if (const Change* first = FirstClash(*base.root, mine, theirs)) {
        clash = Place(*first);
      } else {
        Apply(mine, *current.document.root);
        tree.reset();
        text = CanonicalText(*current.document.root, current);
        merged = true;
      }
    }
    if (clash.empty()) WriteBack(write, current, text);
  } catch (const ToolError& error) {
    throw ToolError{error.code, error.message + "\n" + edit.Keep() + unchanged};
  } catch (const std::bad_alloc&) {
    throw ToolError{kExitInvalid, "quorxml: out of memory\n" + edit.Keep() + unchanged};
  }
  if (!clash.empty()) {
    throw ToolError{kExitInvalid, "quorxml edit: " + DisplayName(options.file) +
                                      " was changed by another hand during the edit, and both changed " + clash + "\n" +
                                      edit.Keep() + unchanged + "\n  quorxml edit --apply '" + edit.path() + "' " +
                                      options.file + " writes it over the file's new text"};
  }
  if (merged) {
    std::fprintf(stderr,
                 "quorxml edit: %s was changed by another hand during the edit; the edit touches other paths and "
                 "was made to its new text\n",
                 DisplayName(options.file).c_str());
  }
  return kExitOk;
}

}  // namespace quorxml::tool
