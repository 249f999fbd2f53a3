// The factory, and client objects that save and restore themselves through
// CQuorPersistImpl.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// Each pair passes one valid and one invalid other argument. The null pointer is reported both
// times, so it is checked before the name or the text; otherwise "bad/name" would give the invalid
// name message instead.
TEST(Factory, NullOutParameterThrowsIntOneWhateverTheOtherArgument) {
  CQuorXMLFactory factory;
  EXPECT_EQ(Outcome([&] { factory.CreateRootElement("ok", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { factory.CreateRootElement("bad/name", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { factory.RestoreElement("<a/>", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { factory.RestoreElement("", nullptr); }), kNullSignal);
}

TEST(Factory, FailuresLeaveTheCallersPointer) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; the factory
    // and the pointer under test come in as arguments.
    void (*call)(CQuorXMLFactory& factory, JQuorElement** element);
    std::string message;
  };
  // The last case fails at "<c", after the child b has been read, so a partly built tree exists
  // when the error is raised.
  const Case cases[] = {
      {"invalid root name", [](CQuorXMLFactory& f, JQuorElement** e) { f.CreateRootElement("a<b", e); },
       kInvalidName},
      {"empty text", [](CQuorXMLFactory& f, JQuorElement** e) { f.RestoreElement("", e); },
       "Cannot LoadElement from beyond the end of the string."},
      {"leading space", [](CQuorXMLFactory& f, JQuorElement** e) { f.RestoreElement(" <a/>", e); },
       "XML expected character '<' at position 0."},
      {"malformed after children", [](CQuorXMLFactory& f, JQuorElement** e) { f.RestoreElement("<a><b/><c", e); },
       "Failed to find end of element name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuorXMLFactory factory;
    CQuorElement held;
    // The address of a local element serves as a marker: a null or a new element written on
    // failure would both show in the comparison.
    JQuorElement* element = &held;
    EXPECT_EQ(Outcome([&] { c.call(factory, &element); }), c.message);
    EXPECT_EQ(element, &held);
  }
}

TEST(Factory, CreatesAnEmptyRootUnderAnyValidName) {
  // The expected text is built by plain concatenation, so "a&b" and the byte 0xff have to be
  // written as they stand. The empty name is valid too and gives "</>".
  for (const std::string name : {"Document", "", "a&b", "\xff"}) {
    Root root = CreateRoot(name);
    EXPECT_EQ(Name(root.get()), name);
    EXPECT_EQ(Text(root), "<" + name + "/>");
  }
}

TEST(Factory, RestoreIgnoresTextAfterTheRoot) {
  // The zero byte needs the constructor with a length; from a bare literal the string would come
  // out empty and test nothing.
  for (const std::string& rest : {std::string("<b/>"), std::string(" "), std::string("garbage <<<"),
                                 std::string("</a>"), std::string("\0", 1)}) {
    SCOPED_TRACE(rest);
    Root root = RestoreRoot("<a x=\"1\"><c/></a>" + rest);
    EXPECT_EQ(Text(root), "<a x=\"1\"><c/></a>");
  }
}

TEST(Factory, TreesAreIndependentOfEachOtherAndOfTheFactory) {
  JQuorElement* first = nullptr;
  JQuorElement* second = nullptr;
  JQuorElement* third = nullptr;
  {
    // Both factories are destroyed at the end of this block, before any of the trees is used.
    CQuorXMLFactory one;
    CQuorXMLFactory two;
    one.RestoreElement("<t><c/></t>", &first);
    one.RestoreElement("<t><c/></t>", &second);
    two.CreateRootElement("t", &third);
  }
  ASSERT_NE(first, second);
  AsSaver(first)->AddAttribute("k", "1");
  AsSaver(Child(AsLoader(second), "c"))->AddAttribute("k", "2");
  AddChild(AsSaver(third), "c");
  EXPECT_EQ(Child(AsLoader(first), "c") == Child(AsLoader(second), "c"), false);
  // Deleting the first tree before the other two are written shows that they share no nodes with
  // it, although two of them came from the same text and factory.
  delete first;
  EXPECT_EQ(Text(second), "<t><c k=\"2\"/></t>");
  EXPECT_EQ(Text(third), "<t><c/></t>");
  // The caller owns the trees. Deleting through another role than the one handed out relies on
  // that role having a virtual destructor.
  delete AsLoader(second);
  delete AsSaver(third);
}

TEST(Factory, CopyingAndAssigningChangeNothing) {
  CQuorXMLFactory a;
  const CQuorXMLFactory b;
  CQuorXMLFactory c(b);
  EXPECT_EQ(&(a = b), &a);
  EXPECT_EQ(&(c = a), &c);
  JQuorXMLFactory& role = c;
  Root root;
  JQuorElement* element = nullptr;
  role.CreateRootElement("r", &element);
  root.reset(element);
  EXPECT_EQ(Text(root), "<r/>");
}

// A point that saves its two coordinates as attributes, and counts the calls
// that reach it.
class Point : public CQuorPersistImpl {
 public:
  explicit Point(std::string rootName, int px = 0, int py = 0)
      : CQuorPersistImpl(std::move(rootName)), x(px), y(py) {}

  // The count goes up before the throw, so a failing Save is counted as well. With saveTwice, x is
  // added a second time, which AddAttribute refuses once x and y are already in the element.
  void Save(JQuorSaver* saver) override {
    ++saves;
    if (saveThrows) throw std::runtime_error("save failed");
    saver->AddAttribute("x", std::to_string(x));
    saver->AddAttribute("y", std::to_string(y));
    if (saveTwice) saver->AddAttribute("x", "again");
  }
  void Load(JQuorLoader* loader) override {
    ++loads;
    // x is stored before y is looked up, so a text without y throws with x already changed.
    x = std::stoi(Attribute(loader, "x"));
    y = std::stoi(Attribute(loader, "y"));
  }

  int x, y;
  int saves = 0, loads = 0;
  bool saveThrows = false, saveTwice = false;
};

TEST(Persist, PointIsSavedAsOneShortElement) {
  Point point("Point", 1, 2);
  std::string xml;
  point.PersistImpl(&xml);
  EXPECT_EQ(xml, "<Point x=\"1\" y=\"2\"/>");
  EXPECT_EQ(point.saves, 1);
}

TEST(Persist, RestoreDoesNotCompareTheRootName) {
  // The variants also swap the attributes, put an element or text after the root, and add a child
  // that Load never asks for.
  for (const std::string text : {"<Point x=\"1\" y=\"2\"/>", "<Shape x=\"1\" y=\"2\"/>",
                                 "<Point y=\"2\" x=\"1\"/><more/>", "<Point x=\"1\" y=\"2\"><c/></Point> trailing"}) {
    SCOPED_TRACE(text);
    Point point("Point");
    point.Restore(text);
    EXPECT_EQ(point.loads, 1);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, 2);
  }
}

TEST(Persist, SaveThatAddsNothingGivesTheBareRoot) {
  class Empty : public CQuorPersistImpl {
   public:
    Empty() : CQuorPersistImpl("Nothing") {}
    void Save(JQuorSaver*) override {}
    void Load(JQuorLoader*) override {}
  } empty;
  std::string xml;
  empty.PersistImpl(&xml);
  EXPECT_EQ(xml, "<Nothing/>");
}

TEST(Persist, InvalidRootNameFailsEverySaveWithoutCallingSave) {
  // Construction accepts the invalid name; it is refused at each PersistImpl, and the second call
  // shows that the first failure changed nothing.
  Point point("Po/int", 1, 2);
  std::string xml = "unchanged";
  EXPECT_EQ(Outcome([&] { point.PersistImpl(&xml); }), kInvalidName);
  EXPECT_EQ(Outcome([&] { point.PersistImpl(&xml); }), kInvalidName);
  EXPECT_EQ(point.saves, 0);
  EXPECT_EQ(xml, "unchanged");
}

TEST(Persist, NullOutParameterThrowsIntOneBeforeSave) {
  Point point("Point");
  EXPECT_EQ(Outcome([&] { point.PersistImpl(nullptr); }), kNullSignal);
  // With both the name and the pointer bad, the pointer is reported.
  Point invalid("bad>name");
  EXPECT_EQ(Outcome([&] { invalid.PersistImpl(nullptr); }), kNullSignal);
  EXPECT_EQ(point.saves + invalid.saves, 0);
}

TEST(Persist, FailingSaveLeavesTheStringAsItWas) {
  Point throwing("Point", 1, 2);
  throwing.saveThrows = true;
  std::string xml = "unchanged";
  // The exception thrown by the client's Save passes through PersistImpl as a standard exception,
  // not turned into a library error.
  EXPECT_EQ(Outcome([&] { throwing.PersistImpl(&xml); }), "std::exception: save failed");
  EXPECT_EQ(xml, "unchanged");

  Point duplicate("Point", 1, 2);
  duplicate.saveTwice = true;
  EXPECT_EQ(Outcome([&] { duplicate.PersistImpl(&xml); }), "Attribute name x is not unique.");
  EXPECT_EQ(xml, "unchanged");
}

TEST(Persist, FailingRestore) {
  struct Case {
    std::string text;
    std::string message;
    int loads;
    int x;  // what Load had reached; nothing is rolled back
  };
  // Only the first text is read to its end, so only there does Load run, setting x to 1 before y
  // is missed. The third has both attributes but no closing "/>", so Load is not called and x
  // stays 0.
  const Case cases[] = {
      {"<Point x=\"1\"/>", "Unable to find attribute y.", 1, 1},
      {"", "Cannot LoadElement from beyond the end of the string.", 0, 0},
      {"<Point x=\"1\" y=\"2\"", "XML String improperly terminated", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Point point("Point");
    EXPECT_EQ(Outcome([&] { point.Restore(c.text); }), c.message);
    EXPECT_EQ(point.loads, c.loads);
    EXPECT_EQ(point.x, c.x);
  }
}

// An object with a nested part, saved as a child element.
class Segment : public CQuorPersistImpl {
 public:
  Segment() : CQuorPersistImpl("Segment") {}
  void Save(JQuorSaver* saver) override {
    saver->AddAttribute("label", label);
    // The child's name is chosen by comparing addresses. Load repeats the same pairing, and the
    // two must change together or the points would be swapped or not found.
    for (const auto* end : {&from, &to}) {
      JQuorSaver* child = AddChild(saver, end == &from ? "from" : "to");
      child->AddAttribute("x", std::to_string(end->first));
      child->AddAttribute("y", std::to_string(end->second));
    }
  }
  void Load(JQuorLoader* loader) override {
    label = Attribute(loader, "label");
    for (auto* end : {&from, &to}) {
      // The lookup is by name, so the order of the children in the text does not matter.
      JQuorLoader* child = Child(loader, end == &from ? "from" : "to");
      end->first = std::stoi(Attribute(child, "x"));
      end->second = std::stoi(Attribute(child, "y"));
    }
  }
  std::string label;
  std::pair<int, int> from{0, 0}, to{0, 0};
};

TEST(Persist, NestedObjectRoundTrip) {
  Segment saved;
  // The label holds the characters that are written with a backslash in front: quote, angle
  // brackets, backslash and slash. Reading takes the backslashes off again.
  saved.label = "a \"b\" <c> \\ /";
  saved.from = {1, -2};
  saved.to = {30, 40};
  std::string xml;
  saved.PersistImpl(&xml);
  EXPECT_EQ(xml,
            "<Segment label=\"a \\\"b\\\" \\<c\\> \\\\ \\/\"><from x=\"1\" y=\"-2\"/><to x=\"30\" y=\"40\"/></Segment>");
  Segment restored;
  restored.Restore(xml);
  EXPECT_EQ(restored.label, saved.label);
  EXPECT_EQ(restored.from, saved.from);
  EXPECT_EQ(restored.to, saved.to);
  // This comes after the comparisons because it spoils the object: label becomes empty and from
  // becomes (1, 2) before the missing child throws.
  EXPECT_EQ(Outcome([&] { restored.Restore("<Segment label=\"\"><from x=\"1\" y=\"2\"/></Segment>"); }),
            "Unable to find element to.");
}

TEST(Persist, CopyAndAssignmentCarryTheRootName) {
  Point shape("Shape", 5, 6);
  Point copy(shape);
  Point assigned("Point", 1, 2);
  // Assigning through the base reference copies only the CQuorPersistImpl part. The root name
  // becomes Shape while x and y stay 1 and 2, whereas the copy above takes 5 and 6 as well.
  CQuorPersistImpl& helper = assigned;
  EXPECT_EQ(&(helper = shape), &helper);
  std::string xml;
  copy.PersistImpl(&xml);
  EXPECT_EQ(xml, "<Shape x=\"5\" y=\"6\"/>");
  // The string still holds the copy's text here, so the result also shows that PersistImpl
  // replaces the content and does not append.
  assigned.PersistImpl(&xml);
  EXPECT_EQ(xml, "<Shape x=\"1\" y=\"2\"/>");
}

}  // namespace
