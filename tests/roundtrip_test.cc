// Round trips: a tree written and read back is the same tree, and text that
// the reader takes is written in a form that reads back to itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"
#include "tree_model.h"

namespace {

using namespace quorxml_test;

// Walks the restored element along the model: same name, same attributes,
// each child found under its name.
void ExpectMatches(const Model& model, std::size_t index, JQuorLoader* loader) {
  const ModelNode& node = model.nodes[index];
  EXPECT_EQ(Name(loader), node.name);
  for (const auto& [name, value] : node.attributes) {
    std::string read;
    EXPECT_EQ(Outcome([&, &name = name] { loader->GetAttribute(name, &read); }), kNoException) << testing::PrintToString(name);
    EXPECT_EQ(read, value) << testing::PrintToString(name);
  }
  for (const auto& [name, child] : node.children) {
    JQuorLoader* found = nullptr;
    EXPECT_EQ(Outcome([&, &name = name] { loader->GetElement(name, &found); }), kNoException) << testing::PrintToString(name);
    if (found == nullptr) return;
    ExpectMatches(model, child, found);
  }
}

TEST(RoundTrip, GeneratedTreesReadBackEqual) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TreeGenerator generator(seed);
    const Model model = generator.Generate(seed % 8 == 0 ? 300 : 40);

    Root built = CreateRoot(model.nodes[0].name);
    BuildInto(model, 0, AsSaver(built.get()));
    const std::string text = Text(built);
    ASSERT_EQ(text, ExpectedText(model));

    Root restored = RestoreRoot(text);
    EXPECT_EQ(Text(restored), text);
    ExpectMatches(model, 0, AsLoader(restored.get()));

    // Read where it stands inside other text: the end position is just past
    // it, whatever follows.
    const std::string before = generator.Bytes(6);
    const std::string after = generator.Bytes(6);
    CQuorElement element;
    unsigned int position = static_cast<unsigned int>(before.size());
    element.LoadElement(before + text + after, &position);
    EXPECT_EQ(position, before.size() + text.size());
    EXPECT_EQ(Text(&element), text);

    CQuorElement copy(element);
    EXPECT_EQ(Text(&copy), text);
    if (testing::Test::HasFailure()) return;
  }
}

// Texts the writer never produces but the reader takes. What the reader makes
// of each is written in a form that reads back to the same text.
TEST(RoundTrip, AcceptedTextsSettleAfterOneWrite) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"<a\\ b/>", "<a\\ b/>"},
      {"<a\\/>", "<a\\//>"},
      {"<a\\>>", "<a\\>/>"},
      {"<a\\ b><c\\/d/></a\\ b>", "<a\\ b><c\\/d/></a\\ b>"},
      {"<r  x=\"1\" a b=\"2\"/>", "<r  x=\"1\" a b=\"2\"/>"},
      {"<r x\\=\"1\" y=\"2\"/>", "<r x\\=\"1\" y=\"2\"/>"},
      {"<r a<\"/>=\"1\"/>", "<r a<\"/>=\"1\"/>"},
      {"<a v=\"\\n\\t\\\\\"/>", "<a v=\"nt\\\\\"/>"},
      {"<a v=\"\\'\\&\\ \\=\"/>", "<a v=\"'& =\"/>"},
      {"<a v=\"\n\t\"/>", "<a v=\"\n\t\"/>"},
      {"<a v=\"/<>\"/>", "<a v=\"\\/\\<\\>\"/>"},
      {"<a\"b=c d=\"e\"/>", "<a\"b=c d=\"e\"/>"},
      {"<a><b><c/>", "<a><b><c/></b></a>"},
      {"<a><b></b>", "<a><b/></a>"},
      {"<a></a>", "<a/>"},
      {"<></>", "</>"},
      {"<a></><b/>", "<a></><b/></a>"},
      {"<a x=\"1\" x=\"2\"/>", "<a x=\"2\"/>"},
      {"<a><b x=\"1\"/><b y=\"2\"/></a>", "<a><b y=\"2\"/></a>"},
      {"<z><b/><a/></z>", "<z><a/><b/></z>"},
      {"<a/>trailing", "<a/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Root first = RestoreRoot(c.text);
    const std::string written = Text(first);
    EXPECT_EQ(written, c.written);

    CQuorElement second;
    unsigned int position = 0;
    second.LoadElement(written, &position);
    EXPECT_EQ(position, written.size());
    EXPECT_EQ(Text(&second), written);
  }
}

// Every name of up to four bytes over the bytes that matter to the reader.
std::vector<std::string> ShortNames() {
  const std::string alphabet = "a =\\/><\"";
  std::vector<std::string> names{""};
  for (std::size_t begin = 0, length = 1; length <= 4; ++length) {
    const std::size_t end = names.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char c : alphabet) names.push_back(names[i] + c);
    }
    begin = end;
  }
  return names;
}

// The building operations refuse exactly the names that would not come back:
// each name they take reads back as itself, and for each name they refuse as
// unreadable, the text the writer would have made reads back as something
// else, or not at all.
TEST(RoundTrip, BuildingRefusesExactlyTheNamesThatWouldNotReadBack) {
  for (const std::string& name : ShortNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    CQuorElement attributed;
    attributed.Init("r");
    const std::string attributeOutcome = Outcome([&] { attributed.AddAttribute(name, "v"); });
    const std::string attributeText = "<r " + name + "=\"v\"/>";
    std::string readValue = "none";
    const std::string attributeRead = Outcome([&] {
      Root restored = RestoreRoot(attributeText);
      readValue = Text(restored) == attributeText ? Attribute(AsLoader(restored.get()), name) : "other";
    });
    if (attributeOutcome == kNoException) {
      EXPECT_EQ(Text(&attributed), attributeText);
      EXPECT_EQ(attributeRead, kNoException);
      EXPECT_EQ(readValue, "v");
    } else {
      EXPECT_TRUE(attributeRead != kNoException || readValue != "v") << attributeOutcome;
    }

    // Element names, past the naming rule: alone, with an attribute after
    // the name, and with a child after it.
    CQuorElement parent;
    parent.Init("p");
    JQuorSaver* child = nullptr;
    const std::string elementOutcome = Outcome([&] { parent.AddElement(name, &child); });
    if (elementOutcome == kInvalidName) continue;
    int restoredAsWritten = 0;
    const std::string asChild = "<p><" + name + "/></p>";
    for (const std::string& text : {asChild, "<" + name + " k=\"v\"/>", "<" + name + "><c/></" + name + ">"}) {
      Outcome([&] {
        Root restored = RestoreRoot(text);
        const std::string read = text == asChild ? Name(Child(AsLoader(restored.get()), name)) : Name(restored.get());
        if (Text(restored) == text && read == name) ++restoredAsWritten;
      });
    }
    if (elementOutcome == kNoException) {
      EXPECT_EQ(Text(&parent), "<p><" + name + "/></p>");
      EXPECT_EQ(restoredAsWritten, 3);
    } else {
      EXPECT_LT(restoredAsWritten, 3) << elementOutcome;
    }
  }
}

}  // namespace
