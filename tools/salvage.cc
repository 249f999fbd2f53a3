#include "tools/salvage.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "tools/document.h"
#include "tools/path.h"
#include "tools/suspicious.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// Elements closed or built again at one place: up to this many are named
// each, more are said in one line.
constexpr std::size_t kSaidEach = 8;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One start tag read strictly.
struct Scan {
  bool sound = false;
  bool named = false;       // its name is complete and sound
  std::size_t end = 0;      // past the tag, when sound
  bool has_body = false;
  std::size_t name_at = 0, name_size = 0;
  std::size_t kept_end = 0;  // past the name or the last sound attribute
  std::size_t flaw = 0;      // where it goes wrong, when not sound
  std::string why;
};

// The first position from `i` holding an unescaped byte that `stop`
// accepts, or the end of the text.
template <class Stop>
std::size_t FindStop(std::string_view text, std::size_t i, Stop stop) {
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (stop(c)) return i;
    ++i;
  }
  return text.size();
}

// Strictly, or (`strict` false) as the reader reads it, suspicious bytes
// and all.
Scan ScanStartTag(std::string_view text, std::size_t p, bool strict = true) {
  Scan scan;
  const std::size_t L = text.size();
  auto fail = [&](std::size_t at, std::string why) {
    scan.flaw = std::min(at, L);
    scan.why = std::move(why);
    return scan;
  };
  std::string what;
  const std::size_t n =
      FindStop(text, p + 1, [strict](char c) { return c == ' ' || c == '/' || c == '>' || (c == '<' && strict); });
  if (n >= L) return fail(L, "the text ends inside an element name");
  if (text[n] == '<') return fail(n, "an element name holds a '<'");
  const std::string_view name = text.substr(p + 1, n - p - 1);
  const std::size_t bad = strict ? FindSuspicious(name, Field::kElementName, &what) : kNone;
  if (bad != kNone) return fail(p + 1 + bad, "the element name holds " + what);
  // check takes these for markup of other hands, not for elements.
  if (strict && !name.empty() && (name[0] == '?' || name[0] == '!')) {
    return fail(p + 1, "markup that is no element (<?, <!)");
  }
  scan.named = true;
  scan.name_at = p + 1;
  scan.name_size = name.size();
  scan.kept_end = n;

  std::size_t d = n;
  while (d < L && text[d] == ' ') {
    const std::size_t e = FindStop(text, d + 1, [strict](char c) {
      return c == '=' || (strict && (c == '"' || c == '<' || c == '>' || IsWhiteSpace(c)));
    });
    if (e >= L) return fail(L, "the text ends inside an attribute name");
    const std::string_view attribute = text.substr(d + 1, e - d - 1);
    if (text[e] != '=') {
      FindSuspicious(text.substr(e, 1), Field::kAttributeName, &what);
      return fail(e, "an attribute name holds " + what);
    }
    std::size_t flaw = strict ? FindSuspicious(attribute, Field::kAttributeName, &what) : kNone;
    if (flaw != kNone) return fail(d + 1 + flaw, "an attribute name holds " + what);
    if (e + 1 >= L) return fail(L, "the text ends after an attribute name");
    if (text[e + 1] != '"') return fail(e + 1, "no '\"' after the equals sign of an attribute");
    const std::size_t g = FindStop(text, e + 2, [](char c) { return c == '"'; });
    if (g >= L) return fail(L, "the text ends inside an attribute value");
    flaw = strict ? FindSuspicious(text.substr(e + 2, g - e - 2), Field::kValue, &what) : kNone;
    if (flaw != kNone) return fail(e + 2 + flaw, "an attribute value holds " + what);
    d = g + 1;
    scan.kept_end = d;
  }
  if (d >= L) return fail(L, "the text ends inside a start tag");
  if (text[d] == '/' && d + 1 < L && text[d + 1] == '>') {
    scan.sound = true;
    scan.end = d + 2;
    return scan;
  }
  if (text[d] == '>') {
    scan.sound = true;
    scan.has_body = true;
    scan.end = d + 1;
    return scan;
  }
  return fail(d, "a start tag that does not end in '>' or '/>'");
}

// The name of the end tag "</name>" at `p`, or npos: the name runs to the
// first '>' and holds no '<'.
std::size_t EndTagName(std::string_view text, std::size_t p) {
  if (p + 1 >= text.size() || text[p] != '<' || text[p + 1] != '/') return kNone;
  for (std::size_t i = p + 2; i < text.size(); ++i) {
    if (text[i] == '>') return i;
    if (text[i] == '<') return kNone;
  }
  return kNone;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Salvager {
 public:
  explicit Salvager(const std::string& text)
      : text_(text), L_(text.size()), budget_(8 * text.size() + (std::size_t{1} << 20)) {}

  Salvage Run();

 private:
  struct Frame {
    std::size_t name_at, name_size;
    std::size_t path_size;  // of the parent's path
    bool tentative;         // opened where reading went on, and nothing read in it yet
  };

  std::string_view NameOf(std::size_t at, std::size_t size) const { return std::string_view(text_).substr(at, size); }
  std::string Here() const { return Label(root_name_, frames_.size() <= 1, path_); }

  void Copy(std::size_t from, std::size_t to);
  void Add(std::string_view bytes, std::size_t at);
  void Push(std::size_t name_at, std::size_t name_size, bool tentative);
  void Pop();
  void CloseAbove(std::size_t k, std::size_t at);
  // The innermost open frame with that name, or npos.
  std::size_t OpenNamed(std::string_view name) const;
  std::size_t Resync(std::size_t from) const;
  // The end tags from `from` on its own level: those of elements opened
  // before it, and of elements whose start tags were lost before it.
  struct Ahead {
    struct End {
      std::string_view name;
      std::size_t end;  // past the end tag
    };
    std::vector<End> ends;
    bool text_ends = false;  // all of them, up to the end of the text
  };
  Ahead Lookahead(std::size_t from, bool all);
  std::size_t Continues(const Ahead& ahead, std::string_view partial, std::size_t* lost) const;
  void Rebuild(const std::vector<std::string_view>& orphans, std::size_t at);
  bool DropUnsound(std::size_t& p, const Scan& strict);
  std::size_t Damage(std::size_t p, const Scan* scan, const std::string& why);
  void Drop(std::size_t from, std::size_t to, Foreign kind);
  bool SkipForeign(std::size_t& p);
  void After(std::size_t p);
  Salvage Finish();

  const std::string& text_;
  const std::size_t L_;
  std::size_t budget_;  // bytes the lookaheads may still scan
  Salvage out_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> open_names_;
  std::string root_name_, path_;
  bool resynced_ = false;  // the next tag is where reading went on
  bool whole_ = false;     // the root's end tag ends the text
  // White space between tags, said once for all its runs.
  std::size_t spaces_ = 0, space_bytes_ = 0, space_from_ = 0, space_to_ = 0;
};

void Salvager::Copy(std::size_t from, std::size_t to) {
  if (to <= from) return;
  const bool contiguous = !out_.pieces.empty() && out_.pieces.back().copied &&
                          out_.pieces.back().from + (out_.repaired.size() - out_.pieces.back().at) == from;
  if (!contiguous) out_.pieces.push_back(Salvage::Piece{out_.repaired.size(), from, true});
  out_.repaired.append(text_, from, to - from);
}

void Salvager::Add(std::string_view bytes, std::size_t at) {
  out_.pieces.push_back(Salvage::Piece{out_.repaired.size(), at, false});
  out_.repaired.append(bytes);
}

void Salvager::Push(std::size_t name_at, std::size_t name_size, bool tentative) {
  const std::string_view name = NameOf(name_at, name_size);
  const std::size_t parent_path = path_.size();
  if (frames_.empty()) {
    root_name_.assign(name);
  } else {
    AppendSegment(path_, name);
    frames_.back().tentative = false;
  }
  open_names_[name].push_back(frames_.size());
  frames_.push_back(Frame{name_at, name_size, parent_path, tentative});
}

void Salvager::Pop() {
  const Frame done = frames_.back();
  auto it = open_names_.find(NameOf(done.name_at, done.name_size));
  it->second.pop_back();
  if (it->second.empty()) open_names_.erase(it);
  frames_.pop_back();
  path_.resize(done.path_size);
  if (!frames_.empty()) frames_.back().tentative = false;
}

// Closes the frames above frame `k` at `at`, each with an end tag of its
// own, and says so.
void Salvager::CloseAbove(std::size_t k, std::size_t at) {
  // Many at once are said once: a path is as long as the depth.
  const std::size_t count = frames_.size() > k + 1 ? frames_.size() - k - 1 : 0;
  if (count > kSaidEach) {
    out_.regions.push_back(Region{at, at, "closed " + std::to_string(count) + " elements, the innermost " + Here(),
                                  "their end tags are missing"});
  }
  while (frames_.size() > k + 1) {
    const Frame& top = frames_.back();
    const std::string_view name = NameOf(top.name_at, top.name_size);
    if (count <= kSaidEach) out_.regions.push_back(Region{at, at, "closed " + Here(), "its end tag is missing"});
    std::string end_tag = "</";
    end_tag.append(name).append(">");
    Add(end_tag, at);
    Pop();
  }
}

std::size_t Salvager::OpenNamed(std::string_view name) const {
  const auto it = open_names_.find(name);
  return it == open_names_.end() ? kNone : it->second.back();
}

// The next '<' from `from` where reading can go on: a sound start tag, the
// end tag of an open element, or markup that recover drops.
std::size_t Salvager::Resync(std::size_t from) const {
  const std::string_view text(text_);
  for (std::size_t q = from; q < L_; ++q) {
    const void* found = std::memchr(text_.data() + q, '<', L_ - q);
    if (found == nullptr) break;
    q = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    // A '<' after a backslash stands in a value: the writer escapes every
    // '<' there, and a tag never follows one.
    if (q > 0 && text[q - 1] == '\\') continue;
    const std::size_t close = EndTagName(text, q);
    if (close != kNone && OpenNamed(text.substr(q + 2, close - q - 2)) != kNone) return q;
    const Foreign kind = ForeignAt(text, q);
    if ((kind == Foreign::kDeclaration || kind == Foreign::kComment) && ForeignEnd(text, q, kind) != kNone) return q;
    if (ScanStartTag(text, q).sound) return q;
  }
  return L_;
}

// Which open element (or `partial`, the one whose start tag the damage cut,
// as frames_.size()) the first end tag from `from` on its own level closes:
// start tags with a body open levels, end tags close them. npos when none
// does within what the lookaheads may scan.
// Start tags with a body open levels and end tags close them, as the
// reader counts them, suspicious bytes and all; `all` goes on to the end of
// the text (as far as the lookaheads may scan), else stops at the first.
Salvager::Ahead Salvager::Lookahead(std::size_t from, bool all) {
  const std::string_view text(text_);
  Ahead ahead;
  std::vector<std::string_view> inner;  // the elements opened since `from`
  std::size_t q = from;
  while (q < L_ && budget_ > 0) {
    const void* found = std::memchr(text_.data() + q, '<', L_ - q);
    const std::size_t at = found == nullptr ? L_ : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    const std::size_t scanned = at - q + 1;
    budget_ = scanned >= budget_ ? 0 : budget_ - scanned;
    if (at >= L_) {
      q = L_;
      break;
    }
    const std::size_t close = EndTagName(text, at);
    if (close != kNone) {
      const std::string_view name = text.substr(at + 2, close - at - 2);
      q = close + 1;
      if (!inner.empty()) {
        // "</>" that is not the end tag is an unnamed element.
        if (inner.back() == name) inner.pop_back();
        continue;
      }
      ahead.ends.push_back(Ahead::End{name, close + 1});
      if (!all) return ahead;
      continue;
    }
    const Scan scan = ScanStartTag(text, at, false);
    if (scan.sound) {
      budget_ = scan.end - at >= budget_ ? 0 : budget_ - (scan.end - at);
      if (scan.has_body) inner.push_back(NameOf(scan.name_at, scan.name_size));
      q = scan.end;
    } else {
      q = at + 1;
    }
  }
  ahead.text_ends = q >= L_;
  return ahead;
}

// Which of the open elements (or `partial`, as frames_.size()) goes on
// after the damage: the innermost one whose end tag follows. With every end
// tag up to the end of the text, the open elements are matched from the
// root up against them from the last back, so that names used at many
// levels are told apart, and `lost` is how many end tags come first, of
// elements whose start tags were lost; else the first end tag of an open
// element decides. npos when none goes on.
std::size_t Salvager::Continues(const Ahead& ahead, std::string_view partial, std::size_t* lost) const {
  const std::size_t open = frames_.size() + (partial.data() != nullptr ? 1 : 0);
  auto name_at = [&](std::size_t i) {
    return i < frames_.size() ? NameOf(frames_[i].name_at, frames_[i].name_size) : partial;
  };
  // The root's end tag, with no more than a line end after it, ends the
  // text: it is no text cut short.
  if (ahead.text_ends && !ahead.ends.empty() && ahead.ends.back().name == name_at(0) &&
      TailAfter(text_, ahead.ends.back().end).text.empty()) {
    std::size_t i = 0, j = ahead.ends.size();
    while (i < open && j > 0 && ahead.ends[j - 1].name == name_at(i)) ++i, --j;
    *lost = j;
    return i - 1;
  }
  for (std::size_t e = 0; e < ahead.ends.size(); ++e) {
    const std::string_view name = ahead.ends[e].name;
    const std::size_t k = partial.data() != nullptr && name == partial ? frames_.size() : OpenNamed(name);
    if (k != kNone) {
      // Without the root's end tag to count from, the end tags before it
      // tell too little to build anything again.
      *lost = 0;
      return k;
    }
  }
  *lost = 0;
  return kNone;
}

// Drops the damage at `p` (in the start tag that `scan` read, if any) up to
// where reading goes on, which it returns.
std::size_t Salvager::Damage(std::size_t p, const Scan* scan, const std::string& why) {
  std::size_t from = p;
  std::size_t damage = p;
  std::string_view partial;
  std::string element = Here();
  if (scan != nullptr) damage = scan->flaw;
  if (scan != nullptr && scan->named && text_[p + 1] != '/') {
    // The name and the sound attributes hold.
    Copy(p, scan->kept_end);
    from = scan->kept_end;
    partial = NameOf(scan->name_at, scan->name_size);
    std::string child = path_;
    AppendSegment(child, partial);
    element = Label(root_name_, false, child);
  }
  const std::size_t resume = Resync(std::max(from, p + 1));

  // Whether the elements that the damage leaves open go on after it.
  const bool cut = partial.data() != nullptr;
  std::vector<std::string_view> orphans;
  std::size_t k = kNone;
  if (resume < L_) {
    const Ahead ahead = Lookahead(resume, true);
    std::size_t lost = 0;
    k = Continues(ahead, partial, &lost);
    for (std::size_t i = 0; i < lost; ++i) orphans.push_back(ahead.ends[i].name);
  }
  if (cut) {
    // At the end of the text the element stays open, as the reader leaves
    // a text that ends early.
    if (k == frames_.size() || resume >= L_) {
      Add(">", from);
      Push(scan->name_at, scan->name_size, false);
    } else {
      Add("/>", from);
      frames_.back().tentative = false;
    }
  }
  std::size_t lost = 0;
  for (std::size_t i = from; i < resume; ++i) lost += text_[i] == '<';
  std::string said = why + " at byte " + std::to_string(damage);
  said += resume < L_ ? "; reading goes on at byte " + std::to_string(resume) : "; nothing after it reads";
  if (lost > 0) said += " (" + Plural(lost, "tag", "tags") + " in it lost)";
  if (resume < L_) {
    out_.regions.push_back(Region{from, resume, "damaged text in " + element, said});
  } else if (resume > from) {
    out_.regions.push_back(Region{from, resume, "the rest of the text, from the damage in " + element, said});
  }
  if (k != kNone && k < frames_.size()) {
    CloseAbove(k, resume);
    Rebuild(orphans, resume);
  } else {
    while (frames_.size() > 1 && frames_.back().tentative) CloseAbove(frames_.size() - 2, resume);
  }
  resynced_ = true;
  return resume;
}

// The end tags on the way to the one that closes an open element belong to
// elements whose start tags the damage took, outermost last: each is made
// again, without its attributes, so that what follows keeps its place.
void Salvager::Rebuild(const std::vector<std::string_view>& orphans, std::size_t at) {
  std::size_t built = 0;
  for (auto it = orphans.rbegin(); it != orphans.rend(); ++it) {
    const std::string_view name = *it;
    std::string what;
    // A name that a sound start tag could hold.
    if (name.find_first_of(" /\\") != std::string_view::npos ||
        FindSuspicious(name, Field::kElementName, &what) != kNone ||
        (!name.empty() && (name[0] == '?' || name[0] == '!'))) {
      break;
    }
    std::string start = "<";
    start.append(name).append(">");
    Add(start, at);
    Push(static_cast<std::size_t>(name.data() - text_.data()), name.size(), false);
    ++built;
    if (orphans.size() > kSaidEach) continue;
    out_.regions.push_back(Region{at, at, "rebuilt " + Here(),
                                  "its start tag was lost in the damage, with its attributes; its end tag at byte " +
                                      std::to_string(name.data() - text_.data() - 2) + " holds its name"});
  }
  if (orphans.size() > kSaidEach && built > 0) {
    out_.regions.push_back(Region{at, at, "rebuilt " + std::to_string(built) + " elements, the innermost " + Here(),
                                  "their start tags were lost in the damage, with their attributes; their end tags "
                                  "hold their names"});
  }
}

// A start tag that the reader reads but that holds a suspicious byte: the
// element is dropped with everything in it, when its own end tag shows
// where it ends. Otherwise it is damage like any other.
bool Salvager::DropUnsound(std::size_t& p, const Scan& strict) {
  const std::string_view text(text_);
  if (text[p + 1] == '/') return false;
  const Scan scan = ScanStartTag(text, p, false);
  const std::size_t cost = (scan.sound ? scan.end : scan.flaw) - p;
  budget_ = cost >= budget_ ? 0 : budget_ - cost;
  if (!scan.sound || budget_ == 0) return false;
  std::string child = path_;
  AppendSegment(child, NameOf(scan.name_at, scan.name_size));
  const std::string element = Label(root_name_, false, child);
  const std::string why = strict.why + " at byte " + std::to_string(strict.flaw);
  if (!scan.has_body) {
    out_.regions.push_back(Region{p, scan.end, element, why});
    p = scan.end;
    return true;
  }
  // Its end tag, or the end of the text, which ends it as the reader
  // reads it; an end tag of an element around it first says it is no
  // element.
  const Ahead ahead = Lookahead(scan.end, false);
  std::size_t end = L_;
  if (!ahead.ends.empty()) {
    if (ahead.ends[0].name != NameOf(scan.name_at, scan.name_size)) return false;
    end = ahead.ends[0].end;
  } else if (!ahead.text_ends) {
    return false;
  }
  out_.regions.push_back(Region{p, end, element + " with everything in it", why});
  p = end;
  frames_.back().tentative = false;
  return true;
}

void Salvager::Drop(std::size_t from, std::size_t to, Foreign kind) {
  if (kind == Foreign::kWhiteSpace) {
    if (spaces_++ == 0) space_from_ = from, space_to_ = to;
    space_bytes_ += to - from;
    return;
  }
  out_.regions.push_back(Region{from, to, ForeignName(kind),
                                kind == Foreign::kUtf8Mark ? "the reader takes none"
                                                           : "the reader would take it for an element"});
}

// Drops the byte-order mark, declaration, comment or white space at `p`.
bool Salvager::SkipForeign(std::size_t& p) {
  const Foreign kind = ForeignAt(text_, p);
  if (kind == Foreign::kNone || kind == Foreign::kUtf16Mark) return false;
  const std::size_t end = ForeignEnd(text_, p, kind);
  if (end == kNone) return false;
  Drop(p, end, kind);
  p = end;
  return true;
}

void Salvager::After(std::size_t p) {
  const tool::Tail tail = TailAfter(text_, p);
  out_.line_end = tail.line_end;
  if (tail.text.empty()) return;
  // Markup and white space alone are dropped as such; anything else is
  // text after the root element, all of it.
  std::size_t q = p;
  const std::size_t regions = out_.regions.size(), spaces = spaces_, space_bytes = space_bytes_;
  while (q < L_ && SkipForeign(q)) {
  }
  if (q < L_) {
    out_.regions.resize(regions);
    spaces_ = spaces;
    space_bytes_ = space_bytes;
    out_.regions.push_back(Region{p, L_, "the text after the root element",
                                  "the factory reads one element and ignores what follows it"});
  } else if (text_.back() == '\n') {
    // What is dropped ends as the file did.
    out_.line_end = L_ - p >= 2 && text_[L_ - 2] == '\r' ? "\r\n" : "\n";
  }
}

Salvage Salvager::Run() {
  const std::string_view text(text_);
  std::size_t p = 0;
  if (ForeignAt(text, 0) == Foreign::kUtf16Mark) {
    out_.utf16 = true;
    return std::move(out_);
  }
  while (p < L_ && SkipForeign(p)) {
  }
  if (p >= L_ || text[p] != '<') return std::move(out_);
  const Scan root = ScanStartTag(text, p);
  // An end tag where the root should begin names no element.
  if (!root.named || (!root.sound && p + 1 < L_ && text[p + 1] == '/')) return std::move(out_);
  out_.rooted = true;
  {
    std::string end_tag = "</";
    end_tag.append(NameOf(root.name_at, root.name_size)).append(">");
    std::size_t end = L_;
    if (end >= 1 && text[end - 1] == '\n') --end;
    if (end >= 1 && text[end - 1] == '\r') --end;
    whole_ = end >= end_tag.size() && text.compare(end - end_tag.size(), end_tag.size(), end_tag) == 0;
  }
  if (root.sound) {
    Copy(p, root.end);
    if (!root.has_body) {
      After(root.end);
      return Finish();
    }
    Push(root.name_at, root.name_size, false);
    p = root.end;
  } else {
    // The root stays open whatever the damage: everything after it is
    // its own.
    Copy(p, root.kept_end);
    Add(">", root.kept_end);
    Push(root.name_at, root.name_size, false);
    const std::string& why = root.why;
    const std::size_t resume = Resync(root.kept_end);
    const std::string said = why + " at byte " + std::to_string(root.flaw) +
                             (resume < L_ ? "; reading goes on at byte " + std::to_string(resume)
                                          : "; nothing after it reads");
    if (resume < L_) {
      out_.regions.push_back(Region{root.kept_end, resume, "damaged text in " + RootLabel(root_name_), said});
    } else if (resume > root.kept_end) {
      out_.regions.push_back(Region{root.kept_end, resume,
                                    "the rest of the text, from the damage in " + RootLabel(root_name_), said});
    }
    p = resume;
  }

  while (!frames_.empty() && p < L_) {
    const Frame& top = frames_.back();
    const std::string_view top_name = NameOf(top.name_at, top.name_size);
    const char c = text[p];
    if (c == '<' && L_ - p >= top.name_size + 3 && text[p + 1] == '/' &&
        text.compare(p + 2, top.name_size, top_name) == 0 && text[p + 2 + top.name_size] == '>') {
      Copy(p, p + top.name_size + 3);
      p += top.name_size + 3;
      Pop();
      resynced_ = false;
      continue;
    }
    if (IsWhiteSpace(c) || (c == '<' && ForeignAt(text, p) != Foreign::kNone)) {
      if (SkipForeign(p)) continue;
      p = Damage(p, nullptr, std::string(ForeignName(ForeignAt(text, p))) + " that does not end");
      continue;
    }
    if (c != '<') {
      p = Damage(p, nullptr, "no '<' where a tag should begin");
      continue;
    }
    const Scan scan = ScanStartTag(text, p);
    if (scan.sound) {
      Copy(p, scan.end);
      const bool tentative = resynced_;
      resynced_ = false;
      if (scan.has_body) {
        Push(scan.name_at, scan.name_size, tentative);
      } else {
        frames_.back().tentative = false;
      }
      p = scan.end;
      continue;
    }
    const std::size_t close = EndTagName(text, p);
    const std::size_t k = close == kNone ? kNone : OpenNamed(text.substr(p + 2, close - p - 2));
    if (k != kNone) {
      CloseAbove(k, p);
      continue;  // the end tag closes the top now
    }
    // A sound name keeps its element, cut where the damage begins, when
    // the root's end tag ends the text and tells the levels apart after it;
    // in a text cut short the element goes with everything in it.
    if (close == kNone && (!scan.named || !whole_) && DropUnsound(p, scan)) continue;
    if (close != kNone) {
      p = Damage(p, nullptr, "an end tag of no open element");
    } else if (p + 1 < L_ && text[p + 1] == '/') {
      p = Damage(p, nullptr, "an end tag cut short");
    } else {
      p = Damage(p, &scan, scan.why);
    }
  }
  if (frames_.empty()) After(p);
  return Finish();
}

Salvage Salvager::Finish() {
  out_.size = L_;
  if (spaces_ > 0) {
    out_.regions.push_back(Region{space_from_, space_to_, "white space between tags",
                                  spaces_ == 1 ? std::string("the reader takes none")
                                               : "the first of " + std::to_string(spaces_) + " runs, " +
                                                     std::to_string(space_bytes_) +
                                                     " bytes in all: the reader takes none"});
  }
  std::stable_sort(out_.regions.begin(), out_.regions.end(),
                   [](const Region& a, const Region& b) { return a.from < b.from; });
  return std::move(out_);
}

}  // namespace

std::size_t Salvage::Original(std::size_t repaired_at) const {
  if (repaired_at >= repaired.size()) return size;
  auto it = std::upper_bound(pieces.begin(), pieces.end(), repaired_at,
                             [](std::size_t at, const Piece& piece) { return at < piece.at; });
  if (it == pieces.begin()) return repaired_at;
  --it;
  return it->copied ? it->from + (repaired_at - it->at) : it->from;
}

Salvage SalvageText(const std::string& text) { return Salvager(text).Run(); }

}  // namespace quorxml::tool
