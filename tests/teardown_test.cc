// The teardown of the element core on its own, over a node type of the
// test's: the order in which children go, and that no depth reaches the
// machine stack.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/teardown.h"
#include "failing_new.h"

namespace {

struct Node;
void DisposeNode(Node*& entry) noexcept;
using NodeTeardown = quorxml::core::Teardown<Node*, &DisposeNode>;

// The order in which node destructors ran, by name.
std::vector<std::string>* g_order = nullptr;

struct Node {
  std::string name;
  std::map<std::string, Node*> children;

  explicit Node(std::string n) : name(std::move(n)) {}
  ~Node() {
    if (g_order) g_order->push_back(name);
    NodeTeardown::DisposeChildren(children);
  }
  Node* Add(const std::string& key) { return children.emplace(key, new Node(name + "/" + key)).first->second; }
};

void DisposeNode(Node*& entry) noexcept {
  delete entry;
  entry = nullptr;
}

// Children go in ascending key order, each subtree before the next sibling:
// depth first, as recursion would have taken them.
TEST(Teardown, AscendingKeysDepthFirst) {
  std::vector<std::string> order;
  {
    auto root = std::make_unique<Node>("r");
    // Added out of order: the tables sort them.
    Node* b = root->Add("b");
    Node* a = root->Add("a");
    root->Add("c");
    b->Add("y")->Add("deep");
    b->Add("x");
    a->Add("z");
    g_order = &order;
  }
  g_order = nullptr;
  const std::vector<std::string> expected = {"r", "r/a", "r/a/z", "r/b", "r/b/x", "r/b/y", "r/b/y/deep", "r/c"};
  EXPECT_EQ(order, expected);
}

// A million-deep chain goes without recursing once per level, and every node
// goes: the leak checker of the sanitizer build sees any left behind.
TEST(Teardown, MillionDeepChain) {
  std::vector<std::string> order;
  {
    auto root = std::make_unique<Node>("");
    Node* at = root.get();
    for (int i = 0; i < 1000000; ++i) at = at->children.emplace("k", new Node("")).first->second;
    order.reserve(1000001);
    g_order = &order;
  }
  g_order = nullptr;
  EXPECT_EQ(order.size(), 1000001u);
}

// Nothing is allocated on the way down, however deep: a 200,000-deep tree,
// with siblings on the way, goes while every allocation fails, and every
// block comes back. Built into this program, so the replaced operator new
// sees all of it on every system.
TEST(Teardown, DeepTreeGoesWhileEveryAllocationFails) {
  const long before = quorxml_test::LiveBlocks();
  {
    auto root = std::make_unique<Node>("");
    Node* at = root.get();
    for (int i = 0; i < 200000; ++i) {
      if (i % 1000 == 0) at->children.emplace("a", new Node(""));
      at = at->children.emplace("k", new Node("")).first->second;
    }
    quorxml_test::FailingAllocations failing;
    root.reset();
  }
  EXPECT_EQ(quorxml_test::LiveBlocks() - before, 0);
}

}  // namespace
