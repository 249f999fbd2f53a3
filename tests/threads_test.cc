// Two threads may build under two different elements of one tree at the same
// time: their elements come from one pool, and nothing else is shared. Run
// under ThreadSanitizer (preset tsan) this shows any race between them.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "test_support.h"

namespace {

using namespace quorxml_test;

std::string Digits(int n) { return std::to_string(1000 + n).substr(1); }

// Adds, reads in and replaces children under `branch`: every way a tree grows
// and gives memory back.
void Grow(JQuorSaver* branch, const std::string& value) {
  for (int i = 0; i < 300; ++i) {
    JQuorSaver* child = AddChild(branch, "n" + Digits(i));
    child->AddAttribute("value", value + " of a length that leaves the string's own buffer");
    JQuorSaver* leaf = AddChild(child, "leaf");
    unsigned int position = 0;
    AsElement(leaf)->LoadElement("<leaf a=\"1\"><x/><y b=\"" + value + "\"/></leaf>", &position);
    position = 0;
    AsElement(leaf)->LoadElement("<leaf a=\"2\"><x/><y b=\"" + value + "\"/></leaf>", &position);
    // A copy out of the tree and back in: the copy reads the tree while the
    // other thread changes it elsewhere, the assignment builds in it again.
    auto* element = dynamic_cast<CQuorElement*>(leaf);
    const CQuorElement copy(*element);
    *element = copy;
  }
}

// What Grow leaves under a branch named `name`.
std::string Grown(const std::string& name, const std::string& value) {
  std::string xml = "<" + name + ">";
  for (int i = 0; i < 300; ++i) {
    xml += "<n" + Digits(i) + " value=\"" + value + " of a length that leaves the string's own buffer\">";
    xml += "<leaf a=\"2\"><x/><y b=\"" + value + "\"/></leaf></n" + Digits(i) + ">";
  }
  return xml + "</" + name + ">";
}

TEST(Threads, TwoThreadsBuildUnderTwoElementsOfOneTree) {
  Root root = CreateRoot("root");
  JQuorSaver* left = AddChild(AsSaver(root.get()), "left");
  JQuorSaver* right = AddChild(AsSaver(root.get()), "right");

  std::thread one([&] { Grow(left, "left"); });
  std::thread two([&] { Grow(right, "right"); });
  one.join();
  two.join();

  EXPECT_TRUE(Text(left) == Grown("left", "left"));
  EXPECT_TRUE(Text(right) == Grown("right", "right"));
}

// A read that fails part way lets go of its tree: another thread then builds
// in it (a hold left behind would keep that thread waiting for ever), and
// this thread's own blocks take the lock again.
TEST(Threads, AFailedReadLetsGoOfTheTree) {
  Root root = CreateRoot("root");
  JQuorSaver* left = AddChild(AsSaver(root.get()), "left");
  unsigned int position = 0;
  EXPECT_THROW(AsElement(left)->LoadElement("<left><a x=\"1\"/><b y=\"2></left>", &position), QuorResult);

  std::thread([&] { Grow(AsSaver(root.get()), "root"); }).join();
  JQuorSaver* right = AddChild(AsSaver(root.get()), "right");
  right->AddAttribute("k", "a value long enough to need memory of its own");
  EXPECT_TRUE(Text(right) == "<right k=\"a value long enough to need memory of its own\"/>");
}

// A tree built on one thread is read, copied and destroyed on another.
TEST(Threads, TreeMovesBetweenThreads) {
  CQuorElement* element = new CQuorElement;
  element->InitRoot("moved");
  std::thread([&] { Grow(element, "built"); }).join();
  std::string text;
  std::thread([&] {
    CQuorElement copy(*element);
    text = Text(&copy);
    delete element;
  }).join();
  EXPECT_TRUE(text == Grown("moved", "built"));
}

}  // namespace
