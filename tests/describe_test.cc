// Persisting objects through Describe: what is stored for each kind of
// field, round trips of a large object graph, texts of other versions,
// unknown names, every failure with its path, and loading all or nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef _WIN32
// Lean: the common dialogs' FindText macro would rename quorxml's own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "quorxml/quorxml.h"
#include "sanitizers.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// Kind starts at 1 and Mode has a gap between 2 and 5, so 0, 3 and 4 are integers that one or both
// of them leave undeclared. Colour gets a text form further down, Kind and Mode get lists of
// declared values, and Level and Free get neither.
enum class Kind { kBox = 1, kSphere = 2 };
enum class Colour { kRed, kGreen };
enum class Mode { kA = 1, kB = 2, kC = 5 };
// With char as the underlying type, a field is still stored as a number and not as a letter: kHigh
// is written as 122.
enum class Level : char { kLow = 'a', kHigh = 'z' };
enum class Free { kOne };

// One Describe serves both directions: Fields is the writer in a Save and the reader in a Load.
// The order of the names here is not the order in the text, where attributes come out sorted by
// name: colour, kind, label, shape, x, y. An empty label writes no attribute.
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
  // Doubles are compared exactly, so a round trip passes when the stored digits bring back the
  // same value. A NaN coordinate would make a shape differ from itself; the shapes built below
  // hold finite numbers.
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
// A null cover writes no element, which keeps "no cover" apart from a cover with default values.
// page is a plain member and is written every time.
struct Layout {
  Page page;
  std::unique_ptr<Page> cover;
  template <class Fields>
  void Describe(Fields& f) {
    f("page", page)("cover", cover);
  }
};

// Holds a field for each storage form the tests look at: plain values, nested objects, an owned
// pointer, sequences, a fixed-size array, and maps with plain and with container values. migrated
// is not passed to f, so it is not stored and shows what happened during a load.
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
    // Saving writes this number as the version attribute, and loading refuses a text whose number
    // is higher. The call also claims the name version, so a field of this object may not use it.
    f.Version(2);
    f("title", title)("shapes", shapes)("settings", settings)("layout", layout)("marks", marks)("tags", tags);
    f("origin", origin)("groups", groups);
    // Loading() keeps a Save from touching the object. A text with no version attribute counts as
    // older than 2, so it is migrated just like one that says version 1.
    if (f.Loading() && f.StoredVersion() < 2) migrated = 1;
  }
};

}  // namespace

// Colours by name, through the client's own text form.
template <>
struct quorxml::TextForm<Colour> {
  // This name ends up in the message for a text that Parse turns down: "does not read as Colour".
  static constexpr const char* kName = "Colour";
  static std::string Format(Colour c) { return c == Colour::kRed ? "red" : "green"; }
  // Returning false leaves c as it was, and the load reports the failure with the path of the
  // field, as for colour="blue" in the table of failures below.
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

// The values of two enums without a text form, declared before any use.
template <>
struct quorxml::EnumValues<Kind> : quorxml::EnumRange<Kind, Kind::kBox, Kind::kSphere> {};
// A list, not a range, because 3 and 4 lie between the declared values and have to be refused. The
// form also shows in the messages: "(1, 2, 5)" here against "(1 to 2)" for Kind. An explicit
// specialization has to come before the first use that would instantiate the template, hence its
// place above the tests.
template <>
struct quorxml::EnumValues<Mode> : quorxml::EnumList<Mode, Mode::kA, Mode::kB, Mode::kC> {};

namespace {

// Returns void because the ASSERT macros leave a function with a plain return. That return ends
// this helper and not the test that called it. The size check has to stop the helper before the
// loop, which indexes b by the length of a. Of the cover, presence and right margin are compared;
// the caller's comparison of the two saved texts takes in the rest.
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

// The fixed seed makes repeated calls within one build give equal drawings. The distribution's
// exact numbers may differ between standard libraries, so the tests compare one drawing or text
// with another and hold no expected coordinates.
Drawing BigDrawing() {
  Drawing d;
  d.title = "Plan \"B\" <draft>";
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
  // 10000 is the largest count whose last index, 9999, still fits a four-digit item name.
  for (int i = 0; i < 10000; ++i) {
    Shape s;
    s.kind = i % 3 ? "box" : "circle";
    s.x = coordinate(random);
    // Dividing by 3 tends to give doubles with no short decimal form, which need nearly all their
    // digits to read back exactly.
    s.y = coordinate(random) / 3;
    // Sets a label on shapes 0, 7, 14 and so on up to 9996, so present and absent optionals are
    // mixed in one list.
    if (i % 7 == 0) s.label = "label " + std::to_string(i);
    s.shape = i % 2 ? Kind::kSphere : Kind::kBox;
    s.colour = i % 5 ? Colour::kGreen : Colour::kRed;
    d.shapes.push_back(s);
  }
  // Map keys are stored as attribute values, not as element names, so they may hold spaces,
  // slashes, quotes or nothing at all. A field name with a space is refused, as BadName shows.
  d.settings = {{"grid size", "10"}, {"a/b", "slash"}, {"quote\"d", "<x>"}, {"", "empty key"}, {"\\", "back"}};
  d.layout.page.margin = {12, -3};
  d.layout.cover = std::make_unique<Page>();
  d.layout.cover->margin.right = 7;
  d.marks = {3, 1, 2};
  d.tags = {"z", "a"};
  // -0.0 compares equal to 0.0, so the array comparison in ExpectSame cannot see a lost sign.
  d.origin = {0.1, -0.0, 1e300};
  // The iteration order of an unordered_map is unspecified and may differ between this map and its
  // reloaded copy. Comparing the two saved texts therefore checks that Save puts the keys in an
  // order of its own.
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
  // An empty list means that each name Save wrote was taken again by Load.
  EXPECT_TRUE(unknown.empty());
  // The text says version 2, so the migration branch in Describe was not entered.
  EXPECT_EQ(0, back.migrated);
  // The same object gives the same text, unordered map included.
  EXPECT_EQ(text, quorxml::Save(back, "Drawing"));
}

// Pins the stored form. Plain values become attributes, while objects and containers become child
// elements, both sorted by name. A map item holds its key as an attribute and its value as an
// attribute or, for a container, as an element. An empty container still writes count="0", as tags
// does, while an empty optional or null pointer writes nothing, so shape 0000 has no label and
// layout no cover.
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

// The last index is 99999, so item names take five digits. With equal widths the order of the
// names as text is also their order as numbers; with mixed widths "10000" would sort before
// "9999". The values count down, from 100000 at index 0 to 1 at index 99999, so sorting by value
// would show up as well.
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
  // title and left are set beforehand because the text mentions neither: a load leaves an absent
  // field at the value the object already had, which need not be the default of the type.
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
  // A path uses @ before an attribute and / before an element. The page's names come before the
  // drawing's own, because an object's leftovers are listed once its fields have been read. colour
  // is a field of Shape but not of Drawing, so here it counts as unknown.
  const std::vector<std::string> expected = {"Drawing/layout/page@bleed", "Drawing/layout/page/old", "Drawing@colour"};
  EXPECT_EQ(expected, unknown);

  Drawing unversioned;
  quorxml::Load("<Drawing title=\"x\"/>", unversioned);
  EXPECT_EQ(1, unversioned.migrated);
}

// x is marked as required, so a text without it fails. name follows the ordinary rule and keeps
// its value when absent.
struct Strict {
  int x = 0;
  std::string name;
  template <class Fields>
  void Describe(Fields& f) {
    f.Required("x", x)("name", name);
  }
};

// The field and the Version call both lay claim to the attribute version. Save and Load are each
// expected to refuse the type, whatever the text holds.
struct Versioned {
  int version = 0;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(1);
    f("version", version);
  }
};

// Margin is an object, so "a b" would become an element name, and a reader would end that name at
// the space. The refusal comes at Save, before a text exists that could not be read back.
struct BadName {
  Margin m;
  template <class Fields>
  void Describe(Fields& f) {
    f("a b", m);
  }
};

TEST(Describe, EveryFailureNamesItsPath) {
  // Each text is paired with its complete message, so a change of wording in the library shows up
  // here. The path leads to the item at fault: in the first case three good shapes are passed and
  // the fourth, 0003, is named. The last text breaks off before there is an object to name, so its
  // message carries no path.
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
    // The init-capture &text = text is needed because C++17 does not let a lambda capture a
    // structured binding by name.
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
  // In this text the bad shape comes last, after new values for title, cover, margin, marks,
  // settings and tags. Describe asks for shapes second, right after title. Whichever order a load
  // follows, at least one good value has been read before the failure and must not stay in the
  // object.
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
  // The string given to the base class is the name of the root element, and so the first step in
  // the paths of error messages.
  Settings() : CQuorPersistImpl("Settings") {}
  int gridSize = 10;
  std::optional<double> zoom;
  template <class Fields>
  void Describe(Fields& f) {
    f("gridSize", gridSize)("zoom", zoom);
  }
  // Supplies the persistence functions of the base class by way of Describe, so PersistImpl and
  // Restore in the test below work without a hand-written body. A new field has to be added to
  // Describe and nowhere else.
  QUORXML_PERSIST_BY_DESCRIBE
};

TEST(Describe, PersistImplThroughDescribe) {
  Settings s;
  s.gridSize = 20;
  s.zoom = 1.0 / 3;
  std::string text;
  s.PersistImpl(&text);
  // The sixteen digits for 1.0 / 3 are enough to read back the identical double, which the exact
  // comparison after Restore relies on.
  EXPECT_EQ("<Settings gridSize=\"20\" zoom=\"0.3333333333333333\"/>", text);
  Settings back;
  back.Restore(text);
  EXPECT_EQ(20, back.gridSize);
  EXPECT_EQ(1.0 / 3, back.zoom);
  EXPECT_EQ("Settings@gridSize: Attribute gridSize value \"x\" does not read as int.",
            Outcome([&] { back.Restore("<Settings gridSize=\"x\"/>"); }));
  EXPECT_EQ(20, back.gridSize);
}

// A drawing of every kind of field, small enough to cut at every byte.
Drawing SmallDrawing() {
  // Fills the containers and the cover with a few items apiece. The cut test loads one prefix for
  // each byte of the saved text, so its cost grows steeply with the size of this drawing.
  Drawing d;
  d.title = "small";
  d.shapes.resize(3);
  d.shapes[1].label = "L";
  d.shapes[2].x = -1.5;
  d.settings = {{"grid", "10"}, {"a b", "<x>"}};
  d.layout.page.margin = {1, 2};
  d.layout.cover = std::make_unique<Page>();
  d.layout.cover->size = "A0";
  d.marks = {3, 1};
  d.tags = {"t"};
  d.origin = {1, 2, 3};
  d.groups = {{1, {2, 3}}, {4, {}}};
  return d;
}

// Load reads strictly: every cut of a saved text fails, and so do text
// after the root and a repeated name, each leaving the object as it was.
TEST(DescribeStrict, EveryCutTextAfterTheRootAndRepeatedNamesFail) {
  const std::string text = quorxml::Save(SmallDrawing(), "Drawing");
  Drawing d = BigDrawing();
  // The target is saved again after each cut. With its 10000 shapes left in, that would dominate
  // the run time; two shapes and the other filled fields are enough to show a change.
  d.shapes.resize(2);
  const std::string before = quorxml::Save(d, "Drawing");
  // Runs from the empty text up to the text short of its last byte. The whole text is left out
  // here and loaded successfully at the end of the test.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    ASSERT_NE(kNoException, Outcome([&] { quorxml::Load(text.substr(0, cut), d); })) << cut;
    ASSERT_EQ(before, quorxml::Save(d, "Drawing")) << cut;
  }
  // The first cut falls between two children, where no tag is broken and just the missing end tag
  // gives it away. Positions count from 0: in the third text the second title starts at 19, after
  // 8 characters of "<Drawing", a space, 9 of title="1" and a space. For a repeated element the
  // position is that of its opening bracket: 9 characters of "<Drawing>" and 9 of "<layout/>" give
  // 18.
  const std::pair<std::string, std::string> cases[] = {
      {text.substr(0, text.find("<shapes")), "XML String ends at position " + quorxml::Format(text.find("<shapes")) +
                                                 " before the end tag of element Drawing."},
      {text + "<garbage", "XML String continues after the root element at position " + quorxml::Format(text.size()) + "."},
      {"<Drawing title=\"1\" title=\"5\"/>", "XML String repeats attribute name title at position 19."},
      {"<Drawing><layout/><layout/></Drawing>", "XML String repeats element name layout at position 18."},
  };
  for (const auto& [bad, message] : cases) {
    EXPECT_EQ(message, Outcome([&, &bad = bad] { quorxml::Load(bad, d); })) << bad;
    EXPECT_EQ(before, quorxml::Save(d, "Drawing"));
  }
  // The lenient call, for texts from other writers, forgives them.
  Drawing lenient;
  // Of the repeated attribute the last value wins, and the text after the root is ignored.
  quorxml::LoadLenient("<Drawing title=\"1\" title=\"5\"/>trailing", lenient);
  EXPECT_EQ("5", lenient.title);
  Drawing back;
  quorxml::Load(text, back);
  EXPECT_EQ(text, quorxml::Save(back, "Drawing"));
}

struct Pair {
  int n = 0;
  std::vector<int> v;
  template <class Fields>
  void Describe(Fields& f) {
    f("n", n)("v", v);
  }
};

// The type inside an optional decides its stored form: maybe holds an object and is an element, o
// holds an int and is an attribute. The order of the names in Describe is also the order in which
// unknown names are reported below.
struct Holder {
  std::optional<Pair> maybe;
  std::unique_ptr<Pair> owned;
  std::vector<Pair> items;
  std::map<std::string, int> counts;
  std::optional<int> o;
  template <class Fields>
  void Describe(Fields& f) {
    f("maybe", maybe)("owned", owned)("items", items)("counts", counts)("o", o);
  }
};

// A name Describe knows, in the other kind, fails with its path.
TEST(DescribeStrict, AFieldInTheOtherKindFailsWithItsPath) {
  // The message states the kind that the field's type calls for, and the path follows it: @ where
  // an attribute was expected, / where an element was. The cases cover fields of the root, of
  // objects made during the load, and of list and map items.
  const std::pair<std::string, std::string> cases[] = {
      {"<S v=\"1 2 3\"><n value=\"5\"/></S>", "S@n: expected an attribute, found an element"},
      {"<S v=\"1 2 3\"/>", "S/v: expected an element, found an attribute"},
      {"<H maybe=\"1\"/>", "H/maybe: expected an element, found an attribute"},
      {"<H><o/></H>", "H@o: expected an attribute, found an element"},
      {"<H><owned><n/></owned></H>", "H/owned@n: expected an attribute, found an element"},
      {"<H><items count=\"1\"><0000 v=\"x\"/></items></H>", "H/items/0000/v: expected an element, found an attribute"},
      {"<H><counts count=\"1\"><0000 key=\"a\"><value/></0000></counts></H>",
       "H/counts/0000@value: expected an attribute, found an element"},
      {"<H><maybe><v count=\"1\"><0000><value/></0000></v></maybe></H>",
       "H/maybe/v/0000@value: expected an attribute, found an element"},
  };
  for (const auto& [text, message] : cases) {
    Holder h;
    h.o = 7;
    // rfind with position 0 looks at the start of the text alone, so this asks whether the text
    // begins with <S. Those texts are for Pair, the others for Holder.
    if (text.rfind("<S", 0) == 0) {
      Pair p;
      EXPECT_EQ(message, Outcome([&, &text = text] { quorxml::Load(text, p); })) << text;
      EXPECT_EQ(0, p.n);
    } else {
      EXPECT_EQ(message, Outcome([&, &text = text] { quorxml::Load(text, h); })) << text;
      // Some cases fail inside maybe or owned, after the load has begun to read an object for
      // them. Neither may be left behind, and o keeps the 7 it had before.
      EXPECT_FALSE(h.maybe || h.owned);
      EXPECT_EQ(7, h.o);
    }
  }
}

// Every name the object did not take is listed, at every level: in objects
// read in place and newly made, on container elements and on their items.
TEST(DescribeStrict, UnknownListsEveryUntakenNameAtEveryLevel) {
  // Each level carries one unknown attribute, and most carry an unknown child too. The text starts
  // with counts, but Describe asks for maybe first, so the reports start there. Within items/0000
  // the names under v come before the item's own z, because v is one of its fields.
  const std::string text =
      "<H a=\"1\">"
      "<counts count=\"1\" c=\"1\"><0000 key=\"k\" value=\"2\" x=\"1\"><y/></0000></counts>"
      "<items count=\"1\"><0000 n=\"1\" z=\"1\"><v count=\"1\" w=\"1\"><0000 value=\"1\" q=\"1\"><r/></0000></v>"
      "</0000></items>"
      "<maybe m=\"1\"><mm/></maybe>"
      "<owned p=\"1\"><pp/></owned>"
      "<zz/></H>";
  Holder h;
  std::vector<std::string> unknown;
  quorxml::Load(text, h, &unknown);
  // In the order of reading: each object's own names once its fields are
  // read, a container's before its items.
  const std::vector<std::string> expected = {
      "H/maybe@m",
      "H/maybe/mm",
      "H/owned@p",
      "H/owned/pp",
      "H/items/0000/v@w",
      "H/items/0000/v/0000@q",
      "H/items/0000/v/0000/r",
      "H/items/0000@z",
      "H/counts@c",
      "H/counts/0000@x",
      "H/counts/0000/y",
      "H@a",
      "H/zz",
  };
  EXPECT_EQ(expected, unknown);
  ASSERT_TRUE(h.owned);
  ASSERT_EQ(1u, h.items.size());
  EXPECT_EQ(std::vector<int>{1}, h.items[0].v);
  EXPECT_EQ(2, h.counts["k"]);
}

// o comes before b, so o has been read successfully by the time b fails. It must still be empty
// afterwards.
struct OptionalFirst {
  std::optional<int> o;
  int b = 0;
  template <class Fields>
  void Describe(Fields& f) {
    f("o", o)("b", b);
  }
};

// What faults in the loading would leave behind.
TEST(DescribeStrict, FailuresLeaveNothingAndCountsAreExact) {
  OptionalFirst x;
  EXPECT_EQ("X@b: Attribute b value \"bad\" does not read as int.",
            Outcome([&] { quorxml::Load("<X b=\"bad\" o=\"5\"/>", x); }));
  EXPECT_FALSE(x.o);

  List list;
  list.items = {9};
  // One count is too small and one too large. The count has to match exactly: it neither cuts off
  // extra items nor stands for missing ones. The list keeps its earlier 9 in both cases.
  const std::pair<std::string, std::string> counts[] = {
      {"<L><items count=\"1\"><0000 value=\"1\"/><0001 value=\"2\"/></items></L>",
       "L/items: the count 1 does not match the 2 items."},
      {"<L><items count=\"3\"><0000 value=\"1\"/><0001 value=\"2\"/></items></L>",
       "L/items: the count 3 does not match the 2 items."},
  };
  for (const auto& [text, message] : counts) {
    EXPECT_EQ(message, Outcome([&, &text = text] { quorxml::Load(text, list); }));
    EXPECT_EQ(std::vector<int>{9}, list.items);
  }
}

// Item names are as wide as the largest index needs, at every boundary.
TEST(DescribeStrict, ItemNamesWidenAtEachBoundary) {
  // The width follows the last index, count - 1, and is at least four digits. 10000 items end at
  // 9999 and stay at four; one more item needs 10000 and widens the names of the whole list, so
  // the first becomes 00000.
  const std::pair<std::size_t, std::string> cases[] = {
      {1, "0000"}, {10000, "9999"}, {10001, "10000"}, {11000, "10999"}, {100000, "99999"}, {100001, "100000"},
  };
  for (const auto& [count, last] : cases) {
    List list, back;
    list.items.assign(count, 1);
    const std::string text = quorxml::Save(list, "L");
    const std::string first(last.size(), '0');
    // find returning 0 means that the saved text begins with this string.
    EXPECT_EQ(0u, text.find("<L><items count=\"" + quorxml::Format(count) + "\"><" + first + " value=\"1\"/>")) << count;
    EXPECT_NE(std::string::npos, text.find("<" + last + " value=\"1\"/></items></L>")) << count;
    quorxml::Load(text, back);
    EXPECT_EQ(count, back.items.size());
  }
}

// A recursive type: lists of itself and a chain through unique_ptr.
struct Node {
  // A vector of Node inside Node is allowed although the type is still incomplete at that point.
  // An empty kids list is written and counts as a level of nesting, whereas a null next writes
  // nothing.
  int v = 0;
  std::vector<Node> kids;
  std::unique_ptr<Node> next;
  template <class Fields>
  void Describe(Fields& f) {
    f("v", v)("kids", kids)("next", next);
  }
};

// Ends a chain one link at a time: its own destructor would recurse.
void Unchain(std::unique_ptr<Node>& head) {
  while (head) head = std::move(head->next);
}

// Runs `action` on a thread with a stack of `bytes`.
template <class Action>
struct StackJob {
  // Borrowed from the caller of OnSmallStack, which waits for the thread before it returns. The
  // action has to deal with its own exceptions, since one that leaves Run has no caller on the new
  // thread to catch it.
  Action* action;
#ifdef _WIN32
  static DWORD WINAPI Run(LPVOID job) {
    (*static_cast<StackJob*>(job)->action)();
    return 0;
  }
#else
  static void* Run(void* job) {
    (*static_cast<StackJob*>(job)->action)();
    return nullptr;
  }
#endif
};

// Blocks until the thread has ended, so the action may capture the caller's locals by reference
// and the caller can read the results straight afterwards. A failed ASSERT leaves this function
// alone: the calling test goes on with its result strings still empty.
template <class Action>
void OnSmallStack(std::size_t bytes, Action&& action) {
  using Job = StackJob<std::remove_reference_t<Action>>;
  Job job{&action};
#ifdef _WIN32
  // The flag makes bytes the size reserved for the stack. Without it the number would be the
  // amount committed at the start, and the reservation could stay at the larger default of the
  // program.
  HANDLE thread = CreateThread(nullptr, bytes, &Job::Run, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, bytes));
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attributes, &Job::Run, &job));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
#endif
}

// Builds the text in loops, so its own depth costs no stack. Nested(2, "<a>", "</a>") gives
// "<N><a><a></a></a></N>". The extra 8 in the reservation covers the 7 characters of the root's
// two tags.
std::string Nested(std::size_t levels, const std::string& open, const std::string& close) {
  std::string text = "<N>";
  text.reserve(levels * (open.size() + close.size()) + 8);
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text + "</N>";
}

// DeepPath(2, "/next") gives "N/next/next", in the form the error messages use.
std::string DeepPath(std::size_t levels, const std::string& step) {
  std::string path = "N";
  for (std::size_t i = 0; i < levels; ++i) path += step;
  return path;
}

// The stack the default depth limit is made for. AddressSanitizer's frames
// are about three times as large, and its run-time takes part of a thread's
// stack for itself, so its builds give the thread four times as much.
constexpr std::size_t kSmallStack = (QUORXML_TEST_ASAN ? 4 : 1) * 256 * 1024;

// A million levels of a recursive type, both ways, on a 256 KiB stack: the
// depth limit refuses them with the path where it was reached, the object
// unchanged.
TEST(DescribeStrict, AMillionLevelsFailAtTheDepthLimitOnASmallStack) {
  constexpr std::size_t kLevels = 1000000;
  const std::size_t limit = quorxml::kDefaultDepthLimit;
  const std::string chain = Nested(kLevels, "<next>", "</next>");
  // Two elements a level: fewer levels, as many elements as the chain.
  const std::string lists = Nested(kLevels / 2, "<kids count=\"1\"><0000>", "</0000></kids>");
  std::unique_ptr<Node> head;
  // Each new link takes over the chain built so far and becomes its head, so a million nodes are
  // linked without recursion.
  for (std::size_t i = 0; i < kLevels; ++i) {
    auto link = std::make_unique<Node>();
    link->next = std::move(head);
    head = std::move(link);
  }
  std::string loadChain, loadLists, saveChain, after;
  // n is loaded into twice and saved last, all on the small stack. Both loads have to fail and
  // leave v at 5 for the text in after to match.
  OnSmallStack(kSmallStack, [&] {
    Node n;
    n.v = 5;
    loadChain = Outcome([&] { quorxml::Load(chain, n); });
    loadLists = Outcome([&] { quorxml::Load(lists, n); });
    saveChain = Outcome([&] { quorxml::Save(*head, "N"); });
    after = quorxml::Save(n, "N");
  });
  const std::string refusal =
      ": the objects and containers nest deeper than the limit of " + quorxml::Format(limit) + " levels.";
  // The root is level 1. With a limit of 3, N, N/next and N/next/next would pass and
  // N/next/next/next would be refused, so the path has as many steps as the limit.
  EXPECT_EQ(DeepPath(limit, "/next") + refusal, loadChain);
  // A kids element and its item are a level each, so one step of this path uses up two. The
  // expected path ends on an item, which holds for an even limit; with an odd one the refusal
  // would fall on a kids element.
  EXPECT_EQ(DeepPath(limit / 2, "/kids/0000") + refusal, loadLists);
  // Saving enters each link's empty list of kids before its next link.
  EXPECT_EQ(DeepPath(limit - 1, "/next") + "/kids" + refusal, saveChain);
  EXPECT_EQ("<N v=\"5\"><kids count=\"0\"/></N>", after);
  // Has to run before head goes out of scope, as destroying a million links through nested
  // destructors could exhaust the stack.
  Unchain(head);
}

// A recursive type whose Describe asks first for the field the text holds
// second: Load's direct read passes over the whole chain, on no stack of its
// own, before it goes into it, and then leaves the refusal to the tree's
// read, which gives the same message.
struct Backwards {
  int v = 0;
  std::unique_ptr<Backwards> a;
  std::vector<Backwards> b;
  template <class Fields>
  void Describe(Fields& f) {
    f("b", b)("a", a)("v", v);
  }
};

TEST(DescribeStrict, AChainPassedOverOnASmallStackFailsAsThroughTheTree) {
  constexpr std::size_t kLevels = 100000;
  const std::size_t limit = quorxml::kDefaultDepthLimit;
  // The text holds no b at any level, and Describe asks for b before a. The search for b therefore
  // has to get past the whole nested a before a itself is read.
  const std::string chain = Nested(kLevels, "<a>", "</a>");
  std::string direct, tree, after;
  OnSmallStack(kSmallStack, [&] {
    Backwards n;
    n.v = 5;
    direct = Outcome([&] { quorxml::Load(chain, n); });
    // Calls the tree's read directly, with the same limit that Load uses by default, so the two
    // messages can be compared. n can be used again because the first failure left it unchanged.
    tree = Outcome([&] { quorxml::detail::LoadByTree(chain, n, nullptr, limit); });
    after = quorxml::Save(n, "N");
  });
  EXPECT_EQ(DeepPath(limit, "/a") + ": the objects and containers nest deeper than the limit of " +
                quorxml::Format(limit) + " levels.",
            direct);
  EXPECT_EQ(tree, direct);
  EXPECT_EQ("<N v=\"5\"><b count=\"0\"/></N>", after);
}

// Under the limit, and with a limit raised for a deeper type, a recursive
// type round-trips.
TEST(DescribeStrict, RecursiveTypesRoundTripUnderTheLimit) {
  Node tree;
  tree.v = 1;
  tree.kids.resize(2);
  tree.kids[1].kids.resize(1);
  tree.kids[1].kids[0].v = 3;
  tree.next = std::make_unique<Node>();
  tree.next->v = 2;
  const std::string text = quorxml::Save(tree, "N");
  EXPECT_EQ(
      "<N v=\"1\"><kids count=\"2\"><0000 v=\"0\"><kids count=\"0\"/></0000><0001 v=\"0\"><kids count=\"1\">"
      "<0000 v=\"3\"><kids count=\"0\"/></0000></kids></0001></kids><next v=\"2\"><kids count=\"0\"/></next></N>",
      text);
  Node back;
  quorxml::Load(text, back);
  EXPECT_EQ(text, quorxml::Save(back, "N"));

  // A thousand links: each a level, and the last one's list one more.
  constexpr std::size_t kLinks = 1000;
  std::unique_ptr<Node> head;
  for (std::size_t i = 0; i < kLinks; ++i) {
    auto link = std::make_unique<Node>();
    // Distinct numbers make a swapped or lost link visible: the head holds 999 and the last link
    // 0.
    link->v = static_cast<int>(i);
    link->next = std::move(head);
    head = std::move(link);
  }
  std::string deep, refused, loaded;
  // The limit counts levels, not bytes. Whoever raises it has to provide a stack to match, and
  // this thread gets 64 MiB for the deeper nesting.
  OnSmallStack(64 * 1024 * 1024, [&] {
    // The 1000 links are levels 1 to 1000, and the empty kids list of the last one is level 1001.
    // A limit of 1001 therefore just suffices, while 1000 is refused at that last list.
    deep = quorxml::Save(*head, "N", kLinks + 1);
    refused = Outcome([&] { quorxml::Save(*head, "N", kLinks); });
    Node deepBack;
    quorxml::Load(deep, deepBack, nullptr, kLinks + 1);
    loaded = quorxml::Save(deepBack, "N", kLinks + 1);
    // deepBack is itself the first link and lives on this thread's stack, so what hangs from it is
    // released link by link before its destructor runs.
    Unchain(deepBack.next);
  });
  EXPECT_EQ(deep, loaded);
  EXPECT_EQ(DeepPath(kLinks - 1, "/next") + "/kids: the objects and containers nest deeper than the limit of 1000 levels.",
            refused);
  Unchain(head);
}

struct Enums {
  Kind kind = Kind::kBox;
  Mode mode = Mode::kA;
  Level level = Level::kLow;
  Free free = Free::kOne;
  std::vector<Mode> modes;
  template <class Fields>
  void Describe(Fields& f) {
    f("kind", kind)("mode", mode)("level", level)("free", free)("modes", modes);
  }
};

// An enum with declared values refuses others with the field's path; one
// without takes any value of its underlying type.
TEST(DescribeStrict, EnumsWithDeclaredValuesRefuseOthers) {
  Enums e;
  e.level = Level::kHigh;
  e.modes = {Mode::kC};
  const std::string text = quorxml::Save(e, "E");
  EXPECT_EQ("<E free=\"0\" kind=\"1\" level=\"122\" mode=\"1\"><modes count=\"1\"><0000 value=\"5\"/></modes></E>",
            text);
  // 3 is just past the range of Kind, but for Mode it lies between the declared 2 and 5, so the
  // list is not treated as a range. 200 does not fit a signed char, whose largest value is 127,
  // and fails as unreadable, not as undeclared.
  const std::pair<std::string, std::string> cases[] = {
      {"<E kind=\"-99999\"/>", "E@kind: Attribute kind value \"-99999\" is not one of the enum's declared values (1 to 2)."},
      {"<E kind=\"3\"/>", "E@kind: Attribute kind value \"3\" is not one of the enum's declared values (1 to 2)."},
      {"<E mode=\"3\"/>", "E@mode: Attribute mode value \"3\" is not one of the enum's declared values (1, 2, 5)."},
      {"<E><modes count=\"1\"><0000 value=\"4\"/></modes></E>",
       "E/modes/0000@value: Attribute value value \"4\" is not one of the enum's declared values (1, 2, 5)."},
      {"<E level=\"200\"/>", "E@level: Attribute level value \"200\" does not read as signed char."},
  };
  for (const auto& [bad, message] : cases) {
    Enums back;
    EXPECT_EQ(message, Outcome([&, &bad = bad] { quorxml::Load(bad, back); })) << bad;
    EXPECT_EQ(quorxml::Save(Enums{}, "E"), quorxml::Save(back, "E"));
  }
  Enums back;
  quorxml::Load("<E free=\"-7\" mode=\"5\" level=\"98\"/>", back);
  // -7 matches no enumerator, but Free declares no values, so any int is taken. Likewise 98, the
  // code of 'b', is accepted for Level although it lies between its two enumerators.
  EXPECT_EQ(-7, static_cast<int>(back.free));
  EXPECT_EQ(Mode::kC, back.mode);
  EXPECT_EQ('b', static_cast<char>(back.level));
  Enums wrong;
  // The cast is well defined because the underlying type is int. Save checks declared values as
  // Load does, so it refuses to write a text that could not be loaded again.
  wrong.kind = static_cast<Kind>(9);
  EXPECT_EQ("E@kind: Attribute kind value \"9\" is not one of the enum's declared values (1 to 2).",
            Outcome([&] { quorxml::Save(wrong, "E"); }));
}

// The standard types users reach for first: a vector of bool, a set, a
// pair, an enum over char.
struct Library {
  // vector<bool> hands out proxy objects instead of references to bool, and the elements of a set
  // are const. Neither can be filled in place through a reference as the items of other vectors
  // can.
  std::vector<bool> flags;
  std::set<std::string> names;
  std::set<int> numbers;
  std::pair<int, std::string> entry{0, ""};
  std::vector<std::pair<std::string, double>> points;
  std::optional<std::pair<int, int>> span;
  template <class Fields>
  void Describe(Fields& f) {
    f("flags", flags)("names", names)("numbers", numbers)("entry", entry)("points", points)("span", span);
  }
};

TEST(DescribeStrict, VectorOfBoolSetAndPairAreStoredNaturally) {
  Library lib;
  lib.flags = {true, false, true};
  lib.names = {"b", "a"};
  lib.numbers = {3, -1};
  lib.entry = {7, "seven"};
  lib.points = {{"p", 0.5}};
  lib.span = std::make_pair(1, 2);
  const std::string text = quorxml::Save(lib, "Lib");
  // The names were given as b, a and come out as a, b, because a set iterates in its own order. A
  // pair stores its halves as first and second, both as a field of its own and as a list item.
  EXPECT_EQ(
      "<Lib><entry first=\"7\" second=\"seven\"/>"
      "<flags count=\"3\"><0000 value=\"true\"/><0001 value=\"false\"/><0002 value=\"true\"/></flags>"
      "<names count=\"2\"><0000 value=\"a\"/><0001 value=\"b\"/></names>"
      "<numbers count=\"2\"><0000 value=\"-1\"/><0001 value=\"3\"/></numbers>"
      "<points count=\"1\"><0000 first=\"p\" second=\"0.5\"/></points>"
      "<span first=\"1\" second=\"2\"/></Lib>",
      text);
  Library back;
  quorxml::Load(text, back);
  EXPECT_EQ(lib.flags, back.flags);
  EXPECT_EQ(lib.names, back.names);
  EXPECT_EQ(lib.numbers, back.numbers);
  EXPECT_EQ(lib.entry, back.entry);
  EXPECT_EQ(lib.points, back.points);
  EXPECT_EQ(lib.span, back.span);
  // The count of 2 matches the two items, yet the set would end up with one element. The repeated
  // item is therefore an error and is named by its position, and the set loaded earlier stays as
  // it was.
  EXPECT_EQ("Lib/numbers/0001: the item equals an earlier item of the set.",
            Outcome([&] {
              quorxml::Load("<Lib><numbers count=\"2\"><0000 value=\"1\"/><0001 value=\"1\"/></numbers></Lib>", back);
            }));
  EXPECT_EQ(lib.numbers, back.numbers);
}

struct Nans {
  double d = 0;
  float f = 0;
  std::vector<double> list;
  template <class Fields>
  void Describe(Fields& f) {
    // The parameter f hides the member of the same name, so this-> is needed to reach the float.
    f("d", d)("f", this->f)("list", list);
  }
};

// A NaN keeps its sign through Save and Load.
TEST(DescribeStrict, NanKeepsItsSign) {
  Nans n;
  // Negating a NaN flips its sign bit. A NaN is unequal to itself, so the checks below use isnan
  // and signbit, and compare the saved texts, instead of comparing the values.
  n.d = -std::numeric_limits<double>::quiet_NaN();
  n.f = std::numeric_limits<float>::quiet_NaN();
  n.list = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  const std::string text = quorxml::Save(n, "N");
  EXPECT_EQ("<N d=\"-nan\" f=\"nan\"><list count=\"2\"><0000 value=\"nan\"/><0001 value=\"-nan\"/></list></N>", text);
  Nans back;
  quorxml::Load(text, back);
  EXPECT_TRUE(std::isnan(back.d) && std::signbit(back.d));
  EXPECT_TRUE(std::isnan(back.f) && !std::signbit(back.f));
  ASSERT_EQ(2u, back.list.size());
  EXPECT_FALSE(std::signbit(back.list[0]));
  EXPECT_TRUE(std::signbit(back.list[1]));
  EXPECT_EQ(text, quorxml::Save(back, "N"));
}

}  // namespace
