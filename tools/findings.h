#ifndef QUORXML_TOOLS_FINDINGS_H_
#define QUORXML_TOOLS_FINDINGS_H_

// The reader is lenient: it completes a text that ends before its end tags,
// lets the later of two children or two attributes of one name replace the
// earlier, and stops at the end of the root element whatever follows. The
// tree it builds then no longer holds all of the text, and writing that tree
// back would lose the rest without a word. These are the findings that say
// what was accepted, and where reading stopped when it failed: the reader
// reports both to this observer as it reads.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/reader.h"
#include "tools/locate.h"
#include "tools/name_table.h"
#include "tools/suspicious.h"

namespace quorxml::tool {

// A part of the text that the tree does not hold: the earlier of two
// attributes or children of one name, or text after the root element.
struct Dropped {
  std::string what;  // "element Section/Item", "attribute Section@title", already visible
  std::size_t from, to;  // bytes [from, to) of the text
  std::string why;
};

// Where and in what a failed reading stopped.
struct Stop {
  bool failed = false;
  std::string message;  // the reader's, as the class library gives it
  std::size_t at = 0;      // the position where reading stopped
  core::Reading what = core::Reading::kElement;
  std::size_t tag_at = 0;  // the start of the tag being read
  // When `at` is the end of the text: what it ends inside, "an element
  // name", "the end tag of element a", ...; empty otherwise.
  std::string ends_inside;
};

// The reader's observer for the tool. Find runs the core's reader with it
// over a text, into a tree of nothing but names that is let go element by
// element, so the rules for what is read and what is forgiven are the
// reader's own.
// A name or value that holds what marks damage, or a name that is markup
// of another kind (tools/suspicious.h): where, and one sentence on it.
struct Suspicious {
  std::size_t at;
  std::string sentence;
};

// The size of a tree as the reader builds it: its elements and attributes
// (a later one of a name counted in place of the earlier) and its levels.
struct Totals {
  std::size_t elements = 0, attributes = 0, depth = 0;
};

class Findings {
 public:
  static constexpr bool kObserves = true;

  using Map = std::function<std::size_t(std::size_t)>;
  explicit Findings(const std::string& text) : text_(text), locate_(text) {}
  // Positions in the findings are positions in `shown`, which `map` gives
  // for each position of `text` (recover reads a text made of pieces of
  // another).
  Findings(const std::string& text, const std::string& shown, Map map)
      : text_(text), locate_(shown), map_(std::move(map)) {}

  // Reads `text` from position 0 as the factory does and notes what the
  // tree does not hold and, on failure, where reading stopped.
  static Findings Find(const std::string& text);
  static Findings Find(const std::string& text, const std::string& shown, Map map);

  void Element(std::string_view name, std::size_t at, bool repeated);
  void Attribute(std::string_view name, std::size_t at, std::size_t end, bool repeated);
  void Closed(std::size_t end, core::Closing how);
  void TextAfter(std::size_t end);
  void Failed(const core::Failure& failure, std::size_t at, core::Reading what, std::size_t tag_at);

  // One sentence per finding, in text order, already made visible: text left
  // open at the end, each repeated child or attribute, text after the root
  // element (a line end alone is none).
  std::vector<std::string> losses;
  // The sentence of `losses` that says the text ended before an end tag, or
  // empty.
  std::string truncation;
  std::vector<Dropped> dropped;
  Stop stop;
  // In text order, for check; no other command warns of them. Past the
  // first kNamedSuspicious they are counted only: each names its element
  // by its path, and a deep text could hold one at every level.
  static constexpr std::size_t kNamedSuspicious = 100;
  std::vector<Suspicious> suspicious;
  std::size_t more_suspicious = 0;
  // Of the root element, once it is complete: its size, its name and the
  // position past it.
  Totals totals;
  const std::string& RootName() const { return root_name_; }
  std::size_t end = 0;

 private:
  struct Range {
    std::size_t from, to;
  };
  // Positions and counts in a text that a reader position reaches, which
  // 32 bits hold (tools/io.cc refuses longer texts).
  using Count = std::uint32_t;
  // The last attribute of a name in the start tag being read.
  struct LastAttribute {
    Count name_at, name_size;  // the name, in the text
    Count end;                 // past its closing quote
    // How often a later one of the name replaced an earlier, and where the
    // second began: past the first repeat the findings only count them.
    Count repeats, second;
    static std::string_view NameIn(std::string_view text, const LastAttribute& entry) {
      return text.substr(entry.name_at, entry.name_size);
    }
    static bool Names(std::string_view text, const LastAttribute& entry, std::string_view name) {
      return NameIn(text, entry) == name;
    }
  };
  // The last complete child of a name, in 12 bytes: its name stands one byte
  // past its start and ends where the reader ended it.
  struct LastChild {
    Count name_at;
    Count end;
    // A child without children of its own (1 element, 1 level): the number
    // of its attributes; else kInner and the index of its size in the
    // frame's `inner`.
    Count size;
    static std::string_view NameIn(std::string_view text, const LastChild& entry);
    static bool Names(std::string_view text, const LastChild& entry, std::string_view name);
  };
  static constexpr Count kInner = Count{1} << 31;
  // A name of children that came more than once: how often a later one
  // replaced an earlier; the entry names the second, where its name stands.
  struct Repeats {
    Count name_at;
    Count repeats;
    static std::string_view NameIn(std::string_view text, const Repeats& entry) {
      return LastChild::NameIn(text, LastChild{entry.name_at, 0, 0});
    }
    static bool Names(std::string_view text, const Repeats& entry, std::string_view name) {
      return LastChild::Names(text, LastChild{entry.name_at, 0, 0}, name);
    }
  };
  struct Size {
    Count elements, attributes, depth;
  };
  // What only some elements need: those with repeated children or with
  // children that have children.
  struct Rare {
    std::vector<std::string_view> many;  // names of children repeated more than once
    NameTable<Repeats> repeats;
    std::vector<Size> inner;
  };
  struct Frame {
    Count at;          // of the start tag
    Count name_size;
    Count attributes;  // of its start tag, each name once
    std::size_t path_size;  // the length of the parent's path
    NameTable<LastChild> children;
    std::unique_ptr<Rare> rare;
    std::string_view Name(std::string_view text) const { return text.substr(at + 1, name_size); }
    Rare& Rarely() {
      if (!rare) rare = std::make_unique<Rare>();
      return *rare;
    }
  };

  std::string ElementHere() const;
  void Note(std::string what) { losses.push_back(std::move(what)); }
  // Says, once for each name, how many more repeats followed the first.
  void SumAttributes();
  void SumChildren(const Frame& frame);
  void Suspect(std::string_view attribute, std::string_view bytes, std::size_t at, Field field);

  std::size_t Shown(std::size_t at) const { return map_ ? map_(at) : at; }
  std::string WhereShown(std::size_t at) { return locate_.Where(Shown(at)); }
  Range ShownRange(std::size_t from, std::size_t to) const {
    return to > from ? Range{Shown(from), Shown(to - 1) + 1} : Range{Shown(from), Shown(from)};
  }

  const std::string& text_;
  Locator locate_;
  Map map_;
  std::string tag_where_;  // of the start tag being read, once asked for
  std::string root_name_;
  std::string path_;  // of the innermost open element
  std::deque<Frame> open_;  // no frame moves as the text deepens
  NameTable<LastAttribute> attributes_;  // of the start tag being read
  std::vector<std::string_view> many_;            // its names repeated more than once
};

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_FINDINGS_H_
