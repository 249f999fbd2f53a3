// The writer: the exact text that Persist produces for a tree.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

TEST(Writer, SceneIsWrittenByteForByte) {
  Root root = CreateRoot("Scene");
  JQuorSaver* scene = AsSaver(root.get());
  // Attributes and children are added out of order on purpose of the comparison: the text has
  // Title, file, units and then Light, group, shape, since capitals sort before small letters.
  scene->AddAttribute("units", "mm");
  scene->AddAttribute("Title", "A \"quoted\" <b>");
  scene->AddAttribute("file", "C:\\tmp/x");
  AddChild(scene, "shape")->AddAttribute("kind", "box");
  AddChild(scene, "Light");
  JQuorSaver* group = AddChild(scene, "group");
  AddChild(group, "shape")->AddAttribute("kind", "sphere");

  const std::string text = Text(root);
  EXPECT_EQ(text, kSceneText);
  // The length counts the escapes: the title's 14 characters, for example, take 18 bytes, with a
  // backslash before each quote and angle bracket.
  EXPECT_EQ(text.size(), 135u);

  // A child writes the same text that it contributes to its parent's.
  EXPECT_EQ(Text(group), "<group><shape kind=\"sphere\"/></group>");
  EXPECT_EQ(Text(Child(AsLoader(root.get()), "group")), "<group><shape kind=\"sphere\"/></group>");
  // Writing changes nothing.
  EXPECT_EQ(Text(root), text);
}

// The explicit length is needed because the bytes include a NUL, at which a string built from the
// pointer alone would end. The constant has to stay above kForms, whose initializer uses it and
// runs in order of definition.
const std::string kPlainBytes("\n\t\r&'= \0\x01\x7f\x80\xff", 12);

// The build member is a plain function pointer, so the lambdas in the table cannot capture; what
// they share, such as kPlainBytes, must be at namespace scope.
struct FormCase {
  const char* what;
  void (*build)(CQuorElement& element);
  std::string text;
};

const FormCase kForms[] = {
    {"name only: short form", [](CQuorElement& e) { e.Init("Light"); }, "<Light/>"},
    {"empty value", [](CQuorElement& e) { e.Init("Light"); e.AddAttribute("a", ""); }, "<Light a=\"\"/>"},
    {"empty name", [](CQuorElement&) {}, "</>"},
    {"empty name with a child", [](CQuorElement& e) { AddChild(&e, "c"); }, "<><c/></>"},
    {"empty child name", [](CQuorElement& e) { e.Init("p"); AddChild(&e, ""); }, "<p></></p>"},
    // "</>" would end an unnamed parent, so there an unnamed, empty child
    // takes the long form.
    {"unnamed empty child of an unnamed parent", [](CQuorElement& e) { AddChild(&e, ""); }, "<><></></>"},
    {"three unnamed levels", [](CQuorElement& e) { AddChild(AddChild(&e, ""), ""); }, "<><><></></></>"},
    {"unnamed child with an attribute", [](CQuorElement& e) { AddChild(&e, "")->AddAttribute("k", "v"); },
     "<>< k=\"v\"/></>"},
    {"unnamed parent renamed after", [](CQuorElement& e) { e.Init("q"); AddChild(&e, ""); e.Init(""); },
     "<><></></>"},
    {"children: long form, end tag",
     [](CQuorElement& e) {
       // AddChild returns the new child, so nested calls go one level deeper each time: d lies in
       // c, and c in p.
       e.Init("p");
       e.AddAttribute("k", "v");
       AddChild(AddChild(&e, "c"), "d")->AddAttribute("x", "1");
     },
     "<p k=\"v\"><c><d x=\"1\"/></c></p>"},
    {"one backslash", [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", "\\"); }, "<r v=\"\\\\\"/>"},
    {"slash", [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", "/"); }, "<r v=\"\\/\"/>"},
    {"double quote", [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", "\""); }, "<r v=\"\\\"\"/>"},
    {"less-than", [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", "<"); }, "<r v=\"\\<\"/>"},
    {"greater-than", [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", ">"); }, "<r v=\"\\>\"/>"},
    {"reserved runs",
     [](CQuorElement& e) { e.Init("r"); e.AddAttribute("v", "\\\\<</>x\"\""); },
     "<r v=\"\\\\\\\\\\<\\<\\/\\>x\\\"\\\"\"/>"},
    {"unreserved bytes as they are",
     [](CQuorElement& e) {
       e.Init("r");
       e.AddAttribute("v", kPlainBytes);
     },
     "<r v=\"" + kPlainBytes + "\"/>"},
    {"attribute name order",
     [](CQuorElement& e) {
       // Added in reverse of the expected order. A name sorts before its own extensions, and "a b"
       // comes before "ab" because a space is a smaller byte than b.
       e.Init("r");
       e.AddAttribute("ab", "5");
       e.AddAttribute("a b", "4");
       e.AddAttribute("a", "3");
       e.AddAttribute("Z", "2");
       e.AddAttribute("", "1");
     },
     "<r =\"1\" Z=\"2\" a=\"3\" a b=\"4\" ab=\"5\"/>"},
    {"bytes above 0x7F sort last",
     [](CQuorElement& e) {
       // Where char is signed, 0xE9 is negative and would sort before z in a plain char
       // comparison; the expected order needs unsigned bytes.
       e.Init("r");
       e.AddAttribute("\xe9", "2");
       e.AddAttribute("z", "1");
       AddChild(&e, "\xff");
       AddChild(&e, "~");
     },
     "<r z=\"1\" \xe9=\"2\"><~/><\xff/></r>"},
    {"child name order",
     [](CQuorElement& e) {
       e.Init("r");
       for (const char* name : {"ab", "a\t", "a", "Z", ""}) AddChild(&e, name);
     },
     "<r></><Z/><a/><a\t/><ab/></r>"},
    {"names written verbatim, never escaped",
     [](CQuorElement& e) {
       e.Init("my&root");
       e.AddAttribute("a<\"/>b", "v");
       // A single backslash is an odd run, so it escapes the equals sign and the name is accepted;
       // the text shows the backslash exactly as given.
       e.AddAttribute("a\\=b", "1");
     },
     "<my&root a<\"/>b=\"v\" a\\=b=\"1\"/>"},
    {"names read from text written as read",
     [](CQuorElement& e) {
       unsigned int position = 0;
       e.LoadElement("<my\\ root a\\ b=\"1\"/>", &position);
     },
     "<my\\ root a\\ b=\"1\"/>"},
};

// Line feeds, carriage returns and tabs in values are written as they are,
// so a text whose values hold them spans several lines; they read back
// unchanged.
TEST(Writer, LineBreaksInValuesAreWrittenRawAndReadBack) {
  const std::string values[] = {"\n", "a\nb", "a\r\nb", "\r", "\t", "line 1\nline 2\n", "\x0b\x0c"};
  for (const std::string& value : values) {
    SCOPED_TRACE(testing::PrintToString(value));
    Root root = CreateRoot("r");
    AsSaver(root.get())->AddAttribute("v", value);
    const std::string text = Text(root);
    EXPECT_EQ(text, "<r v=\"" + value + "\"/>");
    Root back = RestoreRoot(text);
    EXPECT_EQ(Attribute(AsLoader(back.get()), "v"), value);
    EXPECT_EQ(Text(back), text);
  }
}

TEST(Writer, Forms) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh element, because some rows never call Init and rely on the name still
    // being empty.
    CQuorElement element;
    c.build(element);
    EXPECT_EQ(Text(&element), c.text);
  }
}

// A text of a few megabytes passes through the writer's buffers in pieces:
// values and names fall across the ends of its chunks, one value is larger
// than any chunk, and the end tags of a chain name elements whose start tags
// lie megabytes before them.
TEST(Writer, LongTextsByteForByte) {
  auto escaped = [](const std::string& value) {
    std::string out;
    for (char c : value) {
      if (c == '\\' || c == '/' || c == '"' || c == '<' || c == '>') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  };
  auto value_of = [](std::size_t i) {
    std::string value(i * 37 % 2000, 'v');
    for (std::size_t at = i % 7; at < value.size(); at += 61) value[at] = "\\/\"<>"[at % 5];
    return value;
  };
  Root root = CreateRoot("top");
  JQuorSaver* top = AsSaver(root.get());
  std::string expected = "<top>";
  char name[16];
  for (std::size_t i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "c%05zu", i);
    const std::string value = value_of(i);
    AddChild(top, name)->AddAttribute("v", value);
    expected += std::string("<") + name + " v=\"" + escaped(value) + "\"/>";
  }
  const std::string big = value_of(3) + std::string(3 * 1024 * 1024, '/') + "end";
  AddChild(top, "d")->AddAttribute("big", big);
  expected += "<d big=\"" + escaped(big) + "\"/>";
  JQuorSaver* link = AddChild(top, "e");
  std::string tail = "</e>";
  expected += "<e>";
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::string level = "level" + std::to_string(i) + std::string(i % 300, 'x');
    link = AddChild(link, level);
    link->AddAttribute("n", value_of(i));
    expected += "<" + level + " n=\"" + escaped(value_of(i)) + "\">";
    tail = "</" + level + ">" + tail;
  }
  AddChild(link, "last");
  expected += "<last/>" + tail + "</top>";

  const std::string text = Text(root);
  ASSERT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected);
}

TEST(Writer, ReplacesWhatTheStringHeld) {
  CQuorElement element;
  element.Init("a");
  std::string xml = "left over from before";
  // Persist has to replace the string's content, not append to it, so callers can reuse one
  // string.
  element.Persist(&xml);
  EXPECT_EQ(xml, "<a/>");
}

TEST(Writer, NullOutParameterThrowsIntOne) {
  CQuorElement element;
  element.Init("a");
  AddChild(&element, "b");
  EXPECT_EQ(Outcome([&] { element.Persist(nullptr); }), kNullSignal);
  // The failed call must leave the element unchanged, child included.
  EXPECT_EQ(Text(&element), "<a><b/></a>");
}

// The writer puts names out as they are, so two shapes of name would not
// come back: an element name with a space, and an attribute name whose '='
// is not escaped by an odd run of backslashes or that ends in such a run.
// The reader cannot produce them, and the building operations refuse them,
// so no element ever holds one.
TEST(Writer, NamesThatWouldNotReadBackNeverReachTheWriter) {
  CQuorElement spaced;
  spaced.Init("r");
  EXPECT_NE(Outcome([&] { spaced.Init("my root"); }), kNoException);
  // The refused Init keeps the earlier name, so the element still writes as r.
  EXPECT_EQ(Text(&spaced), "<r/>");
  // The reader ends the element name at the space and takes "root/>" for the start of an attribute
  // name, which no equals sign ends.
  EXPECT_EQ(Outcome([&] { RestoreRoot("<my root/>"); }), "Failed to find end of attriubte name");

  CQuorElement equals;
  equals.Init("r");
  EXPECT_NE(Outcome([&] { equals.AddAttribute("a=b", "1"); }), kNoException);
  EXPECT_NE(Outcome([&] { equals.AddAttribute("a\\", "1"); }), kNoException);
  EXPECT_EQ(Text(&equals), "<r/>");
  // Positions count from zero: the name ends at the equals sign in position 4, so b stands in
  // position 5, where the opening quote is due.
  EXPECT_EQ(Outcome([&] { RestoreRoot("<r a=b=\"1\"/>"); }), "XML expected character '\"' at position 5.");
  // The backslash escapes the only equals sign, so the attribute name has no end.
  EXPECT_EQ(Outcome([&] { RestoreRoot("<r a\\=\"1\"/>"); }), "Failed to find end of attriubte name");
}


}  // namespace
