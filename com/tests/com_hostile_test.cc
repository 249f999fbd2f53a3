// Trees deep enough to exhaust any stack if reading, writing or releasing
// them went one call deeper per level. The program is linked with a small
// stack (CMakeLists.txt), so that not even one call frame per level would
// fit, and each test ends with every element released.

#include <string>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Hostile = ComTest;

constexpr int kDepth = 100000;
// 1 MiB, the least that Wine reserves for a thread: about ten bytes per
// level of the deepest tree, less than any call frame takes.
constexpr ULONG_PTR kSmallStack = 1024 * 1024;

// `depth` nested elements named e, the innermost written short.
std::string Nested(int depth, const std::string& innermost = "<e/>") {
  std::string text;
  text.reserve(static_cast<std::size_t>(depth) * 7);
  for (int i = 1; i < depth; ++i) text += "<e>";
  text += innermost;
  for (int i = 1; i < depth; ++i) text += "</e>";
  return text;
}

// Walks down the chain of children named e; the number of levels below.
int DepthBelow(IQuorLoader* top) {
  Ref<IQuorLoader> at(top);
  top->AddRef();
  int levels = 0;
  for (;;) {
    Ref<IQuorLoader> next;
    if (FAILED(at->GetElement(B("e"), next.Out()))) break;
    at = std::move(next);
    ++levels;
  }
  return levels;
}

TEST_F(Hostile, TheStackIsSmall) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  EXPECT_LE(high - low, kSmallStack) << "the deep trees would not test the stack";
}

TEST_F(Hostile, DeepTextIsReadWrittenBackAndReleased) {
  const std::string text = Nested(kDepth);
  {
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> root;
    ASSERT_HR(S_OK, factory->RestoreElement(B(text), root.Out()));
    Bstr written;
    ASSERT_HR(S_OK, root->Persist(written.Out()));
    EXPECT_EQ(text.size(), SysStringLen(written));
    EXPECT_TRUE(written.Text() == text) << "the deep text did not come back as it was";
    EXPECT_EQ(kDepth - 1, DepthBelow(Query<IQuorLoader>(root.get(), IID_IQuorLoader).get()));
  }
  EXPECT_HR(S_OK, ServerCanUnloadNow()) << "a level of the deep tree outlived its root";
}

TEST_F(Hostile, DeepTextWithoutEndTagsIsClosedWhenWritten) {
  std::string open;
  for (int i = 0; i < kDepth; ++i) open += "<e>";
  {
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> root = Restore(factory.get(), open);
    EXPECT_TRUE(PersistOf(root.get()) == Nested(kDepth)) << "the deep text was not closed as written";
  }
  EXPECT_HR(S_OK, ServerCanUnloadNow());
}

TEST_F(Hostile, FailureAtTheBottomOfADeepTextLeavesNothing) {
  const std::string text = Nested(kDepth, "<e x>");
  const std::size_t failing = static_cast<std::size_t>(kDepth - 1) * 3;
  {
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    IQuorElement* root = nullptr;
    const Outcome outcome = Attempt([&] { return factory->RestoreElement(B(text), &root); });
    EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, "Failed to find end of attriubte name"));
    EXPECT_EQ(nullptr, root);
    // Another failure reports where in the whole text it lies.
    const std::string quoted = Nested(kDepth, "<e x='1'/>");
    const Outcome position = Attempt([&] { return factory->RestoreElement(B(quoted), &root); });
    EXPECT_TRUE(FailedWith(position, E_UNEXPECTED,
                           "XML expected character '\"' at position " + std::to_string(failing + 5) + "."));
  }
  EXPECT_HR(S_OK, ServerCanUnloadNow()) << "the levels read before the failure outlived it";
}

TEST_F(Hostile, DeepChainBuiltWithAddElement) {
  {
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> root = NewRoot(factory.get(), L"e");
    Ref<IQuorSaver> at = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
    Ref<IQuorSaver> middle;
    for (int level = 1; level < kDepth && at; ++level) {
      Ref<IQuorSaver> next;
      ASSERT_HR(S_OK, at->AddElement(B("e"), next.Out()));
      at = std::move(next);
      if (level == kDepth / 2) middle = at;
    }
    at.Reset();
    EXPECT_TRUE(PersistOf(root.get()) == Nested(kDepth)) << "the deep chain was not written as built";

    // A level kept by the client outlives the root with everything below it.
    root.Reset();
    factory.Reset();
    EXPECT_TRUE(PersistOf(middle.get()) == Nested(kDepth - kDepth / 2))
        << "the kept level did not write its own subtree";
  }
  EXPECT_HR(S_OK, ServerCanUnloadNow()) << "a level of the deep chain outlived the test";
}

}  // namespace
}  // namespace quorxml::comtest
