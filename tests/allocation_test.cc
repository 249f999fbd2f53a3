// What the class library does when memory runs out. This program replaces
// the global operator new with one that counts the blocks it hands out and
// that can be told to fail every allocation, so it is a program of its own.
// The replacement reaches the library wherever the library's allocations go
// through the program's operator new: on ELF systems, where the executable's
// definition comes first. A Windows DLL takes its operator new from the
// run-time it was linked with, so there these tests are skipped.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

std::atomic<long> g_live{0};
std::atomic<bool> g_failing{false};

void* Allocate(std::size_t size) {
  if (g_failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace {

using namespace quorxml_test;

#if defined(_WIN32)
#define SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE() \
  GTEST_SKIP() << "the DLL allocates through its own run-time, not through this program's operator new"
#else
#define SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE() (void)0
#endif

// Every allocation fails while one of these lives.
class FailingAllocations {
 public:
  FailingAllocations() { g_failing = true; }
  ~FailingAllocations() { g_failing = false; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

TEST(Allocation, TheReplacementReachesTheLibrary) {
  SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE();
  CQuorElement element;
  element.Init("r");
  FailingAllocations failing;
  std::string outcome;
  try {
    element.AddAttribute("a name too long for any short-string buffer", "v");
    outcome = "no exception";
  } catch (const std::bad_alloc&) {
    outcome = "bad_alloc";
  }
  g_failing = false;
  EXPECT_EQ(outcome, "bad_alloc");
}

// Destroying allocates nothing, at any depth: a 200,000-deep tree, with
// siblings and attributes on the way, goes while every allocation fails, and
// every block it held is given back.
TEST(Allocation, DeepTreeIsDestroyedWhileEveryAllocationFails) {
  SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE();
  const long before = g_live;
  {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += i % 1000 == 0 ? "<a k=\"v\"><b/><c/><a>" : "<a>";
    JQuorElement* root = RestoreRoot(text).release();
    text = std::string();
    FailingAllocations failing;
    delete root;
  }
  EXPECT_EQ(g_live - before, 0);
}

// Deleting a root through any of its roles gives back every block of the
// tree: built, read or constructed.
TEST(Allocation, DeletingThroughAnyRoleFreesTheWholeTree) {
  SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE();
  auto fill = [](JQuorSaver* saver) {
    saver->AddAttribute("a", std::string(100, 'a'));
    for (const char* name : {"x", "y", "z"}) {
      JQuorSaver* child = AddChild(saver, name);
      child->AddAttribute("b", std::string(100, 'b'));
      AddChild(AddChild(child, "g"), "h");
    }
  };
  CQuorXMLFactory factory;
  for (int role = 0; role < 3; ++role) {
    SCOPED_TRACE(role);
    for (int made = 0; made < 3; ++made) {
      const long before = g_live;
      JQuorElement* element = nullptr;
      if (made == 0) {
        factory.CreateRootElement("r", &element);
        fill(AsSaver(element));
      } else if (made == 1) {
        factory.RestoreElement("<r><a><b><c/></b></a><d e=\"f\"/></r>", &element);
      } else {
        CQuorElement* constructed = new CQuorElement;
        fill(constructed);
        element = constructed;
      }
      EXPECT_GT(g_live - before, 0);
      if (role == 0) delete element;
      if (role == 1) delete AsLoader(element);
      if (role == 2) delete AsSaver(element);
      EXPECT_EQ(g_live - before, 0);
    }
  }
}

}  // namespace
