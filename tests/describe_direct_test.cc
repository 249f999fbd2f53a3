// quorxml::Save writes the text straight from an object's fields; SaveTo on
// a new root and Persist write it through a tree. Both give the same bytes
// for every kind of field, and the same failure with the same path.
// quorxml::Load reads the text straight into the fields; RestoreStrict and
// LoadFrom read it through a tree. Both give the same object, the same
// failure and the same unknown names, and a failure leaves the object as
// it was.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

enum class Tone { kLow = 1, kHigh = 2 };
enum class Bare { kZero };
enum class Small : char { kA = 'a' };

}  // namespace

template <>
struct quorxml::EnumValues<Tone> : quorxml::EnumRange<Tone, Tone::kLow, Tone::kHigh> {};

namespace {

// The text through the tree, or its failure's message.
template <class T>
std::string ThroughTree(const T& object, const std::string& root, std::size_t limit) {
  std::string text;
  const std::string failure = Outcome([&] {
    CQuorXMLFactory factory;
    JQuorElement* made = nullptr;
    factory.CreateRootElement(root, &made);
    std::unique_ptr<JQuorElement> element(made);
    quorxml::SaveTo(quorxml::ElementRole(element.get()).element(), object, limit);
    element->Persist(&text);
  });
  return failure == "no exception" ? text : "failure: " + failure;
}

template <class T>
std::string Direct(const T& object, const std::string& root, std::size_t limit) {
  std::string text;
  const std::string failure = Outcome([&] { text = quorxml::Save(object, root, limit); });
  return failure == "no exception" ? text : "failure: " + failure;
}

struct Point {
  double x = 0, y = 0;
  template <class F>
  void Describe(F& f) {
    f("y", y)("x", x);
  }
};

// Every kind of field, with names out of order and names needing escapes
// in values and keys.
struct Everything {
  std::string text;
  int i = 0;
  unsigned long long big = 0;
  bool flag = false;
  float fl = 0;
  double d = 0;
  long double ld = 0;
  signed char sc = 0;
  Tone tone = Tone::kLow;
  Bare bare = Bare::kZero;
  Small small = Small::kA;
  std::optional<int> maybe;
  std::optional<Point> maybePoint;
  std::unique_ptr<Point> owned;
  Point point;
  std::vector<Point> points;
  std::vector<std::vector<int>> grid;
  std::deque<std::string> words;
  std::list<double> values;
  std::array<int, 2> pair{};
  std::set<int> set;
  std::vector<bool> bits;
  std::pair<int, std::string> duo;
  std::map<std::string, Point> byName;
  std::map<int, std::vector<int>> lists;
  std::unordered_map<std::string, int> loose;
  std::map<std::string, std::optional<int>> sparse;
  std::vector<std::optional<Point>> holes;
  std::vector<std::unique_ptr<int>> pointers;
  template <class F>
  void Describe(F& f) {
    f.Version(3);
    f("text", text)("zeta", i)("big", big)("flag", flag)("fl", fl)("d", d)("ld", ld)("sc", sc)("tone", tone);
    f("bare", bare)("small", small)("maybe", maybe)("maybePoint", maybePoint)("owned", owned)("point", point);
    f("points", points)("grid", grid)("words", words)("values", values)("pair", pair)("set", set)("bits", bits);
    f("duo", duo)("byName", byName)("lists", lists)("loose", loose)("sparse", sparse)("holes", holes);
    f("pointers", pointers);
    // A name made for the call and gone after it.
    f(std::string("made") + "Up", d);
  }
};

Everything Filled() {
  Everything e;
  e.text = "a \"quoted\" <tag> with / and \\ and \0 NUL";
  e.text.push_back('\0');
  e.i = -42;
  e.big = std::numeric_limits<unsigned long long>::max();
  e.flag = true;
  e.fl = 0.1f;
  e.d = -0.0;
  e.ld = 1.0L / 3;
  e.sc = -128;
  e.tone = Tone::kHigh;
  e.maybe = 7;
  e.maybePoint = Point{1.5, -2};
  e.point = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (int k = 0; k < 12; ++k) e.points.push_back(Point{k / 3.0, -k * 0.1});
  e.grid = {{}, {1}, {2, 3}};
  e.words = {"", "w/o", "<>"};
  e.values = {std::nan(""), -std::nan(""), 1e300, 5e-324};
  e.pair = {-1, 1};
  e.set = {3, 1, 2};
  e.bits = {true, false, true};
  e.duo = {9, "nine"};
  e.byName = {{"", Point{}}, {"a/b", Point{1, 2}}, {"\"", Point{3, 4}}};
  e.lists = {{-5, {}}, {10, {1, 2}}};
  e.loose = {{"b", 2}, {"a", 1}, {"c", 3}, {"10", 10}, {"9", 9}};
  e.sparse = {{"x", std::nullopt}, {"y", 2}};
  e.holes = {std::nullopt, Point{1, 1}, std::nullopt};
  e.pointers.push_back(nullptr);
  e.pointers.push_back(std::make_unique<int>(4));
  return e;
}

// Objects and containers nested `levels` deep in all.
struct Chain {
  int v = 0;
  std::unique_ptr<Chain> next;
  std::vector<Chain> kids;
  template <class F>
  void Describe(F& f) {
    f("v", v)("next", next)("kids", kids);
  }
};

std::unique_ptr<Chain> MakeChain(std::size_t links) {
  std::unique_ptr<Chain> head;
  for (std::size_t i = 0; i < links; ++i) {
    auto link = std::make_unique<Chain>();
    link->v = static_cast<int>(i);
    link->next = std::move(head);
    head = std::move(link);
  }
  return head;
}

// Fields whose Describe depends on the object: the plan of the first
// object does not hold for the others.
struct Changing {
  int kind = 0;
  double a = 1, b = 2;
  std::vector<int> list;
  template <class F>
  void Describe(F& f) {
    f("kind", kind);
    if (kind == 1) f("b", b)("a", a);
    if (kind == 2) f("list", list)("a", a);
    if (kind == 3) f("z", a)("b", b)("a", list);
  }
};

struct Outer {
  std::vector<Changing> items;
  template <class F>
  void Describe(F& f) {
    f("items", items);
  }
};

// Names the tree refuses, and repeated names.
struct SpaceInElement {
  Point p;
  template <class F>
  void Describe(F& f) {
    f("a b", p);
  }
};
struct SlashInElement {
  Point p;
  template <class F>
  void Describe(F& f) {
    f("a/b", p);
  }
};
struct EqualsInAttribute {
  int v = 0;
  template <class F>
  void Describe(F& f) {
    f("a=b", v);
  }
};
struct EscapeAtEnd {
  int v = 0;
  template <class F>
  void Describe(F& f) {
    f("ab\\", v);
  }
};
struct RepeatedAttribute {
  int v = 0, w = 1;
  template <class F>
  void Describe(F& f) {
    f("v", v)("v", w);
  }
};
struct RepeatedElement {
  Point p, q;
  template <class F>
  void Describe(F& f) {
    f("p", p)("x", q.x)("p", q);
  }
};
// The same name once as an attribute and once as an element is no repeat.
struct BothKinds {
  int v = 3;
  Point p;
  template <class F>
  void Describe(F& f) {
    f("v", p)("v", v);
  }
};
// A refused name on an empty optional writes nothing, so nothing fails.
struct EmptyBadName {
  std::optional<int> o;
  std::optional<int> a, b;
  template <class F>
  void Describe(F& f) {
    f("x=y", o)("dup", a)("dup", b);
  }
};
struct VersionTwice {
  template <class F>
  void Describe(F& f) {
    f.Version(1);
    f.Version(2);
  }
};
struct VersionField {
  int version = 0;
  template <class F>
  void Describe(F& f) {
    f("version", version);
    f.Version(1);
  }
};
struct OutsideValues {
  std::vector<Tone> tones{Tone::kLow, static_cast<Tone>(9)};
  template <class F>
  void Describe(F& f) {
    f("tones", tones);
  }
};
struct OutsideKey {
  std::map<Tone, int> byTone{{static_cast<Tone>(0), 1}};
  template <class F>
  void Describe(F& f) {
    f("byTone", byTone);
  }
};
// Unnamed elements: the writer's long form "<></>" inside an unnamed parent.
struct Unnamed {
  struct Empty {
    template <class F>
    void Describe(F&) {}
  } empty;
  struct Holder {
    Empty inner;
    std::optional<int> o;
    template <class F>
    void Describe(F& f) {
      f("", inner)("o", o);
    }
  } holder;
  template <class F>
  void Describe(F& f) {
    f("", holder);
  }
};
struct NoFields {
  template <class F>
  void Describe(F&) {}
};

struct Case {
  const char* what;
  std::function<std::string(bool direct)> run;
  bool fails;
};

// Saves `object` (which outlives the case) both ways.
template <class T>
Case Both(const char* what, const T& object, std::string root = "R", std::size_t limit = quorxml::kDefaultDepthLimit,
          bool fails = false) {
  return Case{what,
              [&object, root, limit](bool direct) {
                return direct ? Direct(object, root, limit) : ThroughTree(object, root, limit);
              },
              fails};
}

template <class T>
Case Fails(const char* what, const T& object, std::string root = "R", std::size_t limit = quorxml::kDefaultDepthLimit) {
  return Both(what, object, std::move(root), limit, true);
}

TEST(DescribeDirect, EveryKindOfFieldSavesTheTreesBytes) {
  const Everything filled = Filled();
  const Everything empty;
  Outer changing;
  changing.items.resize(8);
  for (std::size_t k = 0; k < changing.items.size(); ++k) changing.items[k].kind = static_cast<int>(k % 4);
  changing.items[6].list = {1, 2};
  const std::unique_ptr<Chain> underLimit = MakeChain(99);
  const std::unique_ptr<Chain> atLimit = MakeChain(100);
  const Unnamed unnamedOne;
  const NoFields noFields;
  const SpaceInElement spaceInElement;
  const SlashInElement slashInElement;
  const EqualsInAttribute equalsInAttribute;
  const EscapeAtEnd escapeAtEnd;
  const RepeatedAttribute repeatedAttribute;
  const RepeatedElement repeatedElement;
  const BothKinds bothKinds;
  const VersionTwice versionTwice;
  const VersionField versionField;
  const OutsideValues outsideValues;
  const OutsideKey outsideKey;
  EmptyBadName emptyNames, refusedPresent, oneOfTwo, bothOfTwo;
  refusedPresent.o = 1;
  oneOfTwo.b = 2;
  bothOfTwo.a = 1;
  bothOfTwo.b = 2;
  const Case cases[] = {
      Both("every kind", filled),
      Both("every kind, empty", empty),
      Fails("root name with a backslash", filled, "x\\ y"),
      Both("root name of other bytes", filled, "\xc3\xa9:1=2"),
      Both("unnamed root", filled, ""),
      Fails("root name refused", filled, "a<b"),
      Fails("root name cut at a space", filled, "a b"),
      Both("fields that change per object", changing),
      Both("99 links, one under the limit", *underLimit),
      Fails("100 links, past the limit", *atLimit),
      Both("100 links, limit raised", *atLimit, "R", 101),
      Fails("limit 0", *underLimit, "R", 0),
      Both("unnamed elements", unnamedOne),
      Both("unnamed elements, unnamed root", unnamedOne, ""),
      Both("no fields", noFields),
      Both("no fields, unnamed root", noFields, ""),
      Fails("space in an element name", spaceInElement),
      Fails("slash in an element name", slashInElement),
      Fails("equals in an attribute name", equalsInAttribute),
      Fails("attribute name ending in an escape", escapeAtEnd),
      Fails("repeated attribute", repeatedAttribute),
      Fails("repeated element", repeatedElement),
      Both("one name in both kinds", bothKinds),
      Both("refused and repeated names, empty", emptyNames),
      Fails("refused name, present", refusedPresent),
      Both("repeated name, one present", oneOfTwo),
      Fails("repeated name, both present", bothOfTwo),
      Fails("Version twice", versionTwice),
      Fails("a field named version", versionField),
      Fails("an enum outside its values", outsideValues),
      Fails("a key outside its values", outsideKey),
  };
  for (const Case& c : cases) {
    // Twice each: the second time the type's plan is there.
    const std::string tree = c.run(false);
    EXPECT_EQ(c.fails, tree.rfind("failure: ", 0) == 0) << c.what << ": " << tree;
    EXPECT_EQ(tree, c.run(true)) << c.what;
    EXPECT_EQ(tree, c.run(true)) << c.what;
  }
}

// The texts of a few cases, byte for byte: the tree's form is the one
// above, and these hold it to what the reader expects.
TEST(DescribeDirect, WhatIsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {Direct(Unnamed{}, "", quorxml::kDefaultDepthLimit), "<><><></></></>"},
      {Direct(BothKinds{}, "R", quorxml::kDefaultDepthLimit), "<R v=\"3\"><v x=\"0\" y=\"0\"/></R>"},
      {Direct(EmptyBadName{}, "R", quorxml::kDefaultDepthLimit), "<R/>"},
      {Direct(RepeatedAttribute{}, "R", quorxml::kDefaultDepthLimit),
       "failure: R@v: Attribute name v is not unique."},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(expected, written);
  Everything e;
  e.maybe = 1;
  e.loose = {{"b", 2}, {"a", 1}};
  const std::string text = quorxml::Save(e, "E");
  EXPECT_NE(std::string::npos,
            text.find("<loose count=\"2\"><0000 key=\"a\" value=\"1\"/><0001 key=\"b\" value=\"2\"/></loose>"));
  Everything back;
  quorxml::Load(text, back);
  EXPECT_EQ(text, quorxml::Save(back, "E"));
}

// A type saved first on several threads at once: each thread's text is the
// tree's, whichever thread's object made the type's plan.
struct Racing {
  int a = 0;
  std::string b;
  std::vector<Point> c;
  template <class F>
  void Describe(F& f) {
    f("c", c)("b", b)("a", a);
  }
};

TEST(DescribeDirect, TheFirstSavesOfATypeOnManyThreadsAgree) {
  constexpr int kThreads = 4;
  std::vector<Racing> objects(kThreads);
  std::vector<std::string> direct(kThreads), tree(kThreads);
  for (int k = 0; k < kThreads; ++k) {
    objects[k].a = k;
    objects[k].b = std::string(static_cast<std::size_t>(k), '<');
    objects[k].c.resize(static_cast<std::size_t>(k) * 3, Point{0.5, -1.0 * k});
    tree[k] = ThroughTree(objects[k], "R", quorxml::kDefaultDepthLimit);
  }
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) direct[k] = Direct(objects[k], "R", quorxml::kDefaultDepthLimit);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(tree[k], direct[k]) << k;
}

// ---------------------------------------------------------------- Load

// What one load did: the object after it (as Save writes it), the failure's
// message ("no exception" for none) and the unknown names.
struct Loaded {
  std::string object;
  std::string failure;
  std::vector<std::string> unknown;
};

template <class T>
std::string SavedForm(const T& object) {
  return Direct(object, "R", 1000);
}

// Loads `text` into the object `make` gives, straight (Load) or through the
// tree; a failure must leave the object as it was.
template <class T, class Make>
Loaded LoadOnce(const std::string& text, const Make& make, bool direct, std::size_t limit) {
  T object = make();
  const std::string before = SavedForm(object);
  // The caller's list is added to, never cleared.
  std::vector<std::string> unknown{"earlier"};
  const std::string failure = Outcome([&] {
    if (direct) {
      quorxml::Load(text, object, &unknown, limit);
    } else {
      quorxml::detail::LoadByTree(text, object, &unknown, limit);
    }
  });
  Loaded loaded{SavedForm(object), failure, unknown};
  if (failure != kNoException) {
    EXPECT_EQ(before, loaded.object) << "a failed load changed the object: " << text;
  }
  return loaded;
}

// Load and the tree's load of `text` agree in everything.
template <class T, class Make>
Loaded ExpectSameLoad(const std::string& text, const Make& make, std::size_t limit = quorxml::kDefaultDepthLimit) {
  const Loaded tree = LoadOnce<T>(text, make, false, limit);
  const Loaded direct = LoadOnce<T>(text, make, true, limit);
  EXPECT_EQ(tree.failure, direct.failure) << text;
  EXPECT_EQ(tree.object, direct.object) << text;
  EXPECT_EQ(tree.unknown, direct.unknown) << text;
  return tree;
}

// Whether the direct read takes `text` by itself, without the tree.
template <class T>
bool TakenDirectly(const std::string& text, std::size_t limit = quorxml::kDefaultDepthLimit) {
  T object{};
  return quorxml::detail::LoadDirect(text, object, limit);
}

// A start object with something in every field the texts below touch, so
// that what a load keeps and what it gives back both show.
Everything Started() {
  Everything e;
  e.text = "before";
  e.i = 5;
  e.maybePoint = Point{9, 9};
  e.point = {7, 8};
  e.points = {Point{1, 1}};
  e.byName = {{"k", Point{2, 2}}};
  return e;
}

TEST(DescribeDirectLoad, TakesWhatSaveWritesAndGivesTheTreesObject) {
  Outer changing;
  changing.items.resize(8);
  for (std::size_t k = 0; k < changing.items.size(); ++k) changing.items[k].kind = static_cast<int>(k % 4);
  changing.items[6].list = {1, 2};
  const std::unique_ptr<Chain> chain = MakeChain(99);
  const std::string filled = quorxml::Save(Filled(), "E");
  const std::string empty = quorxml::Save(Everything{}, "E");
  const std::string outer = quorxml::Save(changing, "O");
  const std::string links = quorxml::Save(*chain, "C");
  // Each twice: the second time the types' plans are there.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(TakenDirectly<Everything>(filled));
    EXPECT_TRUE(TakenDirectly<Everything>(empty));
    EXPECT_TRUE(TakenDirectly<Outer>(outer));
    EXPECT_TRUE(TakenDirectly<Chain>(links));
    EXPECT_EQ(SavedForm(Filled()), ExpectSameLoad<Everything>(filled, Started).object);
    EXPECT_EQ(quorxml::Save(Everything{}, "R"), ExpectSameLoad<Everything>(empty, [] { return Everything{}; }).object);
    EXPECT_EQ(quorxml::Save(changing, "R"), ExpectSameLoad<Outer>(outer, [] { return Outer{}; }).object);
    EXPECT_EQ(SavedForm(*chain), ExpectSameLoad<Chain>(links, [] { return Chain{}; }).object);
  }
  // The tree's reads that the direct read leaves to it: unnamed elements.
  const std::string unnamed = quorxml::Save(Unnamed{}, "U");
  EXPECT_FALSE(TakenDirectly<Unnamed>(unnamed));
  ExpectSameLoad<Unnamed>(unnamed, [] { return Unnamed{}; });
}

TEST(DescribeDirectLoad, EveryCutOfATextLoadsAsThroughTheTree) {
  const std::string text = quorxml::Save(Filled(), "E");
  for (std::size_t size = 0; size < text.size(); ++size) {
    ExpectSameLoad<Everything>(text.substr(0, size), Started);
  }
}

// A small object of several levels, for damage at every byte.
struct Small3 {
  struct Item {
    int n = 0;
    std::string s;
    template <class F>
    void Describe(F& f) {
      f("s", s)("n", n);
    }
  };
  unsigned u = 0;
  Tone tone = Tone::kLow;
  std::vector<Item> items;
  std::map<std::string, int> keyed;
  std::optional<Point> at;
  template <class F>
  void Describe(F& f) {
    f.Version(2);
    f("u", u)("tone", tone)("items", items)("keyed", keyed)("at", at);
  }
};

Small3 SmallStart() {
  Small3 s;
  s.u = 1;
  s.items.resize(1);
  s.keyed["z"] = 26;
  return s;
}

TEST(DescribeDirectLoad, EveryByteDamagedLoadsAsThroughTheTree) {
  Small3 small;
  small.u = 7;
  small.tone = Tone::kHigh;
  small.items = {Small3::Item{1, "a\"b"}, Small3::Item{-2, "</x>"}};
  small.keyed = {{"k/1", 3}, {"", 0}};
  small.at = Point{0.5, 2};
  const std::string text = quorxml::Save(small, "S");
  EXPECT_TRUE(TakenDirectly<Small3>(text));
  const char replacements[] = {'<', '>', '/', '"', '\\', ' ', '=', 'x', '0', '9', '\0'};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char c : replacements) {
      if (text[at] == c) continue;
      std::string damaged = text;
      damaged[at] = c;
      ExpectSameLoad<Small3>(damaged, SmallStart);
    }
    std::string dropped = text;
    dropped.erase(at, 1);
    ExpectSameLoad<Small3>(dropped, SmallStart);
  }
}

TEST(DescribeDirectLoad, UnusualTextsLoadAsThroughTheTree) {
  struct Text {
    const char* what;
    std::string text;
    bool direct;  // the direct read takes it by itself
  };
  const Text texts[] = {
      {"the writer's form", R"(<S u="3" version="2"><at x="1" y="2"/><items count="1"><0000 n="4" s="q"/></items><keyed count="0"/></S>)", true},
      {"fields missing", R"(<S/>)", true},
      {"long forms", R"(<S u="3"><at x="1" y="2"></at><items count="0"></items></S>)", true},
      {"escapes in values", R"(<S><items count="2"><0000 s="\&amp;\<\"\/\\x"/><0001 s="\\"/></items></S>)", true},
      {"escapes in a key", R"(<S><keyed count="1"><0000 key="a\/b\"" value="1"/></keyed></S>)", true},
      {"children in another order than the fields'", R"(<S><at x="1"/><items count="0"/><keyed count="0"/></S>)", true},
      {"an old version", R"(<S u="2" version="1"/>)", true},
      {"no version", R"(<S u="2"/>)", true},
      {"a version too new", R"(<S version="3" u="2"/>)", false},
      {"a version that does not read", R"(<S version="x"/>)", false},
      {"an unknown attribute at the root", R"(<S u="1" w="2"/>)", false},
      {"an unknown element at the root", R"(<S u="1"><w/></S>)", false},
      {"an unknown element between fields", R"(<S><at/><b/><items count="0"/></S>)", false},
      {"an unknown attribute in an object", R"(<S><at x="1" z="2"/></S>)", false},
      {"an unknown element in an object", R"(<S><at x="1"><z/></at></S>)", false},
      {"an unknown attribute in a list", R"(<S><items count="0" more="1"/></S>)", false},
      {"an unknown attribute in an item", R"(<S><items count="1"><0000 n="1" m="2"/></items></S>)", false},
      {"an unknown element in a map item", R"(<S><keyed count="1"><0000 key="a" value="1"><v/></0000></keyed></S>)", false},
      {"an attribute found as an element", R"(<S><u/></S>)", false},
      {"an element found as an attribute", R"(<S at="1"/>)", false},
      {"an item's value as an element", R"(<S><keyed count="1"><0000 key="a"><value/></0000></keyed></S>)", false},
      {"a repeated attribute", R"(<S u="1" u="2"/>)", false},
      {"attributes out of order", R"(<S version="1" u="2"/>)", false},
      {"a repeated element", R"(<S><at x="1"/><at x="2"/></S>)", false},
      {"a repeated item", R"(<S><items count="2"><0000/><0000/></items></S>)", false},
      {"a count too high", R"(<S><items count="2"><0000/></items></S>)", false},
      {"a count too low", R"(<S><items count="1"><0000/><0001/></items></S>)", false},
      {"a huge count", R"(<S><items count="18446744073709551615"><0000/></items></S>)", false},
      {"no count", R"(<S><items><0000/></items></S>)", false},
      {"an item name not the next index", R"(<S><items count="2"><0000/><0002/></items></S>)", false},
      {"an item name of other width", R"(<S><items count="1"><00000/></items></S>)", false},
      {"an enum outside its values", R"(<S tone="3"/>)", false},
      {"a value that does not read", R"(<S u="x"/>)", false},
      {"a repeated key", R"(<S><keyed count="2"><0000 key="a" value="1"/><0001 key="a" value="2"/></keyed></S>)", false},
      {"a key missing", R"(<S><keyed count="1"><0000 value="1"/></keyed></S>)", false},
      {"text after the root", R"(<S/> )", false},
      {"no end tag", R"(<S><at/>)", false},
      {"another end tag", R"(<S><at/></T>)", false},
      {"text in the content", R"(<S>x</S>)", false},
      {"an unescaped slash in a value", R"(<S><items count="1"><0000 s="a/b"/></items><keyed count="0"/></S>)", true},
      {"an unescaped tag in a value", R"(<S><items count="1"><0000 s="<a>"/></items></S>)", true},
      {"an unescaped slash in a value passed over", R"(<S><at x="1"/><items count="1"><0000 s="a/b"/></items></S>)", true},
      {"an unescaped slash in an element passed over", R"(<S><at x="1/2"/><items count="0"/></S>)", false},
      {"an unescaped tag in a skipped value", R"(<S><at x="<"/><items count="0"/></S>)", false},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(t.direct, TakenDirectly<Small3>(t.text)) << t.text;
    // Twice: the second time the types' plans are there.
    ExpectSameLoad<Small3>(t.text, SmallStart);
    ExpectSameLoad<Small3>(t.text, SmallStart);
  }
  // What the tree's read says of a few, for the record.
  EXPECT_EQ("S@version: the text holds version 3, newer than version 2 that this program reads.",
            LoadOnce<Small3>(R"(<S version="3"/>)", SmallStart, true, quorxml::kDefaultDepthLimit).failure);
  const Loaded unknown = LoadOnce<Small3>(R"(<S u="1" w="2"><at><z/></at></S>)", SmallStart, true,
                                          quorxml::kDefaultDepthLimit);
  EXPECT_EQ(kNoException, unknown.failure);
  EXPECT_EQ((std::vector<std::string>{"earlier", "S/at/z", "S@w"}), unknown.unknown);
}

// A map's empty optional or pointer value is saved as its item's key alone,
// and loads back as the empty value (it used to be refused: "Unable to find
// attribute value.").
struct EmptyValues {
  std::map<std::string, std::optional<int>> numbers;
  std::map<int, std::unique_ptr<Point>> points;
  std::map<std::string, std::optional<Point>> places;
  template <class F>
  void Describe(F& f) {
    f("numbers", numbers)("points", points)("places", places);
  }
};

TEST(DescribeDirectLoad, AMapsEmptyValuesLoadBack) {
  EmptyValues values;
  values.numbers = {{"none", std::nullopt}, {"one", 1}};
  values.points[1] = nullptr;
  values.points[2] = std::make_unique<Point>(Point{1, 2});
  values.places = {{"here", Point{3, 4}}, {"nowhere", std::nullopt}};
  const std::string text = quorxml::Save(values, "R");
  EXPECT_EQ(
      "<R><numbers count=\"2\"><0000 key=\"none\"/><0001 key=\"one\" value=\"1\"/></numbers><places count=\"2\"><0000 "
      "key=\"here\"><value x=\"3\" y=\"4\"/></0000><0001 key=\"nowhere\"/></places><points count=\"2\"><0000 "
      "key=\"1\"/><0001 key=\"2\"><value x=\"1\" y=\"2\"/></0001></points></R>",
      text);
  EXPECT_TRUE(TakenDirectly<EmptyValues>(text));
  const Loaded loaded = ExpectSameLoad<EmptyValues>(text, [] { return EmptyValues{}; });
  EXPECT_EQ(kNoException, loaded.failure);
  EXPECT_EQ(text, loaded.object);
}

// A Describe that catches what its fields throw and goes on: the direct
// read does not take a text it stopped at, whatever the body does after.
struct Forgiving {
  Point p, q;
  int a = 0;
  template <class F>
  void Describe(F& f) {
    f("q", q)("a", a);
    try {
      f("p", p);
    } catch (...) {
    }
  }
};

TEST(DescribeDirectLoad, ABodyThatCatchesLoadsAsThroughTheTree) {
  const std::string texts[] = {
      R"(<R a="1"><p x="1" y="2"/><q x="3"/></R>)",
      R"(<R a="1"><p x="bad"/><q x="3"/></R>)",
      R"(<R a="1" p="3"/>)",
      // The field's element, passed over on the way to q, holds a name that
      // Point does not take: the tree's read lists it.
      R"(<R a="1"><p w="9" x="1"/><q x="3"/></R>)",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ExpectSameLoad<Forgiving>(text, [] { return Forgiving{}; });
  }
  EXPECT_TRUE(TakenDirectly<Forgiving>(texts[0]));
  EXPECT_FALSE(TakenDirectly<Forgiving>(texts[3]));
  EXPECT_EQ((std::vector<std::string>{"earlier", "R/p@w"}),
            LoadOnce<Forgiving>(texts[3], [] { return Forgiving{}; }, true, quorxml::kDefaultDepthLimit).unknown);
}

// The fields of Everything written by hand where the writer's order and the
// Describe's differ, at every level.
TEST(DescribeDirectLoad, EveryKindOfFieldInTheTextsOfOtherObjects) {
  Everything other = Filled();
  other.maybePoint.reset();
  other.owned = std::make_unique<Point>(Point{3, 4});
  other.holes = {Point{}, std::nullopt};
  other.pointers.clear();
  other.sparse = {{"only", std::nullopt}};
  for (const Everything* e : {&other}) {
    const std::string text = quorxml::Save(*e, "E");
    EXPECT_TRUE(TakenDirectly<Everything>(text));
    EXPECT_EQ(text.size() > 0, true);
    const Loaded loaded = ExpectSameLoad<Everything>(text, Started);
    EXPECT_EQ(kNoException, loaded.failure);
  }
}

TEST(DescribeDirectLoad, DepthAtAndOverTheLimit) {
  for (const std::size_t links : {1, 9, 10, 11, 30}) {
    const std::unique_ptr<Chain> chain = MakeChain(links);
    const std::string text = quorxml::Save(*chain, "C");
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, links - 1, links, links + 1, 2 * links}) {
      SCOPED_TRACE(std::to_string(links) + " links, limit " + std::to_string(limit));
      ExpectSameLoad<Chain>(text, [] { return Chain{}; }, limit);
    }
  }
}

// Several threads read the same type for the first time at once: each
// thread's object is the one its text holds, whichever made the type's plan.
// A type of its own, which no other test reads, so that its plan is made
// here in whatever order the tests run.
struct RacingLoad {
  int a = 0;
  std::string b;
  std::vector<Point> c;
  template <class F>
  void Describe(F& f) {
    f("c", c)("b", b)("a", a);
  }
};

TEST(DescribeDirectLoad, TheFirstLoadsOfATypeOnManyThreadsAgree) {
  constexpr int kThreads = 4;
  std::vector<std::string> texts(kThreads), back(kThreads);
  for (int k = 0; k < kThreads; ++k) {
    RacingLoad object;
    object.a = k;
    object.b = std::string(static_cast<std::size_t>(k), '<');
    object.c.resize(static_cast<std::size_t>(k) * 3, Point{0.5, -1.0 * k});
    texts[k] = quorxml::Save(object, "R");
  }
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) {
        RacingLoad object;
        quorxml::Load(texts[k], object);
        back[k] = quorxml::Save(object, "R");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(texts[k], back[k]) << k;
}

}  // namespace
