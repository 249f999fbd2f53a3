// quorxml::Save writes the text straight from an object's fields; SaveTo on
// a new root and Persist write it through a tree. Both give the same bytes
// for every kind of field, and the same failure with the same path.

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

}  // namespace
