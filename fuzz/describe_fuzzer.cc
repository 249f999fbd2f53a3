// quorxml::Load of any text into an object of every kind of field: it either
// succeeds, and then Save of the result loads back to the same object, or
// fails with a QuorResult and leaves the object as it was. Objects compare
// by the text Save writes of them, and every Save is also written through a
// tree (SaveTo on a new root, then Persist): both give the same bytes, or
// the same failure. Load, which reads straight into the fields where it
// can, and the read through a tree (RestoreStrict, then LoadFrom) give the
// same object, the same failure and the same unknown names.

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
  std::map<int, std::optional<std::string>> sparse;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(3);
    f("n", n)("leaves", leaves)("groups", groups)("numbers", numbers)("flags", flags)("entry", entry);
    f("maybe", maybe)("owned", owned)("tree", tree)("weights", weights)("sparse", sparse);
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
  r.sparse = {{1, std::nullopt}, {2, "two"}};
  return r;
}

}  // namespace

// The message of the QuorResult `load` throws, or nothing.
template <class Action>
std::string FailureOf(const Action& load) {
  try {
    load();
  } catch (const QuorResult& e) {
    return std::string("failure: ") + e.what();
  }
  return std::string();
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += name + "\n";
  return all;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Root object = Start();
  Root tree = Start();
  const std::string before = Save(object, kSaveDepth);
  std::vector<std::string> unknown, treeUnknown;
  const std::string failure = FailureOf([&] { quorxml::Load(input, object, &unknown, kDepth); });
  const std::string treeFailure =
      FailureOf([&] { quorxml::detail::LoadByTree(input, tree, &treeUnknown, kDepth); });
  if (failure != treeFailure) Fail("Load fails otherwise than the tree's read", failure, treeFailure);
  if (unknown != treeUnknown) Fail("Load lists other names than the tree's read", Joined(unknown), Joined(treeUnknown));
  const std::string loaded = Save(object, kSaveDepth);
  const std::string treeLoaded = Save(tree, kSaveDepth);
  if (loaded != treeLoaded) Fail("Load reads another object than the tree's read", loaded, treeLoaded);
  Unchain(tree.tree);
  if (!failure.empty()) {
    if (loaded != before) Fail("a failed Load changed the object", before, loaded);
    Unchain(object.tree);
    return 0;
  }
  const std::string& saved = loaded;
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
