/*
 * Runs the core's reader over a text with Findings as its observer, to learn what a tree built
 * from it would leave out and where a failed reading stopped. Find starts the run with
 * ShadowBinding, which keeps names and attributes but no finished children. Element opens a frame
 * and lengthens the path, Closed undoes both and records the child's byte range in its parent, and
 * Failed describes the damage from the frames still open. The object holds a reference to the text
 * and views of names, so the text must outlive it.
 */
#include "tools/findings.h"

#include <map>
#include <memory>
#include <utility>

#include "tools/document.h"
#include "tools/path.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

const char* Inside(core::Reading what) {
  switch (what) {
    case core::Reading::kElement:
      return "an element";
    case core::Reading::kElementName:
      return "an element name";
    case core::Reading::kAttributeName:
      return "an attribute name";
    case core::Reading::kAttributeValue:
      return "an attribute value";
    case core::Reading::kStartTag:
      break;
  }
  return "a start tag";
}

// The reader's binding for the scan: an element keeps its name, the
// attributes of its start tag and the names of its children, and a child is
// let go as soon as it is stored.
struct Shadow {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::map<std::string, Shadow*> children;  // names only; the pointers stay null
};

// Carries nothing, since Failed is where the place and kind of the failure are noted; throwing it
// just gets Find out of the reader.
struct ShadowFailure {};

struct ShadowBinding {
  using Node = Shadow;
  using Entry = Shadow*;
  using Owned = std::unique_ptr<Shadow>;
  static std::map<std::string, std::string>& Attributes(Node& node) { return node.attributes; }
  static std::map<std::string, Entry>& Children(Node& node) { return node.children; }
  static Node& Get(const Owned& owned) { return *owned; }
  static const std::string& NameOf(const Node& node) { return node.name; }
  static bool HeldByParent(const Node&) { return false; }
  static void SetName(Node& node, std::string_view name) { node.name.assign(name); }
  static const std::string& KeyOf(Node& node) { return node.name; }
  static Owned NewElement() { return std::make_unique<Shadow>(); }
  // Does not move from its argument: the child stays with the caller's pointer and is destroyed
  // with it, while the table gets a null entry under the child's name. That is why Replace has
  // nothing to do.
  static Entry Adopt(Owned&&) { return nullptr; }
  static void Replace(Entry&, Entry) {}
  [[noreturn]] static void Raise(const core::Failure&) { throw ShadowFailure{}; }
  [[noreturn]] static void Raise(const core::Failure&, const std::string&) { throw ShadowFailure{}; }
  [[noreturn]] static void Raise(const core::Failure&, std::size_t) { throw ShadowFailure{}; }
};

}  // namespace

Findings Findings::Find(const std::string& text) {
  Findings findings(text);
  Shadow root;
  std::size_t position = 0;
  try {
    core::Read<ShadowBinding>(root, text, position, findings);
  } catch (const ShadowFailure&) {
    // Where and why are in findings.stop.
  }
  return findings;
}

// Meant for when an element is open. The root is in no path, so its name is passed separately and
// used when it is the one open element.
std::string Findings::ElementHere() const { return Label(root_name_, open_.size() == 1, path_); }

void Findings::Element(std::string_view name, std::size_t at, bool repeated) {
  const std::size_t parent_path = path_.size();
  if (open_.empty()) {
    root_name_.assign(name);
  } else {
    if (repeated) {
      Note(ElementHere() + " holds a second child named " + VisibleName(name) + " (" + Where(text_, at) +
           "): the reader keeps the later one, and the earlier is lost when the text is written again");
      // The earlier child was closed before this one began, so Closed has stored its range. The
      // path is lengthened only after this block, because ElementHere must still name the parent
      // in the sentence above.
      const Range earlier = open_.back().children.at(name);
      std::string child = path_;
      AppendSegment(child, name);
      dropped.push_back(Dropped{ElementLabel(child), earlier.from, earlier.to,
                                "a later element of the same name at " + Where(text_, at) + " replaces it"});
    }
    AppendSegment(path_, name);
  }
  open_.push_back(Frame{at, name, parent_path, {}});
  attributes_.clear();
  // Skips the '<' and the name: Item with its tag at 10 gives 15. Each complete attribute then
  // moves this further on.
  tag_end_ = at + 1 + name.size();
}

void Findings::Attribute(std::string_view name, std::size_t at, std::size_t end, bool repeated) {
  if (repeated) {
    Note(ElementHere() + " holds a second attribute named " + VisibleName(name) + " (in the start tag at " +
         Where(text_, open_.back().at) +
         "): the reader keeps the later value, and the earlier is lost when the text is written again");
    const Range earlier = attributes_.at(name);
    dropped.push_back(Dropped{"attribute " + VisibleName(name) + " of " + ElementHere(), earlier.from, earlier.to,
                              "a later value of the same name at " + Where(text_, at) + " replaces it"});
  }
  // Stored after the earlier range was looked up. A third attribute of the same name therefore
  // drops the second, not the first again.
  attributes_[name] = Range{at, end};
  tag_end_ = end;
}

void Findings::Closed(std::size_t end, core::Closing how) {
  // Elements left open are closed from the inside out, so the first such call sees them all, and a
  // truncation already set silences the calls for the outer ones. With three open, the sentence
  // speaks of the end tags of 3 elements.
  if (how == core::Closing::kEndOfText && truncation.empty()) {
    std::string what = "the text ends (" + Where(text_, end) + ") before the end tag";
    const std::size_t n = open_.size();
    if (n == 1) {
      what += " of " + RootLabel(root_name_) + "; the reader supplies it";
    } else {
      what += "s of " + std::to_string(n) + " elements: " + RootLabel(root_name_) + " and " +
              (n == 2 ? ElementLabel(path_) : "the elements along " + VisibleMessage(path_)) +
              " below it; the reader supplies them";
    }
    truncation = what;
    Note(std::move(what));
  }
  // Taken out before the pop, because the name, start and path length are still needed to restore
  // the path and to record the range in the parent. The root has no parent and is not recorded.
  const Frame done = std::move(open_.back());
  open_.pop_back();
  path_.resize(done.path_size);
  if (!open_.empty()) open_.back().children[done.name] = Range{done.at, end};
}

void Findings::TextAfter(std::size_t end) {
  const Tail tail = TailAfter(text_, end);
  if (tail.text.empty()) return;
  Note("text after the root element, which the factory ignores: " + Bytes(tail.text.size()) + " from " +
       Where(text_, end));
  // The range runs to the end of the text, line ends included: two line feeds after an element
  // that ends at 20 are dropped as bytes 20 to 22.
  dropped.push_back(Dropped{"the text after the root element", end, end + tail.text.size(),
                            "the factory reads one element and ignores what follows it"});
}

void Findings::Failed(const core::Failure&, std::size_t at, core::Reading what, std::size_t tag_at) {
  stop.failed = true;
  stop.at = at;
  stop.what = what;
  stop.tag_at = tag_at;
  // A tag that begins "</" where an element should begin is an end tag,
  // cut short or of another element, which the reader takes for an element
  // with the empty name: no element of the text.
  const bool end_tag = tag_at + 1 < text_.size() && text_[tag_at + 1] == '/';
  // True when the failing tag got as far as Element, which pushed a frame with this start. If it
  // was really an end tag, that frame is taken off again, so that the enclosing element is the
  // innermost one below.
  const bool pushed = !open_.empty() && open_.back().at == tag_at;
  const bool named = pushed && !end_tag;
  if (pushed && !named) {
    path_.resize(open_.back().path_size);
    open_.pop_back();
  }
  if (named) {
    // The element's name and its complete attributes hold; a '>' after
    // them closes its start tag.
    stop.any_intact = true;
    // An attribute broken off partway has not moved this position, so the cut falls after the last
    // complete one, or after the name if there is none.
    stop.intact_end = tag_end_;
    stop.intact_closes = true;
  } else if (!open_.empty()) {
    // The failing tag gave no usable element, so the cut falls just before it, inside the element
    // that encloses it. With nothing open, any_intact stays false.
    stop.any_intact = true;
    stop.intact_end = tag_at;
  }
  if (!open_.empty()) stop.element = ElementHere();

  // A tag that begins like the end tag of the element it stands in is that
  // end tag cut short.
  const std::string_view tag = std::string_view(text_).substr(tag_at);
  // The tag runs to the end of the text, and a full end tag is the name plus 3 bytes. For Item,
  // "</It" has 4 bytes, fewer than 7, and "It" begins the name, so it matches; a bare "</" matches
  // too. An end tag has at least 2 bytes here, so the subtraction cannot wrap.
  if (end_tag && !open_.empty() && tag.size() < open_.back().name.size() + 3 &&
      open_.back().name.substr(0, tag.size() - 2) == tag.substr(2)) {
    stop.ends_inside = "the end tag of " + ElementHere();
  } else if (at >= text_.size()) {
    stop.ends_inside = Inside(what);
  }
}

}  // namespace quorxml::tool
