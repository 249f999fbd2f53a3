// The reader: which texts it takes, the tree and end position it gives,
// the message of each failure, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

struct Accepted {
  std::string text;
  unsigned int start;
  std::string tree;  // the text the element writes afterwards
  unsigned int end;
};

const Accepted kAccepted[] = {
    {"<a/>", 0, "<a/>", 4},
    {"<a x=\"1\" y=\"2\"/>", 0, "<a x=\"1\" y=\"2\"/>", 16},
    {"<a></a>", 0, "<a/>", 7},
    {"<a><b/></a>more", 0, "<a><b/></a>", 11},
    {"<a><b/>", 0, "<a><b/></a>", 7},
    {"<a>", 0, "<a/>", 3},
    {"<a x=\"1\" x=\"2\"/>", 0, "<a x=\"2\"/>", 16},
    {"<a><b x=\"1\"/><b y=\"2\"/></a>", 0, "<a><b y=\"2\"/></a>", 27},
    {"<a v=\"x\\\"y\"/>", 0, "<a v=\"x\\\"y\"/>", 13},
    {"<a v=\"\\n\\\\\"/>", 0, "<a v=\"n\\\\\"/>", 13},
    {"<a x=\"\" y=\"\"/>", 0, "<a x=\"\" y=\"\"/>", 14},
    {"<>", 0, "</>", 2},
    {"<a  x=\"1\"/>", 0, "<a  x=\"1\"/>", 11},
    {"<a/><b/>", 0, "<a/>", 4},
    {kSceneText, 0, kSceneText, 135},
    {"xxxxx<a/>", 5, "<a/>", 9},
    {"<a/><b><c/></b>", 4, "<b><c/></b>", 15},
    // Delimiters escaped with a backslash belong to the name.
    {"<a\\ b/>", 0, "<a\\ b/>", 7},
    {"<a\\>>", 0, "<a\\>/>", 5},
    {"<a\\\\/>", 0, "<a\\\\/>", 6},
    {"<a x\\=\"1\" y=\"2\"/>", 0, "<a x\\=\"1\" y=\"2\"/>", 17},
    // The end tag is recognised only as </name>; others are children.
    {"<a><b><c></c></b></a>", 0, "<a><b><c/></b></a>", 21},
    {"<a><a><a/></a></a>", 0, "<a><a><a/></a></a>", 18},
    {"<a></><b/>", 0, "<a></><b/></a>", 10},
    {"<></>", 0, "</>", 5},
};

TEST(Reader, AcceptedTexts) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.start));
    CQuorElement element;
    unsigned int position = c.start;
    ASSERT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), kNoException);
    EXPECT_EQ(Text(&element), c.tree);
    EXPECT_EQ(position, c.end);
  }
}

TEST(Reader, ValuesAreUnescaped) {
  Root quote = RestoreRoot("<a v=\"x\\\"y\"/>");
  EXPECT_EQ(Attribute(AsLoader(quote.get()), "v"), "x\"y");
  Root named = RestoreRoot("<a v=\"\\n\\\\\"/>");
  EXPECT_EQ(Attribute(AsLoader(named.get()), "v"), "n\\");
  Root spaced = RestoreRoot("<a  x=\"1\"/>");
  EXPECT_EQ(Attribute(AsLoader(spaced.get()), " x"), "1");
  Root scene = RestoreRoot(kSceneText);
  EXPECT_EQ(Attribute(AsLoader(scene.get()), "Title"), "A \"quoted\" <b>");
  EXPECT_EQ(Attribute(AsLoader(scene.get()), "file"), "C:\\tmp/x");
  EXPECT_EQ(Attribute(Child(Child(AsLoader(scene.get()), "group"), "shape"), "kind"), "sphere");
}

struct Rejected {
  std::string text;
  unsigned int start;
  std::string message;
};

const Rejected kRejected[] = {
    {"", 0, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", 4, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", UINT_MAX, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", 2, "XML expected character '<' at position 2."},
    {" <a/>", 0, "XML expected character '<' at position 0."},
    {"<a> <b/></a>", 0, "XML expected character '<' at position 3."},
    {"<a>text</a>", 0, "XML expected character '<' at position 3."},
    {"<", 0, "Failed to find end of element name"},
    {"<a", 0, "Failed to find end of element name"},
    {"<a\\>", 0, "Failed to find end of element name"},
    {"<a x>", 0, "Failed to find end of attriubte name"},
    {"<a x=\"1\" />", 0, "Failed to find end of attriubte name"},
    {"<a x\\=\"1\"/>", 0, "Failed to find end of attriubte name"},
    {"<a x='1'/>", 0, "XML expected character '\"' at position 5."},
    {"<a x = \"1\"/>", 0, "XML expected character '\"' at position 6."},
    {"<a x=", 0, "XML expected character '\"' at position 5."},
    {"<a x=\"1/>", 0, "Failed to find end of attriubte value"},
    {"<a x=\"\\\"/>", 0, "Failed to find end of attriubte value"},
    {"<a/", 0, "XML String improperly terminated"},
    {"<a x=\"1\"", 0, "XML String improperly terminated"},
    {"<a/x", 0, "Expected '>' character at end of element"},
    {"<a><b></a>x", 0, "Expected '>' character at end of element"},
    {"<a><b></a>", 0, "Expected '>' character at end of element"},
    {"<a></ab>", 0, "Expected '>' character at end of element"},
    {"<a x=\"1\"x>", 0, "Expected '>' character at end of element declaration"},
    {"<?xml version=\"1.0\"?><a/>", 0, "Expected '>' character at end of element declaration"},
    // Positions in messages count from the start of the whole text.
    {"xxxxxxx<a><b> <c/></b></a>", 7, "XML expected character '<' at position 13."},
    {"<a><b><c><d x='1'/></c></b></a>", 0, "XML expected character '\"' at position 14."},
};

TEST(Reader, RejectedTextsAndPositionKept) {
  for (const Rejected& c : kRejected) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.start));
    CQuorElement element;
    unsigned int position = c.start;
    EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.message);
    EXPECT_EQ(position, c.start);
  }
}

TEST(Reader, NullPositionThrowsIntOne) {
  CQuorElement element;
  element.Init("kept");
  EXPECT_EQ(Outcome([&] { element.LoadElement("<a/>", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { element.LoadElement("", nullptr); }), kNullSignal);
  EXPECT_EQ(Name(&element), "kept");
}

TEST(ReaderFailure, KeepsNameAndAttributesReadSoFar) {
  CQuorElement element;
  unsigned int position = 0;
  EXPECT_EQ(Outcome([&] { element.LoadElement("<a x=\"1\"x>", &position); }),
            "Expected '>' character at end of element declaration");
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(Text(&element), "<a x=\"1\"/>");
}

TEST(ReaderFailure, KeepsCompleteChildrenAndDropsTheFailingOne) {
  struct Case {
    std::string text;
    std::string message;
    std::string left;
  };
  const Case cases[] = {
      {"<r><ok v=\"1\"/><bad x></r>", "Failed to find end of attriubte name", "<r><ok v=\"1\"/></r>"},
      // The failing element is a grandchild: its parent was never complete,
      // so neither of them is attached; the complete grandchild goes too.
      {"<r><ok/><mid><done/><bad", "Failed to find end of element name", "<r><ok/></r>"},
      {"<r><ok/><mid a=\"1\"><done/><deeper><bad x='1'/></deeper></mid></r>",
       "XML expected character '\"' at position 41.", "<r><ok/></r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQuorElement element;
    unsigned int position = 0;
    EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.message);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(Text(&element), c.left);
  }
}

TEST(ReaderFailure, FactoryHandsOutNothing) {
  CQuorXMLFactory factory;
  CQuorElement untouched;
  JQuorElement* const sentinel = &untouched;
  JQuorElement* element = sentinel;
  EXPECT_EQ(Outcome([&] { factory.RestoreElement("<r><ok/><bad", &element); }),
            "Failed to find end of element name");
  EXPECT_EQ(element, sentinel);
}

TEST(ReaderInto, ElementWithContentKeepsWhatTheTextDoesNotName) {
  CQuorElement element;
  element.Init("old");
  element.AddAttribute("y", "kept");
  element.AddAttribute("x", "replaced");
  AddChild(&element, "c")->AddAttribute("k", "v");
  AddChild(&element, "b")->AddAttribute("old", "1");
  unsigned int position = 0;
  element.LoadElement("<a x=\"1\"><b new=\"2\"/></a>", &position);
  EXPECT_EQ(position, 25u);
  EXPECT_EQ(Text(&element), "<a x=\"1\" y=\"kept\"><b new=\"2\"/><c k=\"v\"/></a>");
}

// A child renamed by reading into it stays in its parent's table under the
// name it was added with, while the text carries its new name.
TEST(ReaderInto, ChildIsRenamedButStaysUnderItsKey) {
  Root root = CreateRoot("p");
  JQuorSaver* child = AddChild(AsSaver(root.get()), "c");
  AddChild(AsSaver(root.get()), "m");
  unsigned int position = 0;
  AsElement(child)->LoadElement("<z k=\"v\"><g/></z>", &position);
  EXPECT_EQ(Name(AsElement(child)), "z");

  JQuorLoader* parent = AsLoader(root.get());
  EXPECT_EQ(Child(parent, "c"), AsLoader(child));
  EXPECT_EQ(Outcome([&] { Child(parent, "z"); }), "Unable to find element z.");
  // Children are written in the order of their keys: c before m.
  EXPECT_EQ(Text(root), "<p><z k=\"v\"><g/></z><m/></p>");
  // The key stays taken, the new name is free.
  JQuorSaver* again = nullptr;
  EXPECT_EQ(Outcome([&] { AsSaver(root.get())->AddElement("c", &again); }), "Element name c is not unique.");
  EXPECT_EQ(Outcome([&] { AsSaver(root.get())->AddElement("z", &again); }), kNoException);
}

TEST(ReaderInto, LaterDuplicatesWin) {
  CQuorElement element;
  unsigned int position = 0;
  element.LoadElement("<a x=\"1\" y=\"0\" x=\"2\"><b x=\"1\"><c/></b><b y=\"2\"/></a>", &position);
  EXPECT_EQ(Text(&element), "<a x=\"2\" y=\"0\"><b y=\"2\"/></a>");

  // A second read replaces the child of the same name, which is destroyed.
  position = 0;
  element.LoadElement("<a><b z=\"3\"/></a>", &position);
  EXPECT_EQ(Text(&element), "<a x=\"2\" y=\"0\"><b z=\"3\"/></a>");
}

// Inside a parent with the empty name, "</>" is that parent's end tag even
// where a child could begin; an unnamed child without attributes or
// children has to come in the long form "<></>".
TEST(Reader, EmptyEndTagEndsAnUnnamedParent) {
  CQuorElement read;
  unsigned int position = 0;
  read.LoadElement("<></></>", &position);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(Text(&read), "</>");

  for (const std::string text : {"<><></></>", "<>< k=\"v\"/></>", "<><c/></>", "<p></></p>", "<><><c/></></>"}) {
    SCOPED_TRACE(text);
    CQuorElement element;
    position = 0;
    element.LoadElement(text, &position);
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(Text(&element), text);
  }
}

// The reader takes names as they stand: no naming rule, no unescaping.
TEST(Reader, NamesAreNotCheckedOrUnescaped) {
  Root root = RestoreRoot("<a\"b c\\=d=\"1\"><x\\/y/></a\"b>");
  EXPECT_EQ(Name(root.get()), "a\"b");
  EXPECT_EQ(Attribute(AsLoader(root.get()), "c\\=d"), "1");
  EXPECT_EQ(Name(Child(AsLoader(root.get()), "x\\/y")), "x\\/y");
}

}  // namespace
