// Building a tree: the naming rule for element names, giving an element its
// name, adding attributes and children, and the failures of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_cases.h"
#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// Names that the naming rule accepts (everything without \ / " < >) and that
// read back: everything but a space.
const std::string kAcceptedNames[] = {
    "",
    "a",
    "x=y",
    "a&b",
    "#1",
    "'single'",
    "\t\r\n",
    std::string("nul\0inside", 10),
    "\x7f\x80\xff",
    std::string(10000, 'n'),
};

// Names that it refuses: one reserved character first, in the middle, last,
// or alone, and several at once.
std::vector<std::string> RefusedNames() {
  std::vector<std::string> names;
  for (char reserved : std::string("\\/\"<>")) {
    const std::string r(1, reserved);
    names.push_back(r);
    names.push_back(r + "name");
    names.push_back("na" + r + "me");
    names.push_back("name" + r);
  }
  names.push_back("A/B");
  names.push_back("<tag>");
  names.push_back(std::string(5000, 'x') + "\"");
  return names;
}

TEST(Naming, DefaultConstructedElementHasTheEmptyName) {
  CQuorElement element;
  EXPECT_EQ(Name(&element), "");
  EXPECT_EQ(Text(&element), "</>");
}

TEST(Naming, InitAndInitRootAcceptNamesWithoutReservedCharacters) {
  for (const std::string& name : kAcceptedNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    CQuorElement viaInit;
    EXPECT_EQ(Outcome([&] { viaInit.Init(name); }), kNoException);
    EXPECT_EQ(Name(&viaInit), name);
    CQuorElement viaInitRoot;
    EXPECT_EQ(Outcome([&] { viaInitRoot.InitRoot(name); }), kNoException);
    EXPECT_EQ(Name(&viaInitRoot), name);
  }
}

TEST(Naming, InitAndInitRootRefuseReservedCharactersAndKeepTheOldName) {
  for (const std::string& name : RefusedNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    CQuorElement element;
    element.Init("before");
    EXPECT_EQ(Outcome([&] { element.Init(name); }), kInvalidName);
    EXPECT_EQ(Name(&element), "before");
    EXPECT_EQ(Outcome([&] { element.InitRoot(name); }), kInvalidName);
    EXPECT_EQ(Name(&element), "before");
  }
}

TEST(Naming, AddElementAppliesTheSameRule) {
  for (const std::string& name : kAcceptedNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    CQuorElement parent;
    JQuorSaver* child = nullptr;
    EXPECT_EQ(Outcome([&] { parent.AddElement(name, &child); }), kNoException);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Name(AsElement(child)), name);
  }
  for (const std::string& name : RefusedNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    CQuorElement parent;
    parent.Init("p");
    JQuorSaver* const sentinel = &parent;
    JQuorSaver* child = sentinel;
    EXPECT_EQ(Outcome([&] { parent.AddElement(name, &child); }), kInvalidName);
    EXPECT_EQ(child, sentinel);
    EXPECT_EQ(Text(&parent), "<p/>");
  }
}

// A name with a space would be written <a b/> and read back cut at the space,
// so every operation that names an element refuses it and changes nothing.
TEST(Naming, NamesThatWouldNotReadBackAreRefusedEverywhere) {
  CQuorXMLFactory factory;
  for (const UnreadableName& c : kUnreadableElementNames) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    CQuorElement element;
    element.Init("before");
    EXPECT_EQ(Outcome([&] { element.Init(c.name); }), c.message);
    EXPECT_EQ(Outcome([&] { element.InitRoot(c.name); }), c.message);
    EXPECT_EQ(Name(&element), "before");

    JQuorSaver* const sentinel = &element;
    JQuorSaver* child = sentinel;
    EXPECT_EQ(Outcome([&] { element.AddElement(c.name, &child); }), c.message);
    EXPECT_EQ(child, sentinel);
    EXPECT_EQ(Text(&element), "<before/>");

    JQuorElement* const held = &element;
    JQuorElement* root = held;
    EXPECT_EQ(Outcome([&] { factory.CreateRootElement(c.name, &root); }), c.message);
    EXPECT_EQ(root, held);
  }
  // The naming rule comes first: a name with a space and a reserved
  // character gets the naming rule's message.
  CQuorElement element;
  EXPECT_EQ(Outcome([&] { element.Init("a b/"); }), kInvalidName);
  EXPECT_EQ(Outcome([&] { element.Init("a\\ b"); }), kInvalidName);
}

// Names read from text are not checked: what the reader made of the text,
// the writer writes back identically, escaped spaces included.
TEST(Naming, NamesReadFromTextAreKeptAsRead) {
  Root root = RestoreRoot("<a\\ b k=\"v\"><c\\ d/></a\\ b>");
  EXPECT_EQ(Name(root.get()), "a\\ b");
  EXPECT_EQ(Text(root), "<a\\ b k=\"v\"><c\\ d/></a\\ b>");
  CQuorElement copy(*static_cast<CQuorElement*>(root.get()));
  EXPECT_EQ(Text(&copy), Text(root));
}

// A child's parent holds it under its name: Init and InitRoot refuse another
// name (the naming rule first) and take the same name again. Children read
// from text and children of copies are held alike.
TEST(Naming, ChildrenKeepTheNameTheirParentHoldsThemUnder) {
  CQuorElement parent;
  parent.Init("p");
  AddChild(&parent, "c");
  AddChild(&parent, "m");
  unsigned int position = 0;
  parent.LoadElement("<p><r/></p>", &position);
  CQuorElement copy(parent);
  for (CQuorElement* tree : {&parent, &copy}) {
    for (const char* name : {"c", "r"}) {
      SCOPED_TRACE(name);
      CQuorElement* child = dynamic_cast<CQuorElement*>(Child(tree, name));
      ASSERT_NE(child, nullptr);
      const std::string before = Text(tree);
      const std::string refusal = "Cannot rename a child element to z: its parent holds the child under its present name.";
      EXPECT_EQ(Outcome([&] { child->Init("z"); }), refusal);
      EXPECT_EQ(Outcome([&] { child->InitRoot("z"); }), refusal);
      EXPECT_EQ(Outcome([&] { child->Init("m"); }),
                "Cannot rename a child element to m: its parent holds the child under its present name.");
      EXPECT_EQ(Outcome([&] { child->Init("z/"); }), kInvalidName);
      EXPECT_EQ(Outcome([&] { child->Init(name); }), kNoException);
      EXPECT_EQ(Outcome([&] { child->InitRoot(name); }), kNoException);
      EXPECT_EQ(Text(tree), before);
    }
  }
  // The root itself is renamed as ever.
  parent.Init("q");
  EXPECT_EQ(Text(&parent), "<q><c/><m/><r/></q>");
}

TEST(Naming, RenamingKeepsAttributesAndChildren) {
  CQuorElement element;
  element.InitRoot("first");
  element.AddAttribute("k", "v");
  AddChild(&element, "c");
  element.Init("second");
  EXPECT_EQ(Text(&element), "<second k=\"v\"><c/></second>");
  element.InitRoot("");
  EXPECT_EQ(Text(&element), "< k=\"v\"><c/></>");
}

TEST(Attributes, NamesAreNotSubjectToTheNamingRule) {
  CQuorElement element;
  element.Init("r");
  for (const std::string name : kReadableAttributeNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(Outcome([&] { element.AddAttribute(name, "v" + name); }), kNoException);
    EXPECT_EQ(Attribute(&element, name), "v" + name);
  }
}

// An attribute name that the reader would cut at an equals sign, or whose
// trailing backslash would escape the writer's equals sign, is refused; the
// table stays as it was, and readability is tested before uniqueness.
TEST(Attributes, NamesThatWouldNotReadBackAreRefused) {
  for (const UnreadableName& c : kUnreadableAttributeNames) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    CQuorElement element;
    element.Init("r");
    element.AddAttribute("k", "v");
    EXPECT_EQ(Outcome([&] { element.AddAttribute(c.name, "1"); }), c.message);
    EXPECT_EQ(Text(&element), "<r k=\"v\"/>");
  }
}

TEST(Attributes, DuplicateIsRefusedAndTheFirstValueStays) {
  CQuorElement element;
  element.Init("r");
  element.AddAttribute("version", "2");
  EXPECT_EQ(Outcome([&] { element.AddAttribute("version", "3"); }), "Attribute name version is not unique.");
  EXPECT_EQ(Attribute(&element, "version"), "2");
  EXPECT_EQ(Text(&element), "<r version=\"2\"/>");
}

TEST(Attributes, DuplicateMessageHoldsTheNameVerbatim) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"", "Attribute name  is not unique."},
      {"a<\"b>", "Attribute name a<\"b> is not unique."},
      {"%1", "Attribute name %1 is not unique."},
      {"two words", "Attribute name two words is not unique."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    CQuorElement element;
    element.AddAttribute(c.name, "first");
    EXPECT_EQ(Outcome([&] { element.AddAttribute(c.name, "second"); }), c.message);
    EXPECT_EQ(Attribute(&element, c.name), "first");
  }
}

TEST(Attributes, NamesAndValuesAreCaseSensitiveAndAnyBytes) {
  CQuorElement element;
  element.AddAttribute("Color", "red");
  element.AddAttribute("color", "");
  element.AddAttribute(std::string("\0", 1), std::string("\0\xff", 2));
  EXPECT_EQ(Attribute(&element, "Color"), "red");
  EXPECT_EQ(Attribute(&element, "color"), "");
  EXPECT_EQ(Attribute(&element, std::string("\0", 1)), std::string("\0\xff", 2));
}

TEST(Elements, NewChildIsEmptyAndNamedAsAdded) {
  CQuorElement parent;
  parent.Init("p");
  JQuorSaver* child = AddChild(&parent, "Item");
  EXPECT_EQ(Name(AsElement(child)), "Item");
  EXPECT_EQ(Text(child), "<Item/>");
  EXPECT_EQ(Child(&parent, "Item"), AsLoader(child));
}

TEST(Elements, DuplicateIsRefusedAndThePointerKept) {
  CQuorElement parent;
  parent.Init("p");
  JQuorSaver* first = AddChild(&parent, "Section");
  first->AddAttribute("n", "1");
  JQuorSaver* second = first;
  EXPECT_EQ(Outcome([&] { parent.AddElement("Section", &second); }), "Element name Section is not unique.");
  EXPECT_EQ(second, first);
  EXPECT_EQ(Text(&parent), "<p><Section n=\"1\"/></p>");
}

TEST(Elements, NamesAreCaseSensitive) {
  CQuorElement parent;
  parent.Init("p");
  JQuorSaver* upper = AddChild(&parent, "Item");
  JQuorSaver* lower = AddChild(&parent, "item");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(Text(&parent), "<p><Item/><item/></p>");
}

TEST(Elements, AttributeAndChildMayShareAName) {
  CQuorElement parent;
  parent.Init("p");
  parent.AddAttribute("size", "3");
  JQuorSaver* child = nullptr;
  EXPECT_EQ(Outcome([&] { parent.AddElement("size", &child); }), kNoException);
  EXPECT_EQ(Outcome([&] { parent.AddAttribute("size", "4"); }), "Attribute name size is not unique.");
  EXPECT_EQ(Text(&parent), "<p size=\"3\"><size/></p>");
}

// The null check comes before anything is looked at: whatever the name, a
// null out-parameter gives the null-argument signal and adds nothing.
TEST(Elements, NullOutParameterThrowsIntOneBeforeTheNameIsLookedAt) {
  CQuorElement parent;
  parent.Init("p");
  AddChild(&parent, "used");
  for (const std::string name : {"fresh", "used", "bad/name", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome([&] { parent.AddElement(name, nullptr); }), kNullSignal);
  }
  EXPECT_EQ(Text(&parent), "<p><used/></p>");
  EXPECT_EQ(Outcome([&] { parent.GetName(nullptr); }), kNullSignal);
}

// A name that breaks the rule and is also in use fails for the rule. Only
// the reader can store such a name, since it does not check names.
TEST(Elements, NamingRuleIsTestedBeforeUniqueness) {
  CQuorElement parent;
  unsigned int position = 0;
  parent.LoadElement("<p><a\"b/></p>", &position);
  ASSERT_EQ(Name(Child(&parent, "a\"b")), "a\"b");
  JQuorSaver* child = nullptr;
  EXPECT_EQ(Outcome([&] { parent.AddElement("a\"b", &child); }), kInvalidName);
  EXPECT_EQ(child, nullptr);
}

TEST(Building, DocumentWithSectionsStepByStep) {
  Root root = CreateRoot("Document");
  JQuorSaver* saver = AsSaver(root.get());
  ASSERT_NE(saver, nullptr);

  saver->AddAttribute("version", "2");
  JQuorSaver* s = AddChild(saver, "Section");
  s->AddAttribute("title", "Intro");

  JQuorSaver* t = saver;
  EXPECT_EQ(Outcome([&] { saver->AddElement("Section", &t); }), "Element name Section is not unique.");
  EXPECT_EQ(t, saver);

  saver->AddAttribute("author", "");
  JQuorSaver* u = nullptr;
  EXPECT_EQ(Outcome([&] { saver->AddElement("A/B", &u); }), kInvalidName);
  EXPECT_EQ(u, nullptr);

  EXPECT_EQ(Text(root), "<Document author=\"\" version=\"2\"><Section title=\"Intro\"/></Document>");
  JQuorLoader* section = Child(AsLoader(root.get()), "Section");
  EXPECT_EQ(section, AsLoader(s));
  EXPECT_EQ(Attribute(section, "title"), "Intro");
}

TEST(Building, ThreeLevelTreeIsDestroyedWithItsRoot) {
  // Run under the leak checker, a missed child shows as a leak.
  Root root = CreateRoot("r");
  JQuorSaver* saver = AsSaver(root.get());
  for (const char* name : {"c", "a", "b"}) {
    JQuorSaver* child = AddChild(saver, name);
    child->AddAttribute("x", name);
    for (const char* grand : {"z", "y"}) AddChild(child, grand)->AddAttribute("g", grand);
  }
  EXPECT_EQ(Text(root),
            "<r><a x=\"a\"><y g=\"y\"/><z g=\"z\"/></a><b x=\"b\"><y g=\"y\"/><z g=\"z\"/></b>"
            "<c x=\"c\"><y g=\"y\"/><z g=\"z\"/></c></r>");
  root.reset();
}

}  // namespace
