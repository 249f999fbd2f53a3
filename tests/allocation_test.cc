// What the class library does when memory runs out, through the program's
// own operator new (failing_new.h). It reaches the library wherever the
// library's allocations go through the program's operator new: on ELF
// systems, where the executable's definition comes first. A Windows DLL
// takes its operator new from the run-time it was linked with, so there
// these tests are skipped; the core's teardown test covers the algorithm
// there.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "failing_new.h"
#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

#if defined(_WIN32)
#define SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE() \
  GTEST_SKIP() << "the DLL allocates through its own run-time, not through this program's operator new"
#else
#define SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE() (void)0
#endif

TEST(Allocation, TheReplacementReachesTheLibrary) {
  SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE();
  CQuorElement element;
  element.Init("r");
  std::string outcome;
  try {
    FailingAllocations failing;
    element.AddAttribute("a name too long for any short-string buffer", "v");
    outcome = "no exception";
  } catch (const std::bad_alloc&) {
    outcome = "bad_alloc";
  }
  EXPECT_EQ(outcome, "bad_alloc");
}

// Destroying allocates nothing, at any depth: a 200,000-deep tree, with
// siblings and attributes on the way, goes while every allocation fails, and
// every block it held is given back, the chunks the library keeps for the
// next tree once they are released.
TEST(Allocation, DeepTreeIsDestroyedWhileEveryAllocationFails) {
  SKIP_WHERE_THE_LIBRARY_ALLOCATES_ELSEWHERE();
  quorxml::ReleaseKeptMemory();
  const long before = LiveBlocks();
  {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += i % 1000 == 0 ? "<a k=\"v\"><b/><c/><a>" : "<a>";
    JQuorElement* root = RestoreRoot(text).release();
    text = std::string();
    FailingAllocations failing;
    delete root;
  }
  EXPECT_GT(quorxml::ReleaseKeptMemory(), 0u);
  EXPECT_EQ(LiveBlocks() - before, 0);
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
      const long before = LiveBlocks();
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
      EXPECT_GT(LiveBlocks() - before, 0);
      if (role == 0) delete element;
      if (role == 1) delete AsLoader(element);
      if (role == 2) delete AsSaver(element);
      EXPECT_EQ(LiveBlocks() - before, 0);
    }
  }
}

}  // namespace
