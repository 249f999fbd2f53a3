// quorxml::Load of any text into an object of every kind of field: it either
// succeeds, and then Save of the result loads back to the same object, or
// fails with a QuorResult and leaves the object as it was. Objects compare
// by the text Save writes of them, and every Save is also written through a
// tree (SaveTo on a new root, then Persist): both give the same bytes, or
// the same failure.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "quorxml/quorxml.h"

namespace {

enum class Kind { kBox = 1, kSphere = 2 };
enum class Tone : char { kLow = 'a', kHigh = 'z' };

}  // namespace

template <>
struct quorxml::EnumValues<Kind> : quorxml::EnumRange<Kind, Kind::kBox, Kind::kSphere> {};

namespace {

struct Leaf {
  std::string name;
  double x = 0;
  std::optional<int> o;
  Kind kind = Kind::kBox;
  Tone tone = Tone::kLow;
  template <class Fields>
  void Describe(Fields& f) {
    f("name", name)("x", x)("o", o)("kind", kind)("tone", tone);
  }
};

// A recursive type, so that depth is tried too.
struct Node {
  int v = 0;
  std::vector<Node> kids;
  std::unique_ptr<Node> next;
  template <class Fields>
  void Describe(Fields& f) {
    f("v", v)("kids", kids)("next", next);
  }
};

struct Root {
  unsigned n = 0;
  std::vector<Leaf> leaves;
  std::map<std::string, std::vector<int>> groups;
  std::set<int> numbers;
  std::vector<bool> flags;
  std::pair<int, std::string> entry{0, ""};
  std::optional<Leaf> maybe;
  std::unique_ptr<Leaf> owned;
  Node tree;
  std::unordered_map<std::string, double> weights;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(3);
    f("n", n)("leaves", leaves)("groups", groups)("numbers", numbers)("flags", flags)("entry", entry);
    f("maybe", maybe)("owned", owned)("tree", tree)("weights", weights);
  }
};

// A load is refused past this depth; Save of what it loaded may need a
// level more for each empty list the load did not enter.
constexpr std::size_t kDepth = 40;
constexpr std::size_t kSaveDepth = 2 * kDepth + 2;

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// The message of what `save` throws, or its text.
template <class Save>
std::string TextOrFailure(const Save& save) {
  try {
    return save();
  } catch (const QuorResult& e) {
    return std::string("failure: ") + e.what();
  }
}

// quorxml::Save, held to the text of the tree's walk.
std::string Save(const Root& object, std::size_t depth) {
  const std::string direct = TextOrFailure([&] { return quorxml::Save(object, "R", depth); });
  const std::string tree = TextOrFailure([&] {
    CQuorXMLFactory factory;
    JQuorElement* made = nullptr;
    factory.CreateRootElement("R", &made);
    std::unique_ptr<JQuorElement> root(made);
    quorxml::SaveTo(quorxml::ElementRole(root.get()).element(), object, depth);
    std::string text;
    root->Persist(&text);
    return text;
  });
  if (direct != tree) Fail("Save differs from the tree's text", direct, tree);
  if (direct.rfind("failure: ", 0) == 0) Fail("Save failed", direct, "");
  return direct;
}

// Ends a chain one link at a time.
void Unchain(Node& node) {
  std::unique_ptr<Node> link = std::move(node.next);
  while (link) link = std::move(link->next);
}

Root Start() {
  Root r;
  r.n = 7;
  r.leaves.resize(1);
  r.leaves[0].name = "kept";
  r.groups["g"] = {1};
  r.numbers = {4};
  r.flags = {true};
  r.entry = {1, "one"};
  r.tree.v = 3;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Root object = Start();
  const std::string before = Save(object, kSaveDepth);
  std::vector<std::string> unknown;
  try {
    quorxml::Load(input, object, &unknown, kDepth);
  } catch (const QuorResult&) {
    const std::string after = Save(object, kSaveDepth);
    if (after != before) Fail("a failed Load changed the object", before, after);
    Unchain(object.tree);
    return 0;
  }
  const std::string saved = Save(object, kSaveDepth);
  Root back;
  std::vector<std::string> none;
  try {
    quorxml::Load(saved, back, &none, kSaveDepth);
  } catch (const QuorResult& e) {
    Fail("the saved object does not load back", saved, e.what());
  }
  if (!none.empty()) Fail("the saved object has unknown names", saved, none.front());
  const std::string again = Save(back, kSaveDepth);
  if (again != saved) Fail("the object changed on the way back", saved, again);
  Unchain(object.tree);
  Unchain(back.tree);
  return 0;
}
