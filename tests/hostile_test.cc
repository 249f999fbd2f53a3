// Hostile input: trees a million levels deep, texts of a hundred megabytes,
// long runs of backslashes, and every truncation and one-byte damage of a
// valid text. Nothing here may crash, recurse once per level or leak.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"
#include "tree_model.h"

namespace {

using namespace quorxml_test;

constexpr std::size_t kDepth = 1000000;

// The text of a chain of `depth` elements named a, as the writer puts it.
std::string Chain(std::size_t depth) {
  return Repeat("<a>", depth - 1) + "<a/>" + Repeat("</a>", depth - 1);
}

TEST(Deep, MillionLevelTextReadsWritesCopiesAndWalks) {
  const std::string text = Chain(kDepth);
  Root root = RestoreRoot(text);
  EXPECT_TRUE(Text(root) == text);

  CQuorElement* element = dynamic_cast<CQuorElement*>(root.get());
  ASSERT_NE(element, nullptr);
  std::unique_ptr<CQuorElement> copy(new CQuorElement(*element));
  root.reset();
  EXPECT_TRUE(Text(copy.get()) == text);

  JQuorLoader* at = copy.get();
  std::size_t levels = 1;
  for (JQuorLoader* next = nullptr; Outcome([&] { at->GetElement("a", &next); }) == kNoException; at = next) {
    ++levels;
  }
  EXPECT_EQ(levels, kDepth);
  EXPECT_EQ(Text(at), "<a/>");
}

// A text whose nesting rises and falls again and again across the levels
// where the reader's frames move from the machine stack to blocks of their
// own and from one block to the next (64, then every 4,096 after), and
// back, reads and writes back byte for byte. Names of one width in the
// order they come, so that the writer's order is the text's.
TEST(Deep, NestingThatRisesAndFallsAcrossLevelsReadsBack) {
  std::string text;
  std::vector<std::string> open;
  int made = 0;
  const auto close_to = [&](std::size_t depth) {
    while (open.size() > depth) {
      text += "</" + open.back() + ">";
      open.pop_back();
    }
  };
  const auto name = [&] {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "e%07d", made++);
    return std::string(buffer);
  };
  // Down to `depth` open elements, then up to it, with an empty element
  // at the turn.
  const auto to = [&](std::size_t depth) {
    close_to(depth);
    while (open.size() < depth) {
      open.push_back(name());
      text += "<" + open.back() + " at=\"" + std::to_string(open.size()) + "\">";
    }
    text += "<" + name() + "/>";
  };
  for (std::size_t depth : {1u, 64u, 65u, 63u, 4160u, 4161u, 4159u, 70u, 8300u, 1u, 12000u, 64u, 4161u, 2u, 9000u}) {
    to(depth);
  }
  close_to(0);
  Root root = RestoreRoot(text);
  EXPECT_TRUE(Text(root) == text);
}

TEST(Deep, MillionLevelTextWithoutEndTags) {
  const std::string text = Repeat("<a>", kDepth);
  CQuorElement element;
  unsigned int position = 0;
  element.LoadElement(text, &position);
  EXPECT_EQ(position, text.size());
  EXPECT_TRUE(Text(&element) == Chain(kDepth));
}

TEST(Deep, MillionLevelChainBuiltByAddElement) {
  Root root = CreateRoot("a");
  JQuorSaver* at = AsSaver(root.get());
  for (std::size_t i = 1; i < kDepth; ++i) at = AddChild(at, "a");
  at->AddAttribute("deepest", "yes");
  const std::string expected = Repeat("<a>", kDepth - 1) + "<a deepest=\"yes\"/>" + Repeat("</a>", kDepth - 1);
  EXPECT_TRUE(Text(root) == expected);
}

TEST(Deep, MillionLevelTextFailingAtTheInnermostLevel) {
  const std::string failing = Repeat("<a>", kDepth) + "<a x>" + Repeat("</a>", kDepth);

  CQuorElement element;
  element.Init("before");
  unsigned int position = 2;
  EXPECT_EQ(Outcome([&] { element.LoadElement("zz" + failing, &position); }),
            "Failed to find end of attriubte name");
  EXPECT_EQ(position, 2u);
  // All or nothing: the element keeps its name, and nothing of the text.
  EXPECT_EQ(Text(&element), "<before/>");

  CQuorElement held;
  JQuorElement* restored = &held;
  CQuorXMLFactory factory;
  EXPECT_EQ(Outcome([&] { factory.RestoreElement(failing, &restored); }), "Failed to find end of attriubte name");
  EXPECT_EQ(restored, &held);
}

// One value of nearly a hundred megabytes, every byte value in it, so that
// the text runs past a hundred million bytes.
TEST(Huge, HundredMegabyteValue) {
  std::string value(98000000, '\0');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>((i * 7 + i / 256) & 0xff);

  std::string text;
  {
    CQuorElement element;
    element.Init("big");
    element.AddAttribute("v", value);
    text = Text(&element);
  }
  const std::size_t reserved = 5 * value.size() / 256;
  EXPECT_GE(text.size(), value.size() + reserved - 1000);
  EXPECT_LE(text.size(), value.size() + reserved + 1000);
  EXPECT_EQ(text.compare(0, 8, "<big v=\""), 0);

  Root restored = RestoreRoot(text);
  EXPECT_TRUE(Attribute(AsLoader(restored.get()), "v") == value);
  EXPECT_TRUE(Text(restored) == text);
}

TEST(Huge, WideTree) {
  constexpr int kCount = 200000;
  std::string text = "<r";
  char name[16];
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "%06d", i);
    text += std::string(" a") + name + "=\"" + name + "\"";
  }
  text += ">";
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "%06d", i);
    text += std::string("<c") + name + " n=\"" + name + "\"/>";
  }
  text += "</r>";

  Root root = RestoreRoot(text);
  EXPECT_TRUE(Text(root) == text);
  JQuorLoader* loader = AsLoader(root.get());
  EXPECT_EQ(Attribute(loader, "a123456"), "123456");
  EXPECT_EQ(Attribute(Child(loader, "c199999"), "n"), "199999");
  EXPECT_EQ(Outcome([&] { Child(loader, "c200000"); }), "Unable to find element c200000.");
}

// Long runs of backslashes and escaped delimiters. Each run is counted
// once, so these read in time linear in the text.
TEST(Huge, LongEscapeRuns) {
  struct Case {
    std::string what;
    std::string text;
    std::string outcome;
  };
  const std::size_t n = 1000000;
  const Case cases[] = {
      {"even run of backslashes in a value", "<a v=\"" + Repeat("\\", 2 * n) + "\"/>", kNoException},
      {"odd run escapes the closing quote", "<a v=\"" + Repeat("\\", 2 * n + 1) + "\"/>",
       "Failed to find end of attriubte value"},
      {"escaped quotes in a value", "<a v=\"" + Repeat("\\\"", n) + "\"/>", kNoException},
      {"escaped spaces in an element name", "<" + Repeat("\\ ", n) + "/>", kNoException},
      {"escaped equals signs in an attribute name", "<a " + Repeat("\\=", n) + "=\"1\"/>", kNoException},
      {"a name that never ends", "<" + Repeat("\\>", n), "Failed to find end of element name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuorElement element;
    unsigned int position = 0;
    EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.outcome);
    if (c.outcome == kNoException) {
      EXPECT_EQ(position, c.text.size());
      EXPECT_TRUE(Text(&element) == c.text);
    } else {
      EXPECT_EQ(position, 0u);
    }
  }
}

// Every message the reader has. Damaged text must fail with one of these
// and nothing else.
const std::set<std::string>& ReaderMessages() {
  static const std::set<std::string> messages = [] {
    std::set<std::string> m = {
        "Cannot LoadElement from beyond the end of the string.",
        "Failed to find end of element name",
        "Failed to find end of attriubte name",
        "Failed to find end of attriubte value",
        "XML String improperly terminated",
        "Expected '>' character at end of element",
        "Expected '>' character at end of element declaration",
    };
    return m;
  }();
  return messages;
}

bool IsReaderMessage(const std::string& message) {
  if (ReaderMessages().count(message) != 0) return true;
  for (const char* prefix : {"XML expected character '<' at position ", "XML expected character '\"' at position "}) {
    const std::string p(prefix);
    if (message.compare(0, p.size(), p) == 0 && message.size() > p.size() + 1 && message.back() == '.') return true;
  }
  return false;
}

// Reads `text` from position 0 and checks what the reader may do with it:
// succeed, ending inside the text with a tree that reads back, or fail with
// one of its messages and the position kept. The text is shown only when a
// check fails.
void ExpectReadsOrFailsCleanly(const std::string& text) {
  CQuorElement element;
  unsigned int position = 0;
  const std::string outcome = Outcome([&] { element.LoadElement(text, &position); });
  if (outcome == kNoException) {
    EXPECT_GT(position, 0u) << testing::PrintToString(text);
    EXPECT_LE(position, text.size()) << testing::PrintToString(text);
    const std::string written = Text(&element);
    std::string again;
    EXPECT_EQ(Outcome([&] { again = Text(RestoreRoot(written)); }), kNoException) << testing::PrintToString(text);
    EXPECT_EQ(again, written) << testing::PrintToString(text);
  } else {
    EXPECT_TRUE(IsReaderMessage(outcome)) << outcome << " for " << testing::PrintToString(text);
    EXPECT_EQ(position, 0u) << testing::PrintToString(text);
  }
}

// A few kilobytes of generated text, reserved characters and nesting
// included, and the Scene text.
std::vector<std::string> MediumTexts() {
  std::vector<std::string> texts = {kSceneText};
  for (std::uint32_t seed = 1000; texts.size() < 3; ++seed) {
    TreeGenerator generator(seed);
    const std::string text = ExpectedText(generator.Generate(60));
    if (text.size() >= 600 && text.size() <= 1200) texts.push_back(text);
  }
  return texts;
}

TEST(Malformed, EveryTruncation) {
  for (const std::string& text : MediumTexts()) {
    for (std::size_t length = 0; length <= text.size(); ++length) {
      ExpectReadsOrFailsCleanly(text.substr(0, length));
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(Malformed, EveryOneByteDamage) {
  const std::string replacements = "<>/\\\"= x";
  for (const std::string& text : MediumTexts()) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::string damaged = text;
      damaged.erase(at, 1);
      ExpectReadsOrFailsCleanly(damaged);
      for (char c : replacements) {
        damaged = text;
        damaged[at] = c;
        ExpectReadsOrFailsCleanly(damaged);
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
