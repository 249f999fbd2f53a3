// Looking attributes and children up by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// <r color="red" empty="" size="3"><Item/><size n="1"/></r>, built through
// the saver role.
class Lookup : public testing::Test {
 protected:
  // The name size is given to both an attribute and a child, so that a search in the wrong table
  // shows. The text is recorded last, once the tree is complete, for TearDown to compare with.
  void SetUp() override {
    root_ = CreateRoot("r");
    JQuorSaver* saver = AsSaver(root_.get());
    saver->AddAttribute("color", "red");
    saver->AddAttribute("empty", "");
    saver->AddAttribute("size", "3");
    AddChild(saver, "size")->AddAttribute("n", "1");
    AddChild(saver, "Item");
    loader_ = AsLoader(root_.get());
    before_ = Text(root_);
  }
  // A lookup, failed or not, changes nothing in the tree.
  void TearDown() override { EXPECT_EQ(Text(root_), before_); }

  // Owns the tree; loader_ is a borrowed pointer into it and is usable only while root_ holds the
  // element.
  Root root_;
  JQuorLoader* loader_ = nullptr;
  std::string before_;
};

TEST_F(Lookup, AttributeFoundOrNotFound) {
  struct Case {
    std::string name;
    std::string outcome;
    std::string value;  // when found
  };
  // The misses are near ones: another case, a prefix, a trailing space, a name that only a child
  // has. The empty name is an ordinary miss, and its message keeps the space before the full stop.
  const Case cases[] = {
      {"color", kNoException, "red"},
      {"empty", kNoException, ""},
      {"size", kNoException, "3"},
      {"Color", "Unable to find attribute Color.", ""},
      {"colo", "Unable to find attribute colo.", ""},
      {"color ", "Unable to find attribute color .", ""},
      {"Item", "Unable to find attribute Item.", ""},
      {"a<b", "Unable to find attribute a<b.", ""},
      {"", "Unable to find attribute .", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start value differs from every stored one, so finding the empty attribute, which must
    // write "", is told apart from a miss, which must write nothing.
    std::string value = "untouched";
    EXPECT_EQ(Outcome([&] { loader_->GetAttribute(c.name, &value); }), c.outcome);
    EXPECT_EQ(value, c.outcome == kNoException ? c.value : "untouched");
  }
}

TEST_F(Lookup, ElementFoundOrNotFound) {
  struct Case {
    std::string name;
    std::string outcome;
  };
  // Here color is the name that exists only as an attribute, the reverse of Item in the attribute
  // cases. The name a/b is looked up whole, not as a path.
  const Case cases[] = {
      {"size", kNoException},
      {"Item", kNoException},
      {"item", "Unable to find element item."},
      {"color", "Unable to find element color."},
      {"a/b", "Unable to find element a/b."},
      {"", "Unable to find element ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JQuorLoader* element = nullptr;
    EXPECT_EQ(Outcome([&] { loader_->GetElement(c.name, &element); }), c.outcome);
    if (c.outcome == kNoException) {
      // Stops the test here, before Name would be given a null element.
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(Name(element), c.name);
    } else {
      EXPECT_EQ(element, nullptr);
    }
  }
}

// The pointer starts at a real child, so a failed lookup that reset it to null would be noticed;
// starting from null, as the cases above do, cannot show that.
TEST_F(Lookup, FailedGetElementLeavesAnyPointerAsItWas) {
  JQuorLoader* const held = Child(loader_, "Item");
  JQuorLoader* element = held;
  EXPECT_EQ(Outcome([&] { loader_->GetElement("missing", &element); }), "Unable to find element missing.");
  EXPECT_EQ(element, held);
}

TEST_F(Lookup, EachOperationSearchesOnlyItsOwnTable) {
  EXPECT_EQ(Attribute(loader_, "size"), "3");
  JQuorLoader* child = Child(loader_, "size");
  EXPECT_EQ(Attribute(child, "n"), "1");
  EXPECT_NE(child, loader_);
}

// The missing names give the null signal too, not the "Unable to find" message, so the null check
// has to come before the search.
TEST_F(Lookup, NullOutParameterThrowsIntOneEvenWhenTheNameExists) {
  EXPECT_EQ(Outcome([&] { loader_->GetAttribute("color", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { loader_->GetAttribute("missing", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { loader_->GetElement("size", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { loader_->GetElement("missing", nullptr); }), kNullSignal);
}

TEST_F(Lookup, SameChildTwiceIsTheSamePointer) {
  JQuorLoader* first = Child(loader_, "size");
  JQuorLoader* second = Child(loader_, "size");
  // Both pointers are brought to one role before comparing, the second by way of the saver role.
  EXPECT_EQ(first, second);
  // The same object in every role.
  EXPECT_EQ(AsElement(first), AsElement(AsSaver(second)));
}

TEST(LookupChain, WalksDownAndEachLevelAnswersForItself) {
  // Each v holds its element's depth, so a lookup that answered from the wrong level would give
  // the wrong number: after the step to c, level is 2 and v must be "2".
  Root root = RestoreRoot("<a v=\"0\"><b v=\"1\"><c v=\"2\"><d v=\"3\"/></c></b><x/></a>");
  const char* const path[] = {"b", "c", "d"};
  JQuorLoader* at = AsLoader(root.get());
  EXPECT_EQ(Attribute(at, "v"), "0");
  int level = 0;
  for (const char* name : path) {
    SCOPED_TRACE(name);
    at = Child(at, name);
    ++level;
    EXPECT_EQ(Name(at), name);
    EXPECT_EQ(Attribute(at, "v"), std::to_string(level));
    // Only the root has a child x, so a search that fell back to an ancestor would find it here.
    EXPECT_EQ(Outcome([&] { Child(at, "x"); }), "Unable to find element x.");
  }
  // The loop ends at d, which has no children at all.
  EXPECT_EQ(Outcome([&] { Child(at, "e"); }), "Unable to find element e.");
}

TEST(LookupChain, RestoredAttributeNamesAreExact) {
  // One space separates attributes and the name then runs up to the equals sign. The second space
  // before lead and the one after trail therefore belong to the names, and a < does not end a
  // name.
  Root root = RestoreRoot("<r a<b=\"1\"  lead=\"2\" trail =\"3\"/>");
  JQuorLoader* loader = AsLoader(root.get());
  EXPECT_EQ(Attribute(loader, "a<b"), "1");
  EXPECT_EQ(Attribute(loader, " lead"), "2");
  EXPECT_EQ(Attribute(loader, "trail "), "3");
  EXPECT_EQ(Outcome([&] { Attribute(loader, "lead"); }), "Unable to find attribute lead.");
  EXPECT_EQ(Outcome([&] { Attribute(loader, "trail"); }), "Unable to find attribute trail.");
}

// The tables order their keys by unsigned bytes and then by length, as
// std::string does: names that first differ at every position up to three
// words long, on both sides of 0x80, added in reverse, come back sorted by
// the test's own std::string comparison, and each is found again, on the
// tree built and on the tree read back.
TEST(LookupOrder, KeysSortAsStandardStringsDo) {
  std::vector<std::string> names;
  for (std::size_t size = 1; size <= 24; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const char c : {'\x01', '\x7f', '\x80', '\xff'}) {
        std::string name(size, 'm');
        name[at] = c;
        names.push_back(name);
      }
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  Root root = CreateRoot("r");
  JQuorSaver* saver = AsSaver(root.get());
  for (auto it = names.rbegin(); it != names.rend(); ++it) saver->AddAttribute(*it, *it);
  std::string expected = "<r";
  for (const std::string& name : names) expected += " " + name + "=\"" + name + "\"";
  expected += "/>";
  EXPECT_EQ(Text(root), expected);
  Root read = RestoreRoot(expected);
  for (JQuorLoader* loader : {AsLoader(root.get()), AsLoader(read.get())}) {
    for (const std::string& name : names) ASSERT_EQ(Attribute(loader, name), name);
    EXPECT_EQ(Outcome([&] { Attribute(loader, std::string(25, 'm')); }),
              "Unable to find attribute " + std::string(25, 'm') + ".");
  }
}

#if defined(__linux__)
// The library compares its keys with a memcmp of its own. It must stay
// inside the library: taken for the process's, it would serve every other
// caller's comparisons too.
TEST(LookupOrder, TheLibrarysOwnMemcmpStaysInside) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::memcmp), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  EXPECT_EQ(std::string(info.dli_fname).find("libquorxml"), std::string::npos) << info.dli_fname;
}
#endif

}  // namespace
