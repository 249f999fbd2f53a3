// The thread rules of the class library (README, "Threads"; docs/reference.md):
// two threads may build under two different elements of one tree at the
// same time (their elements come from one pool, and nothing else is
// shared); any number may read one tree at once; distinct trees, and
// ReleaseKeptMemory, are independent of each other. Run under
// ThreadSanitizer (preset tsan) this shows any race between them.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorxml/quorxml.h"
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

// Each attribute put and removed again gives its node and its value's block
// back to the tree's pool outside any operation that holds the pool: the
// pool's lock is all that keeps two siblings' give-backs apart.
TEST(ThreadRules, SiblingsPutAndRemoveAttributesAtOnce) {
  Root root = CreateRoot("root");
  JQuorSaver* left = AddChild(AsSaver(root.get()), "left");
  JQuorSaver* right = AddChild(AsSaver(root.get()), "right");
  const auto churn = [](JQuorSaver* element, const std::string& value) {
    for (int i = 0; i < 2000; ++i) {
      quorxml::Put(element, "k", value);
      quorxml::Put(element, "n", i);
      EXPECT_TRUE(quorxml::RemoveAttribute(element, "k"));
      EXPECT_TRUE(quorxml::RemoveAttribute(element, "n"));
    }
    quorxml::Put(element, "done", value);
  };
  std::thread one([&] { churn(left, "a value of the left long enough to need a block"); });
  std::thread two([&] { churn(right, "a value of the right long enough to need a block"); });
  one.join();
  two.join();
  EXPECT_EQ(Text(root),
            "<root><left done=\"a value of the left long enough to need a block\"/>"
            "<right done=\"a value of the right long enough to need a block\"/></root>");
}

// Calls that only read may run at once on one tree, on one element as on
// different ones: look-ups, typed reads, enumeration, Persist and copying
// out of it.
TEST(ThreadRules, ReadersShareOneTree) {
  Root root = RestoreRoot(Grown("root", "shared"));
  const std::string whole = Text(root);
  const auto read = [&] {
    for (int i = 0; i < 50; ++i) {
      JQuorLoader* branch = Child(AsLoader(root.get()), "n" + Digits(i % 300));
      EXPECT_EQ(Attribute(branch, "value"), "shared of a length that leaves the string's own buffer");
      JQuorLoader* leaf = Child(branch, "leaf");
      EXPECT_EQ(quorxml::Get<int>(leaf, "a"), 2);
      EXPECT_EQ(CQuorChildren(leaf).size(), 2u);
      EXPECT_TRUE(CQuorAttributes(Child(leaf, "y")).Contains("b"));
      const CQuorElement copy(*dynamic_cast<CQuorElement*>(branch));
      EXPECT_EQ(Name(const_cast<CQuorElement*>(&copy)), "n" + Digits(i % 300));
      if (i % 10 == 0) {
        EXPECT_TRUE(Text(root) == whole);
      }
    }
  };
  std::thread one(read);
  std::thread two(read);
  read();
  one.join();
  two.join();
  EXPECT_TRUE(Text(root) == whole);
}

// Distinct trees on distinct threads, each read, built, copied and deleted,
// while another thread gives the kept chunks back again and again.
TEST(ThreadRules, DistinctTreesAndReleaseKeptMemoryAtOnce) {
  std::atomic<int> running{2};
  const auto own = [&](const std::string& name) {
    for (int i = 0; i < 20; ++i) {
      Root root = RestoreRoot(Grown(name, name));
      quorxml::Put(AsSaver(root.get()), "round", i);
      const CQuorElement copy(*dynamic_cast<CQuorElement*>(root.get()));
      EXPECT_EQ(quorxml::Get<int>(const_cast<CQuorElement*>(&copy), "round"), i);
    }
    running.fetch_sub(1);
  };
  std::thread one(own, "one");
  std::thread two(own, "two");
  while (running.load() > 0) quorxml::ReleaseKeptMemory();
  one.join();
  two.join();
}

}  // namespace
