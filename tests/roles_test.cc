// QuorResult as clients catch it, the three roles of an element with casts
// and deletes through each, and copying elements.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "quorxml/quorxml.h"
#include "sanitizers.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

TEST(QuorResult, IsNotCaughtAsStdException) {
  CQuorElement element;
  JQuorSaver* child = nullptr;
  std::string caughtBy = "nothing";
  try {
    element.AddElement("a/b", &child);
  } catch (const std::exception&) {
    caughtBy = "std::exception";
  } catch (const QuorResult& result) {
    caughtBy = std::string("QuorResult: ") + result.what();
  }
  EXPECT_EQ(caughtBy, "QuorResult: Element name contains invalid character");
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
#endif
TEST(QuorResult, CaughtByValueIsACopyWithTheSameText) {
  CQuorElement element;
  std::string text;
  try {
    std::string value;
    element.GetAttribute("missing", &value);
  } catch (QuorResult copy) {
    text = copy.what();
    // A copy of the copy outlives nothing it depends on.
    std::unique_ptr<QuorResult> again(new QuorResult(copy));
    EXPECT_EQ(std::string(again->what()), text);
  }
  EXPECT_EQ(text, "Unable to find attribute missing.");
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(QuorResult, NullSignalIsAnIntNotAQuorResult) {
  CQuorElement element;
  std::string caughtBy = "nothing";
  try {
    element.GetName(nullptr);
  } catch (const QuorResult&) {
    caughtBy = "QuorResult";
  } catch (int value) {
    caughtBy = "int " + std::to_string(value);
  }
  EXPECT_EQ(caughtBy, "int 1");
}

TEST(Roles, CrossCastsReachTheSameElement) {
  Root root = CreateRoot("r");
  JQuorSaver* saver = dynamic_cast<JQuorSaver*>(root.get());
  ASSERT_NE(saver, nullptr);
  saver->AddAttribute("k", "v");
  JQuorLoader* loader = dynamic_cast<JQuorLoader*>(root.get());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(Attribute(loader, "k"), "v");
  EXPECT_EQ(dynamic_cast<JQuorElement*>(loader), root.get());
  EXPECT_EQ(dynamic_cast<JQuorLoader*>(saver), loader);
  EXPECT_NE(dynamic_cast<CQuorElement*>(root.get()), nullptr);

  // A child's saver role, from AddElement, leads to its other roles; its
  // loader role is what GetElement hands out.
  JQuorSaver* child = AddChild(saver, "c");
  JQuorElement* childElement = dynamic_cast<JQuorElement*>(child);
  ASSERT_NE(childElement, nullptr);
  EXPECT_EQ(Name(childElement), "c");
  EXPECT_EQ(dynamic_cast<JQuorLoader*>(child), Child(loader, "c"));
  EXPECT_EQ(dynamic_cast<JQuorSaver*>(Child(loader, "c")), child);
}

enum class Role { kElement, kLoader, kSaver };

void PrintTo(Role role, std::ostream* os) {
  *os << (role == Role::kElement ? "JQuorElement*" : role == Role::kLoader ? "JQuorLoader*" : "JQuorSaver*");
}

class DeleteThrough : public testing::TestWithParam<Role> {
 protected:
  static void Delete(JQuorElement* element, Role role) {
    switch (role) {
      case Role::kElement: delete element; break;
      case Role::kLoader: delete AsLoader(element); break;
      case Role::kSaver: delete AsSaver(element); break;
    }
  }
  static void Fill(JQuorElement* element) {
    JQuorSaver* saver = AsSaver(element);
    saver->AddAttribute("a", std::string(100, 'a'));
    for (const char* name : {"x", "y", "z"}) {
      JQuorSaver* child = AddChild(saver, name);
      child->AddAttribute("b", std::string(100, 'b'));
      AddChild(AddChild(child, "g"), "h");
    }
  }
};

// Under the leak checker, anything of the tree left behind shows; without
// it the test could only pass, so it runs there alone. The allocation test
// program counts the blocks of the same trees where the library allocates
// through the program's operator new.
TEST_P(DeleteThrough, RoleDestroysTheWholeTree) {
#if !QUORXML_TEST_ASAN
  GTEST_SKIP() << "asserts through the leak checker of the sanitizer build; Allocation.DeletingThroughAnyRole"
                  "FreesTheWholeTree counts the blocks elsewhere";
#endif
  CQuorXMLFactory factory;
  JQuorElement* created = nullptr;
  factory.CreateRootElement("r", &created);
  Fill(created);
  Delete(created, GetParam());

  JQuorElement* restored = nullptr;
  factory.RestoreElement("<r><a><b><c/></b></a><d e=\"f\"/></r>", &restored);
  Delete(restored, GetParam());

  CQuorElement* constructed = new CQuorElement;
  Fill(constructed);
  Delete(constructed, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Roles, DeleteThrough, testing::Values(Role::kElement, Role::kLoader, Role::kSaver),
                         [](const testing::TestParamInfo<Role>& info) {
                           switch (info.param) {
                             case Role::kElement: return "Element";
                             case Role::kLoader: return "Loader";
                             case Role::kSaver: return "Saver";
                           }
                           return "Unknown";
                         });

const char kSource[] = "<src a=\"1\" b=\"\\\"q\\\"\"><c1 x=\"1\"><g/></c1><c2/></src>";

class Copying : public testing::Test {
 protected:
  void SetUp() override {
    source_.reset(new CQuorElement);
    unsigned int position = 0;
    source_->LoadElement(kSource, &position);
    ASSERT_EQ(Text(source_.get()), kSource);
  }

  // Changes `element` at its root and in a grandchild.
  static void Modify(CQuorElement& element) {
    element.AddAttribute("added", "1");
    AddChild(AsSaver(Child(Child(&element, "c1"), "g")), "new");
  }

  std::unique_ptr<CQuorElement> source_;
};

TEST_F(Copying, CopyConstructorCopiesTheWholeSubtree) {
  CQuorElement copy(*source_);
  EXPECT_EQ(Text(&copy), kSource);
  EXPECT_NE(Child(&copy, "c1"), Child(source_.get(), "c1"));
  EXPECT_NE(Child(Child(&copy, "c1"), "g"), Child(Child(source_.get(), "c1"), "g"));

  Modify(copy);
  EXPECT_EQ(Text(source_.get()), kSource);
  const std::string modified = Text(&copy);
  EXPECT_EQ(modified, "<src a=\"1\" added=\"1\" b=\"\\\"q\\\"\"><c1 x=\"1\"><g><new/></g></c1><c2/></src>");

  source_.reset();
  EXPECT_EQ(Text(&copy), modified);
}

TEST_F(Copying, AssignmentReplacesEverythingAndCopiesDeeply) {
  CQuorElement target;
  target.Init("target");
  target.AddAttribute("old", "gone");
  AddChild(&target, "oldchild");
  CQuorElement& result = (target = *source_);
  EXPECT_EQ(&result, &target);
  EXPECT_EQ(Text(&target), kSource);

  Modify(*source_);
  EXPECT_EQ(Text(&target), kSource);
  Modify(target);
  const std::string modified = Text(&target);
  EXPECT_EQ(Text(source_.get()), modified);

  source_.reset();
  EXPECT_EQ(Text(&target), modified);
}

TEST_F(Copying, SelfAssignmentChangesNothing) {
  JQuorLoader* child = Child(source_.get(), "c1");
  CQuorElement& alias = *source_;
  *source_ = alias;
  EXPECT_EQ(Text(source_.get()), kSource);
  EXPECT_EQ(Child(source_.get(), "c1"), child);
}

// The source lies inside the target: it is copied before the target lets go
// of its old subtree, which holds the source.
TEST_F(Copying, SubtreeAssignedToItsAncestor) {
  CQuorElement* c1 = dynamic_cast<CQuorElement*>(Child(source_.get(), "c1"));
  ASSERT_NE(c1, nullptr);
  *source_ = *c1;
  EXPECT_EQ(Text(source_.get()), "<c1 x=\"1\"><g/></c1>");
}

// The target lies inside the source: the copy holds the target's old
// content, and the target ends up holding a copy of the whole old tree.
TEST_F(Copying, AncestorAssignedToItsDescendant) {
  CQuorElement* g = dynamic_cast<CQuorElement*>(Child(Child(source_.get(), "c1"), "g"));
  ASSERT_NE(g, nullptr);
  *g = *source_;
  // g is held by c1 under its name, and keeps it: it takes the attributes
  // and children of the old tree.
  const std::string copied = "<g a=\"1\" b=\"\\\"q\\\"\"><c1 x=\"1\"><g/></c1><c2/></g>";
  EXPECT_EQ(Text(g), copied);
  EXPECT_EQ(Text(source_.get()), std::string("<src a=\"1\" b=\"\\\"q\\\"\"><c1 x=\"1\">") + copied + "</c1><c2/></src>");
  EXPECT_EQ(Name(Child(Child(source_.get(), "c1"), "g")), "g");
}

// Key and name of a child never differ, so a copy finds each child under
// the name it gives; reading into a child under another name is refused.
TEST_F(Copying, ChildrenKeepKeyAndNameInTheCopy) {
  unsigned int position = 0;
  JQuorElement* c2 = AsElement(Child(source_.get(), "c2"));
  EXPECT_NE(Outcome([&] { c2->LoadElement("<a2 k=\"v\"/>", &position); }), kNoException);
  c2->LoadElement("<c2 k=\"v\"/>", &position);
  const std::string text = Text(source_.get());
  CQuorElement copy(*source_);
  EXPECT_EQ(Text(&copy), text);
  EXPECT_EQ(Name(Child(&copy, "c2")), "c2");
  EXPECT_EQ(Attribute(Child(&copy, "c2"), "k"), "v");
}

// Assignment between siblings: each keeps its name, so the parent's children
// stay unique and sorted, and the text reads back the same.
TEST_F(Copying, SiblingAssignedToSiblingKeepsItsName) {
  CQuorElement* c1 = dynamic_cast<CQuorElement*>(Child(source_.get(), "c1"));
  CQuorElement* c2 = dynamic_cast<CQuorElement*>(Child(source_.get(), "c2"));
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  *c2 = *c1;
  EXPECT_EQ(Name(c2), "c2");
  const std::string text = "<src a=\"1\" b=\"\\\"q\\\"\"><c1 x=\"1\"><g/></c1><c2 x=\"1\"><g/></c2></src>";
  EXPECT_EQ(Text(source_.get()), text);
  EXPECT_EQ(Text(RestoreRoot(text)), text);

  // A root assigned to a child: the child takes everything but the name.
  CQuorElement other;
  other.Init("other");
  other.AddAttribute("k", "v");
  *c1 = other;
  EXPECT_EQ(Text(source_.get()), "<src a=\"1\" b=\"\\\"q\\\"\"><c1 k=\"v\"/><c2 x=\"1\"><g/></c2></src>");

  // A child assigned to a root: roots take the name as well.
  CQuorElement root;
  root.Init("root");
  root = *c2;
  EXPECT_EQ(Text(&root), "<c2 x=\"1\"><g/></c2>");
  // And a copy of a child is a root of its own, free to be renamed.
  CQuorElement copy(*c2);
  copy.Init("renamed");
  EXPECT_EQ(Text(&copy), "<renamed x=\"1\"><g/></renamed>");
}

}  // namespace
