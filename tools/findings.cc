#include "tools/findings.h"

#include <algorithm>
#include <string>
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

// The reader's binding for the scan: an element keeps nothing, not even its
// name, which the findings take from the text, so every element the reader
// makes is one and the same, and nothing is allocated for it. The tables
// keep nothing either: the findings tell the repeats of a name themselves,
// by the bytes of the names as the class library's tables compare them (an
// attribute value is not unescaped: no finding needs it), and the reader's
// own word on a repeat, which these tables cannot give, goes unheard.
struct Shadow;

struct NoAttributes {
  struct Slot {
    std::string second;  // stays empty
  };
  static Slot slot;
  Slot* end() { return &slot; }
  std::size_t size() const { return 0; }
  template <class Key, class Value>
  Slot* emplace_hint(Slot*, std::piecewise_construct_t, Key&&, Value&&) {
    return &slot;
  }
  Slot* erase(Slot* at) { return at; }
};
NoAttributes::Slot NoAttributes::slot;

struct NoChildren {
  struct Slot {
    Shadow* second = nullptr;
  };
  static Slot slot;
  Slot* end() { return &slot; }
  std::size_t size() const { return 0; }
  template <class Key>
  Slot* emplace_hint(Slot*, Key&&, Shadow*) {
    return &slot;
  }
  std::size_t count(const std::string&) const { return 0; }
};
NoChildren::Slot NoChildren::slot;

struct Shadow {
  NoAttributes attributes;
  NoChildren children;
};

// What stands for sole ownership of the one element.
struct Held {};

// Carries nothing, since Failed is where the place and kind of the failure are noted; throwing it
// just gets Find out of the reader.
struct ShadowFailure {};

struct ShadowBinding {
  using Node = Shadow;
  using Entry = Shadow*;
  using Owned = Held;
  static NoAttributes& Attributes(Node& node) { return node.attributes; }
  static NoChildren& Children(Node& node) { return node.children; }
  static Node& Get(const Owned&) {
    static Shadow element;
    return element;
  }
  static std::string_view NameOf(const Node&) { return {}; }
  static bool HeldByParent(const Node&) { return false; }
  static void SetName(Node&, std::string_view) {}
  static std::string_view KeyOf(Node&) { return {}; }
  static Owned NewElement() { return Held{}; }
  static Entry Adopt(Owned&&) { return nullptr; }
  static void Replace(Entry&, Entry) {}
  [[noreturn]] static void Raise(const core::Failure&) { throw ShadowFailure{}; }
  [[noreturn]] static void Raise(const core::Failure&, const std::string&) { throw ShadowFailure{}; }
  [[noreturn]] static void Raise(const core::Failure&, std::size_t) { throw ShadowFailure{}; }
};

}  // namespace

// A child's name ends at the first delimiter of an element name that no
// backslash escapes, as the reader ended it. Where the bytes of `name` stand
// at the entry's name, followed by such a delimiter, that delimiter is not
// escaped either (the bytes before it are those of `name`, which ended
// there unescaped), so the two names are one.
std::string_view Findings::LastChild::NameIn(std::string_view text, const LastChild& entry) {
  bool escapes = false;
  const std::size_t end =
      core::FindUnescapedFrom(text.data(), text.size(), entry.name_at, core::reader_detail::NameEnd{}, escapes);
  return text.substr(entry.name_at, end - entry.name_at);
}

bool Findings::LastChild::Names(std::string_view text, const LastChild& entry, std::string_view name) {
  const std::size_t end = entry.name_at + name.size();
  return end < text.size() && core::reader_detail::NameEnd{}(text[end]) &&
         text.compare(entry.name_at, name.size(), name) == 0;
}

Findings Findings::Find(const std::string& text) { return Find(text, text, nullptr); }

Findings Findings::Find(const std::string& text, const std::string& shown, Map map) {
  Findings findings(text, shown, std::move(map));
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

void Findings::Suspect(std::string_view attribute, std::string_view bytes, std::size_t at, Field field) {
  std::string what;
  const std::size_t found = FindSuspicious(bytes, field, &what);
  if (found == std::string_view::npos) return;
  if (suspicious.size() >= kNamedSuspicious) {
    ++more_suspicious;
    return;
  }
  // Named only now: the path of a deep element is long.
  std::string subject = field == Field::kValue ? "the value of " : "the name of ";
  if (field != Field::kElementName) subject += "attribute " + VisibleName(attribute) + " of ";
  subject += ElementHere();
  // A few bytes on either side, so that the damage shows in its place.
  constexpr std::size_t kBefore = 12, kAfter = 20;
  const std::size_t position = at + found;
  const std::size_t from = position > kBefore ? position - kBefore : 0;
  const std::size_t to = std::min(text_.size(), position + kAfter);
  std::string excerpt = from > 0 ? "..." : "";
  AppendVisible(excerpt, std::string_view(text_).substr(from, to - from), Quoting::kNone);
  if (to < text_.size()) excerpt += "...";
  suspicious.push_back(Suspicious{position, subject + " holds " + what + ", byte " + std::to_string(position) + " (" +
                                                WhereShown(position) + "): " + excerpt});
}

void Findings::SumAttributes() {
  for (const std::string_view name : many_) {
    const LastAttribute& last = *attributes_.Find(text_, name);
    const std::string more = std::to_string(last.repeats - 1);
    Note(ElementHere() + " holds " + more + (last.repeats == 2 ? " more attribute" : " more attributes") + " named " +
         VisibleName(name) +
         " after the second (the last at " + WhereShown(last.name_at) +
         "): the reader keeps the last value, and the others are lost when the text is written again");
    const Range shown = ShownRange(last.second, last.name_at);
    dropped.push_back(Dropped{more + " more values of attribute " + VisibleName(name) + " of " + ElementHere(),
                              shown.from, shown.to, "the last value of the name at " + WhereShown(last.name_at) +
                                                        " replaces them"});
  }
  many_.clear();
}

void Findings::SumChildren(const Frame& frame) {
  if (!frame.rare) return;
  for (const std::string_view name : frame.rare->many) {
    const std::size_t from = frame.children.Find(text_, name)->name_at - 1;
    const Repeats& last = *frame.rare->repeats.Find(text_, name);
    const std::string more = std::to_string(last.repeats - 1);
    std::string child = path_;
    AppendSegment(child, name);
    Note(ElementHere() + " holds " + more + (last.repeats == 2 ? " more child" : " more children") + " named " +
         VisibleName(name) +
         " after the second (the last at " + WhereShown(from) +
         "): the reader keeps the last one, and the others are lost when the text is written again");
    const Range shown = ShownRange(last.name_at - 1, from);
    dropped.push_back(Dropped{more + " more elements " + VisibleMessage(child), shown.from, shown.to,
                              "the last element of the name at " + WhereShown(from) + " replaces them"});
  }
}

void Findings::Element(std::string_view name, std::size_t at, bool) {
  SumAttributes();
  const std::size_t parent_path = path_.size();
  if (open_.empty()) {
    root_name_.assign(name);
  } else {
    // A later child of a name replaces the earlier when it is stored.
    Frame& parent = open_.back();
    if (const LastChild* found = parent.children.Find(text_, name)) {
      const LastChild& earlier = *found;
      const Repeats* const repeats = parent.rare ? parent.rare->repeats.Find(text_, name) : nullptr;
      if (repeats == nullptr) {
        const std::string where = WhereShown(at);
        Note(ElementHere() + " holds a second child named " + VisibleName(name) + " (" + where +
             "): the reader keeps the later one, and the earlier is lost when the text is written again");
        std::string child = path_;
        AppendSegment(child, name);
        const Range shown = ShownRange(earlier.name_at - 1, earlier.end);
        dropped.push_back(Dropped{ElementLabel(child), shown.from, shown.to,
                                  "a later element of the same name at " + where + " replaces it"});
      } else if (repeats->repeats == 1) {
        parent.rare->many.push_back(name);
      }
    }
    AppendSegment(path_, name);
  }
  open_.push_back(Frame{static_cast<Count>(at), static_cast<Count>(name.size()), 0, parent_path, {}, {}});
  attributes_.Clear();
  tag_where_.clear();
  const Foreign foreign = ForeignAt(text_, at);
  if ((foreign == Foreign::kDeclaration || foreign == Foreign::kComment || foreign == Foreign::kMarkup) &&
      suspicious.size() >= kNamedSuspicious) {
    ++more_suspicious;
  } else if (foreign == Foreign::kDeclaration || foreign == Foreign::kComment || foreign == Foreign::kMarkup) {
    suspicious.push_back(Suspicious{
        at, ElementHere() + " (" + WhereShown(at) + ") is " + ForeignName(foreign) +
                ", which the reader takes for an element: quorxml recover drops it"});
  } else {
    Suspect({}, name, at + 1, Field::kElementName);
  }
}

void Findings::Attribute(std::string_view name, std::size_t at, std::size_t end, bool) {
  // A later value of a name replaces the earlier in the element's table.
  LastAttribute* const found = attributes_.Find(text_, name);
  LastAttribute& later = found != nullptr ? *found : attributes_.Insert(text_, at, name);
  later.name_size = static_cast<Count>(name.size());
  if (found != nullptr) {
    const LastAttribute earlier = *found;
    if (earlier.repeats == 0) {
      // The start tag's place once per tag: every repeat in it names it.
      if (tag_where_.empty()) tag_where_ = WhereShown(open_.back().at);
      Note(ElementHere() + " holds a second attribute named " + VisibleName(name) + " (in the start tag at " +
           tag_where_ + "): the reader keeps the later value, and the earlier is lost when the text is written again");
      const Range shown = ShownRange(earlier.name_at, earlier.end);
      dropped.push_back(Dropped{"attribute " + VisibleName(name) + " of " + ElementHere(), shown.from, shown.to,
                                "a later value of the same name at " + WhereShown(at) + " replaces it"});
      later.second = static_cast<Count>(at);
    } else if (earlier.repeats == 1) {
      many_.push_back(name);
    }
    later.repeats = earlier.repeats + 1;
    later.name_at = static_cast<Count>(at);
  }
  later.end = static_cast<Count>(end);
  open_.back().attributes = attributes_.size();
  Suspect(name, name, at, Field::kAttributeName);
  const std::size_t value_at = at + name.size() + 2;
  Suspect(name, std::string_view(text_).substr(value_at, end - 1 - value_at), value_at, Field::kValue);
}

void Findings::Closed(std::size_t end, core::Closing how) {
  if (how == core::Closing::kEndOfText && truncation.empty()) {
    std::string what = "the text ends (" + WhereShown(end) + ") before the end tag";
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
  SumAttributes();
  const Frame done = std::move(open_.back());
  SumChildren(done);
  open_.pop_back();
  path_.resize(done.path_size);
  Totals sum{1, done.attributes, 0};
  done.children.ForEach([&sum, &done](const LastChild& child) {
    if ((child.size & kInner) == 0) {
      sum.elements += 1;
      sum.attributes += child.size;
      sum.depth = std::max<std::size_t>(sum.depth, 1);
    } else {
      const Size& size = done.rare->inner[child.size & ~kInner];
      sum.elements += size.elements;
      sum.attributes += size.attributes;
      sum.depth = std::max<std::size_t>(sum.depth, size.depth);
    }
  });
  ++sum.depth;
  if (open_.empty()) {
    totals = sum;
    this->end = end;
    return;
  }
  Frame& parent = open_.back();
  const std::string_view name = done.Name(text_);
  LastChild* const found = parent.children.Find(text_, name);
  LastChild& child = found != nullptr ? *found : parent.children.Insert(text_, done.at + 1, name);
  if (found != nullptr) {
    NameTable<Repeats>& repeats = parent.Rarely().repeats;
    if (Repeats* const again = repeats.Find(text_, name)) {
      ++again->repeats;
    } else {
      repeats.Insert(text_, done.at + 1, name).repeats = 1;
    }
  }
  child.name_at = done.at + 1;
  child.end = static_cast<Count>(end);
  if (sum.elements == 1) {
    child.size = done.attributes;
  } else {
    const Size size{static_cast<Count>(sum.elements), static_cast<Count>(sum.attributes),
                    static_cast<Count>(sum.depth)};
    std::vector<Size>& inner = parent.Rarely().inner;
    if (found != nullptr && (child.size & kInner) != 0) {
      inner[child.size & ~kInner] = size;
    } else {
      child.size = kInner | static_cast<Count>(inner.size());
      inner.push_back(size);
    }
  }
}

void Findings::TextAfter(std::size_t end) {
  const Tail tail = TailAfter(text_, end);
  if (tail.text.empty()) return;
  Note("text after the root element, which the factory ignores: " + Bytes(tail.text.size()) + " from " +
       WhereShown(end));
  const Range shown = ShownRange(end, end + tail.text.size());
  dropped.push_back(Dropped{"the text after the root element", shown.from, shown.to,
                            "the factory reads one element and ignores what follows it"});
}

void Findings::Failed(const core::Failure& failure, std::size_t at, core::Reading what, std::size_t tag_at) {
  SumAttributes();
  stop.failed = true;
  // The reader fills the one placeholder of a reading failure with the
  // position it stopped at.
  stop.message = failure.text;
  const std::size_t placeholder = stop.message.find("%1");
  if (placeholder != std::string::npos) stop.message.replace(placeholder, 2, std::to_string(at));
  stop.at = at;
  stop.what = what;
  stop.tag_at = tag_at;
  // A tag that begins "</" where an element should begin is an end tag,
  // cut short or of another element, which the reader takes for an element
  // with the empty name: no element of the text.
  const bool end_tag = tag_at + 1 < text_.size() && text_[tag_at + 1] == '/';
  const bool pushed = !open_.empty() && open_.back().at == tag_at;
  if (pushed && end_tag) {
    path_.resize(open_.back().path_size);
    open_.pop_back();
  }

  // A tag that begins like the end tag of the element it stands in is that
  // end tag cut short.
  const std::string_view tag = std::string_view(text_).substr(tag_at);
  if (end_tag && !open_.empty() && tag.size() < open_.back().name_size + 3 &&
      open_.back().Name(text_).substr(0, tag.size() - 2) == tag.substr(2)) {
    stop.ends_inside = "the end tag of " + ElementHere();
  } else if (at >= text_.size()) {
    stop.ends_inside = Inside(what);
  }
}

}  // namespace quorxml::tool
