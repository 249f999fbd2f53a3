// The strict restore of the class library: the texts the writer could have
// written pass, every leniency of RestoreElement fails with its own message,
// and a failure leaves nothing behind.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quorxml/quorxml.h"
#include "reader_cases.h"
#include "strict_cases.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

TEST(Strict, DamagedTextsFailWithTheirMessage) {
  for (const Damaged& c : kDamaged) {
    SCOPED_TRACE(std::string(c.kind) + ": " + testing::PrintToString(c.text));
    std::unique_ptr<JQuorElement> root;
    EXPECT_EQ(Outcome([&] { root = quorxml::RestoreStrict(c.text); }), c.strict);
    EXPECT_EQ(root, nullptr);
    // What the factory makes of it is unchanged.
    JQuorElement* lenient = nullptr;
    const std::string outcome = Outcome([&] { CQuorXMLFactory().RestoreElement(c.text, &lenient); });
    EXPECT_EQ(outcome == kNoException, c.lenient) << outcome;
    delete lenient;
  }
}

TEST(Strict, TextsTheWriterCouldHaveWrittenPass) {
  for (const StrictlyAccepted& c : kStrictlyAccepted) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::unique_ptr<JQuorElement> root;
    ASSERT_EQ(Outcome([&] { root = quorxml::RestoreStrict(c.text); }), kNoException);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(root.get()), c.tree);
  }
  // The tree is a root like any other: its roles work, and the caller
  // deletes it through any of them.
  std::unique_ptr<JQuorElement> root = quorxml::RestoreStrict(kSceneText);
  EXPECT_EQ(Attribute(Child(Child(AsLoader(root.get()), "group"), "shape"), "kind"), "sphere");
  EXPECT_EQ(Text(root.get()), kSceneText);
  delete AsSaver(root.release());
}

// The strict reading fails on everything the ordinary one refuses, with the
// same message; what it accepts from position 0 is what the writer writes.
TEST(Strict, RefusesWhatRestoreElementRefuses) {
  for (const Rejected& c : kRejected) {
    if (c.start != 0) continue;
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Outcome([&] { quorxml::RestoreStrict(c.text); }), c.message);
  }
}

}  // namespace
