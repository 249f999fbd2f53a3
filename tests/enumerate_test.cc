// Reading trees whose names the reader does not know: the attribute and
// child ranges, presence tests, and the conventions for lists.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// Every attribute and element of the tree below `root`, depth first, as
// "path@name=value" and "path/" lines, found without knowing any name.
std::vector<std::string> Walk(JQuorLoader* root) {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, JQuorLoader*>> work{{Name(root), root}};
  while (!work.empty()) {
    auto [path, element] = work.back();
    work.pop_back();
    lines.push_back(path + "/");
    for (const auto& [name, value] : CQuorAttributes(element)) lines.push_back(path + "@" + name + "=" + value);
    const CQuorChildren children(element);
    std::vector<std::pair<std::string, JQuorLoader*>> found;
    for (const auto& [name, child] : children) found.emplace_back(path + "/" + name, child);
    // Visited in table order: the last pushed is taken first.
    work.insert(work.end(), found.rbegin(), found.rend());
  }
  return lines;
}

TEST(Enumerate, ReadsEveryNameOfARestoredTextInTableOrder) {
  Root root = RestoreRoot(kSceneText);
  const std::vector<std::string> expected = {
      "Scene/",
      "Scene@Title=A \"quoted\" <b>",
      "Scene@file=C:\\tmp/x",
      "Scene@units=mm",
      "Scene/Light/",
      "Scene/group/",
      "Scene/group/shape/",
      "Scene/group/shape@kind=sphere",
      "Scene/shape/",
      "Scene/shape@kind=box",
  };
  EXPECT_EQ(expected, Walk(AsLoader(root.get())));
}

TEST(Enumerate, OrderIsUnsignedByteOrderAsInTheText) {
  Root root = RestoreRoot("<r B=\"1\" a=\"2\" a0=\"3\" \xC3\xA9=\"4\"><Z/><\xD0\x96/><z/></r>");
  std::vector<std::string> attributes;
  for (const auto& entry : CQuorAttributes(root.get())) attributes.push_back(entry.first);
  EXPECT_EQ((std::vector<std::string>{"B", "a", "a0", "\xC3\xA9"}), attributes);
  std::vector<std::string> children;
  for (const auto& child : CQuorChildren(root.get())) children.push_back(child.name);
  EXPECT_EQ((std::vector<std::string>{"Z", "z", "\xD0\x96"}), children);
  EXPECT_EQ(4u, CQuorAttributes(root.get()).size());
  EXPECT_EQ(3u, CQuorChildren(root.get()).size());
}

TEST(Enumerate, PresenceWithoutExceptions) {
  // An attribute and a child share the name size; each test sees its own table.
  Root root = RestoreRoot("<r color=\"red\" empty=\"\" size=\"3\"><Item/><size n=\"1\"/></r>");
  JQuorLoader* loader = AsLoader(root.get());
  const CQuorAttributes attributes(loader);
  const CQuorChildren children(loader);
  struct Case {
    std::string name;
    bool attribute;
    bool child;
  };
  const Case cases[] = {
      {"color", true, false}, {"Color", false, false}, {"empty", true, false}, {"size", true, true},
      {"Item", false, true},  {"item", false, false},  {"", false, false},     {"a<b", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.attribute, attributes.Contains(c.name));
    EXPECT_EQ(c.child, children.Contains(c.name));
    EXPECT_EQ(c.attribute, attributes.Find(c.name) != nullptr);
    EXPECT_EQ(c.child, children.Find(c.name) != nullptr);
  }
  ASSERT_NE(nullptr, attributes.Find("empty"));
  EXPECT_EQ("", *attributes.Find("empty"));
  EXPECT_EQ("3", *attributes.Find("size"));
  // The same borrowed child that GetElement hands out.
  EXPECT_EQ(Child(loader, "size"), children.Find("size"));
  EXPECT_EQ("1", Attribute(children.Find("size"), "n"));
  // Nothing was added by looking.
  EXPECT_EQ("<r color=\"red\" empty=\"\" size=\"3\"><Item/><size n=\"1\"/></r>", Text(root));
}

TEST(Enumerate, ReachableFromEveryRole) {
  Root root = CreateRoot("r");
  JQuorSaver* saver = AsSaver(root.get());
  JQuorSaver* child = AddChild(saver, "c");
  child->AddAttribute("k", "v");
  EXPECT_EQ(1u, CQuorChildren(root.get()).size());
  EXPECT_EQ(1u, CQuorChildren(saver).size());
  EXPECT_EQ(1u, CQuorChildren(AsLoader(root.get())).size());
  EXPECT_TRUE(CQuorAttributes(child).Contains("k"));
  CQuorElement constructed;
  constructed.AddAttribute("x", "1");
  EXPECT_TRUE(CQuorAttributes(&constructed).Contains("x"));
  EXPECT_TRUE(CQuorChildren(&constructed).empty());
}

// A client's own implementation of a role has no tables to show.
class ForeignLoader : public JQuorLoader {
 public:
  void GetAttribute(std::string, std::string*) override {}
  void GetElement(std::string, JQuorLoader**) override {}
};

TEST(Enumerate, NullAndForeignRolesAreRefused) {
  const std::string foreign = "Cannot enumerate an element that the class library did not create.";
  ForeignLoader loader;
  EXPECT_EQ(kNullSignal, Outcome([] { CQuorAttributes(static_cast<JQuorLoader*>(nullptr)); }));
  EXPECT_EQ(kNullSignal, Outcome([] { CQuorChildren(static_cast<JQuorElement*>(nullptr)); }));
  EXPECT_EQ(kNullSignal, Outcome([] { CQuorAttributes(static_cast<CQuorElement*>(nullptr)); }));
  EXPECT_EQ(foreign, Outcome([&] { CQuorAttributes{&loader}; }));
  EXPECT_EQ(foreign, Outcome([&] { CQuorChildren{&loader}; }));
}

TEST(Enumerate, ViewsFollowAdditionsAndStayValid) {
  Root root = CreateRoot("r");
  JQuorSaver* saver = AsSaver(root.get());
  saver->AddAttribute("b", "2");
  AddChild(saver, "n2");
  const CQuorAttributes attributes(root.get());
  const CQuorChildren children(root.get());
  auto firstAttribute = attributes.begin();
  auto firstChild = children.begin();
  saver->AddAttribute("a", "1");
  saver->AddAttribute("c", "3");
  AddChild(saver, "n1");
  // Earlier iterators still point where they did.
  EXPECT_EQ("b", firstAttribute->first);
  EXPECT_EQ("n2", (*firstChild).name);
  std::string seen;
  for (const auto& [name, value] : attributes) seen += name + value;
  EXPECT_EQ("a1b2c3", seen);
  std::vector<std::string> names;
  for (const auto& child : children) names.push_back(child.name);
  EXPECT_EQ((std::vector<std::string>{"n1", "n2"}), names);
  EXPECT_EQ(2, std::distance(children.begin(), children.end()));
  // A failed addition shows nothing new.
  EXPECT_NE(kNoException, Outcome([&] { saver->AddAttribute("a", "again"); }));
  EXPECT_EQ(3u, attributes.size());
  EXPECT_TRUE(CQuorAttributes(root.get()).begin() == attributes.begin());
}

// The children's iterator steps as a forward iterator does: the prefix
// step returns the iterator itself, moved; the postfix step moves it and
// returns a copy of where it stood before; copies move independently.
TEST(Enumerate, ChildIteratorStepsForwardBothWays) {
  Root root = RestoreRoot("<r><a/><b/><c/></r>");
  const CQuorChildren children(root.get());
  auto it = children.begin();
  const auto before = it++;
  EXPECT_EQ("a", (*before).name);
  EXPECT_EQ("b", (*it).name);
  EXPECT_TRUE(before == children.begin());
  EXPECT_TRUE(before != it);
  auto& stepped = ++it;
  EXPECT_EQ(&stepped, &it);
  EXPECT_EQ("c", (*it).name);
  EXPECT_EQ("c", (*it++).name);
  EXPECT_TRUE(it == children.end());
  auto copy = before;
  ++copy;
  EXPECT_EQ("a", (*before).name) << "a copy stepped on its own";
  EXPECT_EQ("b", (*copy).name);
  EXPECT_EQ("b", (*std::next(children.begin())).name);
  EXPECT_EQ(Child(AsLoader(root.get()), "b"), (*copy).element);
}

// Lists: names are unique keys, so items are numbered. Zero-padded numbers
// read back in their order; unpadded ones sort as text.
TEST(Enumerate, NumberedListsReadBackInOrderWhenZeroPadded) {
  Root root = CreateRoot("List");
  JQuorSaver* saver = AsSaver(root.get());
  saver->AddAttribute("count", "12");
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Item%04d", i);
    AddChild(saver, name)->AddAttribute("value", std::to_string(i * i));
  }
  Root restored = RestoreRoot(Text(root));
  std::vector<std::string> values;
  for (const auto& [name, item] : CQuorChildren(restored.get())) values.push_back(Attribute(item, "value"));
  const std::vector<std::string> squares = {"1", "4", "9", "16", "25", "36", "49", "64", "81", "100", "121", "144"};
  EXPECT_EQ(squares, values);
  EXPECT_EQ("12", *CQuorAttributes(restored.get()).Find("count"));

  Root unpadded = RestoreRoot("<List><Item1/><Item10/><Item2/></List>");
  std::vector<std::string> order;
  for (const auto& child : CQuorChildren(unpadded.get())) order.push_back(child.name);
  EXPECT_EQ((std::vector<std::string>{"Item1", "Item10", "Item2"}), order);
}

TEST(Enumerate, ADeepTreeWalksWithoutRecursion) {
  std::string text;
  const std::size_t depth = 100000;
  text.reserve(depth * 8);
  for (std::size_t i = 0; i < depth; ++i) text += "<e>";
  for (std::size_t i = 0; i < depth; ++i) text += "</e>";
  Root root = RestoreRoot(text);
  std::size_t levels = 0;
  for (JQuorLoader* at = AsLoader(root.get()); at != nullptr; at = CQuorChildren(at).Find("e")) ++levels;
  EXPECT_EQ(depth, levels);
}

// The text tests/data/utf8_values.qxml is what the class library writes on
// this platform for the tree below; the COM server's clients read the same
// file and expect the same characters.
TEST(Enumerate, Utf8ValuesAreWrittenAsTheSharedFixture) {
  const char* source = std::getenv("QUORXML_SOURCE_DIR");
  ASSERT_NE(nullptr, source);
  std::string path = std::string(source) + "/tests/data/utf8_values.qxml";
#ifdef _WIN32
  // Under Wine the Unix file system is drive Z:.
  if (path[0] == '/') path = "Z:" + path;
#endif
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open the fixture";
  const std::string fixture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  Root root = CreateRoot("Note");
  JQuorSaver* saver = AsSaver(root.get());
  saver->AddAttribute("title", "\xD0\x96 \xE4\xB8\xAD");                 // Ж 中
  saver->AddAttribute("author", "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0");     // Анна
  saver->AddAttribute("greeting", "\xE4\xBD\xA0\xE5\xA5\xBD");           // 你好
  saver->AddAttribute("mood", "\xF0\x9F\x98\x80 ok");                    // U+1F600
  saver->AddAttribute("\xE5\x90\x8D", "\xE5\x80\xBC");                   // 名 = 值
  AddChild(saver, "\xE4\xB8\xAD\xE6\x96\x87");                           // 中文
  AddChild(saver, "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xB4\xD0\xB5\xD0\xBB")->AddAttribute("n", "1");  // Раздел
  EXPECT_EQ(fixture, Text(root));
  Root restored = RestoreRoot(fixture);
  EXPECT_EQ(fixture, Text(restored));
  EXPECT_EQ("\xF0\x9F\x98\x80 ok", *CQuorAttributes(restored.get()).Find("mood"));
}

}  // namespace
