#include "documents.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "drawing.h"
#include "random.h"
#include "quorxml/quorxml.h"

namespace bench {
namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char kReservedChars[] = "\\/\"<>";

std::string Word(Random& rng, const char* alphabet, std::size_t alphabet_size, std::size_t lo, std::size_t hi) {
  std::string word(rng.Between(lo, hi), ' ');
  for (char& c : word) c = alphabet[rng.Next() % alphabet_size];
  return word;
}

std::string Word(Random& rng) { return Word(rng, kLetters, sizeof kLetters - 1, 5, 8); }
std::string Value(Random& rng) { return Word(rng, kAlnum, sizeof kAlnum - 1, 6, 16); }

// Saved state repeats its names: element and attribute names come from a
// vocabulary of 2,000 words of 5 to 8 letters, the same for every document.
// (Only the wide root's 100,000 children need names beyond it.)
const std::vector<std::string>& Vocabulary() {
  static const std::vector<std::string> words = [] {
    Random rng(0x51);
    std::unordered_set<std::string> seen;
    std::vector<std::string> list;
    while (list.size() < 2000) {
      std::string w = Word(rng);
      if (seen.insert(w).second) list.push_back(std::move(w));
    }
    return list;
  }();
  return words;
}

std::string Name(Random& rng) {
  const auto& words = Vocabulary();
  return words[rng.Next() % words.size()];
}

// Four attributes with distinct names and short values.
std::vector<Attribute> Attributes(Random& rng, std::size_t count = 4) {
  std::vector<Attribute> attributes;
  while (attributes.size() < count) {
    std::string name = Name(rng);
    bool taken = false;
    for (const Attribute& a : attributes) taken = taken || a.name == name;
    if (!taken) attributes.push_back(Attribute{std::move(name), Value(rng)});
  }
  return attributes;
}

// Child names are unique within their parent, as the element model requires.
class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}

  std::uint32_t Root(Random& rng) {
    doc_.nodes.push_back(Node{Name(rng), Attributes(rng), {}});
    taken_.emplace_back();
    return 0;
  }

  // A child named from the vocabulary, or with a fresh word when
  // `unbounded` (more children than the vocabulary has words).
  std::uint32_t Child(Random& rng, std::uint32_t parent, std::vector<Attribute> attributes, bool unbounded = false) {
    std::string name;
    do name = unbounded ? Word(rng) : Name(rng);
    while (!taken_[parent].insert(name).second);
    const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
    doc_.nodes.push_back(Node{std::move(name), std::move(attributes), {}});
    doc_.nodes[parent].children.push_back(index);
    taken_.emplace_back();
    return index;
  }

 // A child of a given name, unique in its parent by construction.
  std::uint32_t Named(std::uint32_t parent, std::string name, std::vector<Attribute> attributes) {
    const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
    doc_.nodes.push_back(Node{std::move(name), std::move(attributes), {}});
    doc_.nodes[parent].children.push_back(index);
    taken_.emplace_back();
    return index;
  }

 private:
  Document& doc_;
  std::vector<std::unordered_set<std::string>> taken_;
};

// The root holds records until the element count is reached. Below it each
// element has either no children or 2 to 8 (70 % of those above the bottom
// level have children), down to a depth of 6 levels counting the root.
// How the elements of a state-shaped document are named and what they hold.
struct Shape {
  std::vector<Attribute> (*attributes)(Random& rng);
  // A child's name by its index among its parent's children, or null for
  // names from the vocabulary.
  std::string (*child_name)(std::size_t index);
};

std::vector<Attribute> FourAttributes(Random& rng) { return Attributes(rng); }

void FillState(Document& doc, std::size_t elements, std::uint64_t seed, const Shape& shape = {FourAttributes, nullptr}) {
  Random rng(seed);
  Builder b(doc);
  auto child = [&](std::uint32_t parent, bool unbounded) {
    if (shape.child_name == nullptr) return b.Child(rng, parent, shape.attributes(rng), unbounded);
    return b.Named(parent, shape.child_name(doc.nodes[parent].children.size()), shape.attributes(rng));
  };
  doc.nodes.reserve(elements);
  const std::uint32_t root = b.Root(rng);
  if (shape.child_name != nullptr) doc.nodes[root].attributes = shape.attributes(rng);
  constexpr std::size_t kDepth = 6;
  std::deque<std::pair<std::uint32_t, std::size_t>> open;
  while (doc.nodes.size() < elements) {
    // Records are many at a million elements: their names go beyond the
    // vocabulary.
    open.emplace_back(child(root, /*unbounded=*/true), 2);
    while (!open.empty() && doc.nodes.size() < elements) {
      const auto [node, level] = open.front();
      open.pop_front();
      if (level == kDepth || rng.Next() % 10 >= 7) continue;
      const std::size_t children = rng.Between(2, 8);
      for (std::size_t i = 0; i < children && doc.nodes.size() < elements; ++i) {
        open.emplace_back(child(node, /*unbounded=*/false), level + 1);
      }
    }
    open.clear();
  }
}

void FillWide(Document& doc, std::size_t children, std::uint64_t seed) {
  Random rng(seed);
  Builder b(doc);
  doc.nodes.reserve(children + 1);
  const std::uint32_t root = b.Root(rng);
  for (std::size_t i = 0; i < children; ++i) b.Child(rng, root, Attributes(rng), /*unbounded=*/true);
  doc.child_stride = 100;
}

void FillDeep(Document& doc, std::size_t depth, std::uint64_t seed) {
  Random rng(seed);
  Builder b(doc);
  doc.nodes.reserve(depth);
  std::uint32_t at = b.Root(rng);
  while (doc.nodes.size() < depth) at = b.Child(rng, at, Attributes(rng));
}

// A root and four children, four attributes each: twenty values of
// total / 20 bytes, each byte reserved with probability one in five.
void FillValues(Document& doc, std::size_t total, std::uint64_t seed) {
  Random rng(seed);
  Builder b(doc);
  constexpr std::size_t kValues = 20;
  auto big = [&] {
    std::vector<Attribute> attributes = Attributes(rng);
    for (Attribute& a : attributes) {
      a.value.resize(total / kValues);
      for (char& c : a.value) {
        c = rng.OneIn(5) ? kReservedChars[rng.Next() % 5] : kAlnum[rng.Next() % (sizeof kAlnum - 1)];
      }
    }
    return attributes;
  };
  const std::uint32_t root = b.Root(rng);
  doc.nodes[root].attributes = big();
  for (int i = 0; i < 4; ++i) b.Child(rng, root, big());
}

// Records as a program writes them: the same four attribute names on every
// element, values of one width, children named by their index at one width
// ("item00012"), as list items are.
std::string FixedWidth(Random& rng, std::size_t width) {
  std::string value(width, ' ');
  for (char& c : value) c = kAlnum[rng.Next() % (sizeof kAlnum - 1)];
  return value;
}

std::vector<Attribute> FixedAttributes(Random& rng) {
  return {{"id", FixedWidth(rng, 8)}, {"kind", FixedWidth(rng, 8)}, {"title", FixedWidth(rng, 8)},
          {"value", FixedWidth(rng, 8)}};
}

std::string ItemName(std::size_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "item%05zu", index);
  return name;
}

// Numbers as the typed values write them: integers, and doubles on a grid
// of tenths or of thirds in their shortest exact form.
std::string Number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::vector<Attribute> NumericAttributes(Random& rng) {
  auto coordinate = [&] {
    const double units = static_cast<double>(rng.Between(0, 200000));
    return Number(rng.OneIn(8) ? units / 3.0 : units / 10.0);
  };
  return {{"id", std::to_string(rng.Between(0, 999999))}, {"x", coordinate()}, {"y", coordinate()},
          {"rgba", std::to_string(rng.Next() & 0xffffffffu)}};
}

// The text quorxml::Save writes for the drawing model, read back into the
// neutral tree.
void FillSaved(Document& doc, std::uint64_t seed) {
  const std::string text = quorxml::Save(drawing::Make(1, 4000, seed), "Drawing");
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.RestoreElement(text, &made);
  std::unique_ptr<JQuorElement> root(made);
  struct Todo {
    JQuorLoader* element;
    std::string name;
    std::uint32_t parent;
  };
  std::vector<Todo> todo{{dynamic_cast<JQuorLoader*>(root.get()), "Drawing", 0}};
  while (!todo.empty()) {
    Todo at = std::move(todo.back());
    todo.pop_back();
    const auto index = static_cast<std::uint32_t>(doc.nodes.size());
    Node node{at.name, {}, {}};
    for (const auto& [name, value] : CQuorAttributes(at.element)) node.attributes.push_back(Attribute{name, value});
    doc.nodes.push_back(std::move(node));
    if (index != 0) doc.nodes[at.parent].children.push_back(index);
    // Depth first, children in order: the order of the text.
    const std::size_t first = todo.size();
    for (const auto& child : CQuorChildren(at.element)) todo.push_back(Todo{child.element, child.name, index});
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(first), todo.end());
  }
}

void EscapeQuor(std::string& out, const std::string& value) {
  for (char c : value) {
    if (c == '\\' || c == '/' || c == '"' || c == '<' || c == '>') out.push_back('\\');
    out.push_back(c);
  }
}

void EscapeXml(std::string& out, const std::string& value) {
  for (char c : value) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      default: out.push_back(c);
    }
  }
}

// Both forms share the grammar: attributes and children in ascending byte
// order of their names, the short form for a childless element, nothing
// between the pieces. An explicit stack keeps the deep chain off the
// machine stack.
// An XML name cannot start with a digit, as the items of a list saved by
// quorxml::Save do ("0000"): the XML form puts an underscore before such a
// name. The order of the names is kept, since every name of one list starts
// so.
std::string XmlName(const std::string& name) {
  return !name.empty() && name[0] >= '0' && name[0] <= '9' ? "_" + name : name;
}

template <class Escape>
std::string Write(const Document& doc, Escape escape, bool xml) {
  std::string out;
  auto name_of = [&](const std::string& name) { return xml ? XmlName(name) : name; };
  struct Frame {
    std::uint32_t node;
    std::vector<std::uint32_t> children;  // sorted by name
    std::size_t next;
  };
  std::vector<Frame> open;
  auto start = [&](std::uint32_t index) {
    const Node& node = doc.nodes[index];
    out.push_back('<');
    out.append(name_of(node.name));
    std::vector<const Attribute*> attributes;
    for (const Attribute& a : node.attributes) attributes.push_back(&a);
    std::sort(attributes.begin(), attributes.end(),
              [](const Attribute* x, const Attribute* y) { return x->name < y->name; });
    for (const Attribute* a : attributes) {
      out.push_back(' ');
      out.append(a->name);
      out.append("=\"");
      escape(out, a->value);
      out.push_back('"');
    }
    if (node.children.empty()) {
      out.append("/>");
      return;
    }
    out.push_back('>');
    std::vector<std::uint32_t> children = node.children;
    std::sort(children.begin(), children.end(),
              [&](std::uint32_t x, std::uint32_t y) { return doc.nodes[x].name < doc.nodes[y].name; });
    open.push_back(Frame{index, std::move(children), 0});
  };
  start(0);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.children.size()) {
      out.append("</");
      out.append(name_of(doc.nodes[top.node].name));
      out.push_back('>');
      open.pop_back();
      continue;
    }
    start(top.children[top.next++]);
  }
  return out;
}

std::unique_ptr<Document> Make(const std::string& key) {
  auto doc = std::make_unique<Document>();
  doc->key = key;
  if (key == "state") {
    FillState(*doc, 100000, 1);
    doc->description = "100,000 elements, 4 attributes each, depth <= 6";
  } else if (key == "state-10k") {
    FillState(*doc, 10000, 2);
    doc->description = "state shape, 10,000 elements";
  } else if (key == "state-1m") {
    FillState(*doc, 1000000, 3);
    doc->description = "state shape, 1,000,000 elements";
  } else if (key == "wide") {
    FillWide(*doc, 100000, 4);
    doc->description = "one root, 100,000 children with 4 attributes each";
  } else if (key == "deep") {
    FillDeep(*doc, 100000, 5);
    doc->description = "a chain of 100,000 elements, 4 attributes each";
  } else if (key == "deep-1k") {
    FillDeep(*doc, 1000, 6);
    doc->description = "deep shape, 1,000 levels";
  } else if (key == "deep-10k") {
    FillDeep(*doc, 10000, 7);
    doc->description = "deep shape, 10,000 levels";
  } else if (key == "fixed") {
    FillState(*doc, 100000, 9, Shape{FixedAttributes, ItemName});
    doc->description = "state shape, attributes id, kind, title, value of 8 bytes, children item00000...";
  } else if (key == "numeric") {
    FillState(*doc, 100000, 10, Shape{NumericAttributes, ItemName});
    doc->description = "state shape, attributes id, x, y, rgba holding numbers";
  } else if (key == "saved") {
    FillSaved(*doc, 11);
    doc->description = "the text quorxml::Save writes for a drawing of 4,000 lines, rects and circles";
  } else if (key == "values") {
    FillValues(*doc, 10000000, 8);
    doc->description = "5 elements, 20 values of 500,000 bytes, 1 byte in 5 reserved";
  } else {
    throw std::invalid_argument("no document " + key);
  }
  doc->quor = Write(*doc, EscapeQuor, /*xml=*/false);
  doc->xml = Write(*doc, EscapeXml, /*xml=*/true);
  return doc;
}

}  // namespace

std::size_t Document::Lookups() const {
  std::size_t count = 0;
  // Visited children are exactly the sampled ones; their subtrees follow.
  std::vector<std::uint32_t> todo{0};
  while (!todo.empty()) {
    const Node& node = nodes[todo.back()];
    todo.pop_back();
    count += node.attributes.size();
    for (std::size_t i = 0; i < node.children.size(); i += child_stride) {
      ++count;
      todo.push_back(node.children[i]);
    }
  }
  return count;
}

const Document& Get(const std::string& key) {
  static std::map<std::string, std::unique_ptr<Document>> cache;
  auto& slot = cache[key];
  if (!slot) slot = Make(key);
  return *slot;
}

}  // namespace bench
