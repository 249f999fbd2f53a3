// Persisting objects through Describe: what is stored for each kind of
// field, round trips of a large object graph, texts of other versions,
// unknown names, every failure with its path, and loading all or nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

enum class Kind { kBox = 1, kSphere = 2 };
enum class Colour { kRed, kGreen };

struct Shape {
  std::string kind;
  double x = 0, y = 0;
  std::optional<std::string> label;
  Kind shape = Kind::kBox;
  Colour colour = Colour::kRed;
  template <class Fields>
  void Describe(Fields& f) {
    f("kind", kind)("x", x)("y", y)("label", label)("shape", shape)("colour", colour);
  }
  bool operator==(const Shape& o) const {
    return kind == o.kind && x == o.x && y == o.y && label == o.label && shape == o.shape && colour == o.colour;
  }
};

// Three levels of nested objects.
struct Margin {
  int left = 0, right = 0;
  template <class Fields>
  void Describe(Fields& f) {
    f("left", left)("right", right);
  }
};
struct Page {
  std::string size = "A4";
  Margin margin;
  template <class Fields>
  void Describe(Fields& f) {
    f("size", size)("margin", margin);
  }
};
struct Layout {
  Page page;
  std::unique_ptr<Page> cover;
  template <class Fields>
  void Describe(Fields& f) {
    f("page", page)("cover", cover);
  }
};

struct Drawing {
  std::string title;
  std::vector<Shape> shapes;
  std::map<std::string, std::string> settings;
  Layout layout;
  std::deque<int> marks;
  std::list<std::string> tags;
  std::array<double, 3> origin{};
  std::unordered_map<int, std::vector<int>> groups;
  int migrated = 0;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(2);
    f("title", title)("shapes", shapes)("settings", settings)("layout", layout)("marks", marks)("tags", tags);
    f("origin", origin)("groups", groups);
    if (f.Loading() && f.StoredVersion() < 2) migrated = 1;
  }
};

}  // namespace

// Colours by name, through the client's own text form.
template <>
struct quorxml::TextForm<Colour> {
  static constexpr const char* kName = "Colour";
  static std::string Format(Colour c) { return c == Colour::kRed ? "red" : "green"; }
  static bool Parse(std::string_view text, Colour& c) {
    if (text == "red") {
      c = Colour::kRed;
    } else if (text == "green") {
      c = Colour::kGreen;
    } else {
      return false;
    }
    return true;
  }
};

namespace {

void ExpectSame(const Drawing& a, const Drawing& b) {
  EXPECT_EQ(a.title, b.title);
  ASSERT_EQ(a.shapes.size(), b.shapes.size());
  for (std::size_t i = 0; i < a.shapes.size(); ++i) {
    ASSERT_TRUE(a.shapes[i] == b.shapes[i]) << i;
  }
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_EQ(a.layout.page.size, b.layout.page.size);
  EXPECT_EQ(a.layout.page.margin.left, b.layout.page.margin.left);
  EXPECT_EQ(a.layout.page.margin.right, b.layout.page.margin.right);
  ASSERT_EQ(a.layout.cover != nullptr, b.layout.cover != nullptr);
  if (a.layout.cover) {
    EXPECT_EQ(a.layout.cover->margin.right, b.layout.cover->margin.right);
  }
  EXPECT_EQ(a.marks, b.marks);
  EXPECT_EQ(a.tags, b.tags);
  EXPECT_EQ(a.origin, b.origin);
  EXPECT_EQ(a.groups, b.groups);
}

Drawing BigDrawing() {
  Drawing d;
  d.title = "Plan \"B\" <draft>";
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
  for (int i = 0; i < 10000; ++i) {
    Shape s;
    s.kind = i % 3 ? "box" : "circle";
    s.x = coordinate(random);
    s.y = coordinate(random) / 3;
    if (i % 7 == 0) s.label = "label " + std::to_string(i);
    s.shape = i % 2 ? Kind::kSphere : Kind::kBox;
    s.colour = i % 5 ? Colour::kGreen : Colour::kRed;
    d.shapes.push_back(s);
  }
  d.settings = {{"grid size", "10"}, {"a/b", "slash"}, {"quote\"d", "<x>"}, {"", "empty key"}, {"\\", "back"}};
  d.layout.page.margin = {12, -3};
  d.layout.cover = std::make_unique<Page>();
  d.layout.cover->margin.right = 7;
  d.marks = {3, 1, 2};
  d.tags = {"z", "a"};
  d.origin = {0.1, -0.0, 1e300};
  d.groups = {{5, {1, 2}}, {-1, {}}, {40, {7}}};
  return d;
}

TEST(Describe, ABigDrawingRoundTripsFieldByField) {
  const Drawing drawing = BigDrawing();
  const std::string text = quorxml::Save(drawing, "Drawing");
  Drawing back;
  std::vector<std::string> unknown;
  quorxml::Load(text, back, &unknown);
  ExpectSame(drawing, back);
  EXPECT_TRUE(unknown.empty());
  EXPECT_EQ(0, back.migrated);
  // The same object gives the same text, unordered map included.
  EXPECT_EQ(text, quorxml::Save(back, "Drawing"));
}

TEST(Describe, WhatIsStored) {
  Drawing d;
  d.title = "t";
  d.shapes.resize(2);
  d.shapes[1].label = "L";
  d.shapes[1].colour = Colour::kGreen;
  d.settings = {{"a b", "1"}};
  d.marks = {7};
  d.groups = {{2, {9}}};
  EXPECT_EQ(
      "<Drawing title=\"t\" version=\"2\">"
      "<groups count=\"1\"><0000 key=\"2\"><value count=\"1\"><0000 value=\"9\"/></value></0000></groups>"
      "<layout><page size=\"A4\"><margin left=\"0\" right=\"0\"/></page></layout>"
      "<marks count=\"1\"><0000 value=\"7\"/></marks>"
      "<origin count=\"3\"><0000 value=\"0\"/><0001 value=\"0\"/><0002 value=\"0\"/></origin>"
      "<settings count=\"1\"><0000 key=\"a b\" value=\"1\"/></settings>"
      "<shapes count=\"2\"><0000 colour=\"red\" kind=\"\" shape=\"1\" x=\"0\" y=\"0\"/>"
      "<0001 colour=\"green\" kind=\"\" label=\"L\" shape=\"1\" x=\"0\" y=\"0\"/></shapes>"
      "<tags count=\"0\"/></Drawing>",
      quorxml::Save(d, "Drawing"));
}

struct List {
  std::vector<int> items;
  template <class Fields>
  void Describe(Fields& f) {
    f("items", items);
  }
};

TEST(Describe, AHundredThousandItemsKeepTheirOrderWithWiderNames) {
  List list, back;
  for (int i = 0; i < 100000; ++i) list.items.push_back(100000 - i);
  const std::string text = quorxml::Save(list, "List");
  EXPECT_NE(std::string::npos, text.find("<00000 value=\"100000\"/><00001 value=\"99999\"/>"));
  EXPECT_NE(std::string::npos, text.find("<99999 value=\"1\"/>"));
  quorxml::Load(text, back);
  EXPECT_EQ(list.items, back.items);
}

// A text written before fields were added keeps their defaults; one written
// by a later version with fields this one lacks lists them.
TEST(Describe, OlderAndNewerTexts) {
  Drawing back;
  back.title = "kept";
  back.layout.page.margin.left = 5;
  std::vector<std::string> unknown;
  quorxml::Load("<Drawing version=\"1\" colour=\"x\"><layout><page size=\"A3\" bleed=\"3\"><old/></page></layout></Drawing>",
                back, &unknown);
  EXPECT_EQ("kept", back.title);
  EXPECT_EQ("A3", back.layout.page.size);
  EXPECT_EQ(5, back.layout.page.margin.left);
  EXPECT_EQ(1, back.migrated);  // the migration ran for version 1
  const std::vector<std::string> expected = {"Drawing/layout/page@bleed", "Drawing/layout/page/old", "Drawing@colour"};
  EXPECT_EQ(expected, unknown);

  Drawing unversioned;
  quorxml::Load("<Drawing title=\"x\"/>", unversioned);
  EXPECT_EQ(1, unversioned.migrated);
}

struct Strict {
  int x = 0;
  std::string name;
  template <class Fields>
  void Describe(Fields& f) {
    f.Required("x", x)("name", name);
  }
};

struct Versioned {
  int version = 0;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(1);
    f("version", version);
  }
};

struct BadName {
  Margin m;
  template <class Fields>
  void Describe(Fields& f) {
    f("a b", m);
  }
};

TEST(Describe, EveryFailureNamesItsPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"<Drawing version=\"2\"><shapes count=\"4\"><0000/><0001/><0002/><0003 x=\"1,5\"/></shapes></Drawing>",
       "Drawing/shapes/0003@x: Attribute x value \"1,5\" does not read as double."},
      {"<Drawing><shapes count=\"3\"><0000/><0001/></shapes></Drawing>",
       "Drawing/shapes: the count 3 does not match the 2 items."},
      {"<Drawing><shapes count=\"2\"><0000/><0002/></shapes></Drawing>",
       "Drawing/shapes: the count 2 does not match the items: there is no item 0001."},
      {"<Drawing><shapes><0000/></shapes></Drawing>", "Drawing/shapes@count: Unable to find attribute count."},
      {"<Drawing version=\"3\"/>",
       "Drawing@version: the text holds version 3, newer than version 2 that this program reads."},
      {"<Drawing version=\"two\"/>", "Drawing@version: Attribute version value \"two\" does not read as unsigned int."},
      {"<Drawing><shapes count=\"1\"><0000 colour=\"blue\"/></shapes></Drawing>",
       "Drawing/shapes/0000@colour: Attribute colour value \"blue\" does not read as Colour."},
      {"<Drawing><shapes count=\"1\"><0000 shape=\"x\"/></shapes></Drawing>",
       "Drawing/shapes/0000@shape: Attribute shape value \"x\" does not read as int."},
      {"<Drawing><origin count=\"2\"><0000 value=\"1\"/><0001 value=\"2\"/></origin></Drawing>",
       "Drawing/origin: the count 2 does not match the 3 items of a fixed-size list."},
      {"<Drawing><groups count=\"1\"><0000 key=\"a\"/></groups></Drawing>",
       "Drawing/groups/0000@key: Attribute key value \"a\" does not read as int."},
      {"<Drawing><groups count=\"1\"><0000 key=\"1\"/></groups></Drawing>",
       "Drawing/groups/0000/value: Unable to find element value."},
      {"<Drawing><settings count=\"2\"><0000 key=\"a\" value=\"1\"/><0001 key=\"a\" value=\"2\"/></settings></Drawing>",
       "Drawing/settings/0001@key: the key a is there twice."},
      {"<Drawing><marks count=\"1\"><0000/></marks></Drawing>", "Drawing/marks/0000@value: Unable to find attribute value."},
      {"<Drawing", "Failed to find end of element name"},
  };
  for (const auto& [text, message] : cases) {
    Drawing d;
    EXPECT_EQ(message, Outcome([&, &text = text] { quorxml::Load(text, d); })) << text;
  }
  Strict s;
  EXPECT_EQ("Strict@x: Unable to find attribute x.", Outcome([&] { quorxml::Load("<Strict name=\"n\"/>", s); }));
  Versioned v;
  const std::string refusal =
      "a field cannot be named version in an object that calls Version: the version is stored under that name.";
  EXPECT_EQ("V@version: " + refusal, Outcome([&] { quorxml::Save(v, "V"); }));
  EXPECT_EQ("V@version: " + refusal, Outcome([&] { quorxml::Load("<V version=\"1\"/>", v); }));
  BadName bad;
  EXPECT_EQ(
      "B/a b: Element name a b holds a space, where the reader would end the name: the text would not read back.",
      Outcome([&] { quorxml::Save(bad, "B"); }));
}

// A failed load leaves the object as it was, whichever field failed.
TEST(Describe, LoadingIsAllOrNothing) {
  Drawing d = BigDrawing();
  const std::string before = quorxml::Save(d, "Drawing");
  const std::string text =
      "<Drawing title=\"new\" version=\"2\"><layout><cover size=\"A0\"/><page size=\"A5\"><margin left=\"99\"/></page>"
      "</layout><marks count=\"1\"><0000 value=\"1\"/></marks><settings count=\"0\"/>"
      "<tags count=\"1\"><0000 value=\"t\"/></tags><zz/>"
      "<shapes count=\"1\"><0000 x=\"bad\"/></shapes></Drawing>";
  EXPECT_EQ("Drawing/shapes/0000@x: Attribute x value \"bad\" does not read as double.",
            Outcome([&] { quorxml::Load(text, d); }));
  EXPECT_EQ(before, quorxml::Save(d, "Drawing"));

  // A cover that was not there is not left behind either.
  Drawing empty;
  const std::string emptyBefore = quorxml::Save(empty, "Drawing");
  EXPECT_NE(kNoException, Outcome([&] { quorxml::Load(text, empty); }));
  EXPECT_EQ(nullptr, empty.layout.cover);
  EXPECT_EQ(emptyBefore, quorxml::Save(empty, "Drawing"));
}

// A class derived from CQuorPersistImpl gets Save and Load from Describe.
class Settings : public CQuorPersistImpl {
 public:
  Settings() : CQuorPersistImpl("Settings") {}
  int gridSize = 10;
  std::optional<double> zoom;
  template <class Fields>
  void Describe(Fields& f) {
    f("gridSize", gridSize)("zoom", zoom);
  }
  QUORXML_PERSIST_BY_DESCRIBE
};

TEST(Describe, PersistImplThroughDescribe) {
  Settings s;
  s.gridSize = 20;
  s.zoom = 1.0 / 3;
  std::string text;
  s.PersistImpl(&text);
  EXPECT_EQ("<Settings gridSize=\"20\" zoom=\"0.3333333333333333\"/>", text);
  Settings back;
  back.Restore(text);
  EXPECT_EQ(20, back.gridSize);
  EXPECT_EQ(1.0 / 3, back.zoom);
  EXPECT_EQ("Settings@gridSize: Attribute gridSize value \"x\" does not read as int.",
            Outcome([&] { back.Restore("<Settings gridSize=\"x\"/>"); }));
  EXPECT_EQ(20, back.gridSize);
}

// A type that holds itself: Save and Load go down 1,000 levels of it and
// refuse the next, whatever the text holds, instead of running out of the
// stack (a text of 100,000 levels used to end the process); the object a
// refused Load was given stays as it was.
struct Chain {
  int v = 0;
  std::unique_ptr<Chain> next;
  template <class Fields>
  void Describe(Fields& f) {
    f("v", v)("next", next);
  }
};

// As the writer gives it: the innermost level closes itself.
std::string ChainText(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i + 1 < levels; ++i) text += i == 0 ? "<Chain v=\"1\">" : "<next v=\"1\">";
  text += levels == 1 ? "<Chain v=\"1\"/>" : "<next v=\"1\"/>";
  for (std::size_t i = levels - 1; i-- > 0;) text += i == 0 ? "</Chain>" : "</next>";
  return text;
}

std::size_t Levels(const Chain& chain) {
  std::size_t levels = 1;
  for (const Chain* at = chain.next.get(); at != nullptr; at = at->next.get()) ++levels;
  return levels;
}

// Frees a chain without a call per level.
void Unchain(Chain& chain) {
  std::unique_ptr<Chain> at = std::move(chain.next);
  while (at) at = std::move(at->next);
}

std::string Nesting(std::size_t levels) {
  std::string path = "Chain";
  for (std::size_t i = 1; i < levels; ++i) path += "/next";
  return path + ": objects nest deeper than 1000 levels, more than Save and Load go down.";
}

TEST(Describe, NestingIsBoundedAt1000Levels) {
  for (std::size_t levels : {std::size_t{1000}, std::size_t{1001}, std::size_t{100000}}) {
    SCOPED_TRACE(levels);
    Chain loaded;
    loaded.v = 7;
    const std::string outcome = Outcome([&] { quorxml::Load(ChainText(levels), loaded); });
    if (levels <= 1000) {
      EXPECT_EQ(outcome, kNoException);
      EXPECT_EQ(Levels(loaded), levels);
      EXPECT_EQ(quorxml::Save(loaded, "Chain"), ChainText(levels));
    } else {
      EXPECT_EQ(outcome, Nesting(1001));
      EXPECT_EQ(loaded.v, 7);
      EXPECT_EQ(loaded.next, nullptr);
    }
    Unchain(loaded);
  }
  Chain deep;
  Chain* at = &deep;
  for (int i = 1; i < 1001; ++i) at = (at->next = std::make_unique<Chain>()).get();
  EXPECT_EQ(Outcome([&] { quorxml::Save(deep, "Chain"); }), Nesting(1001));
  Unchain(deep);
}

}  // namespace
