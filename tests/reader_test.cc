// The reader: which texts it takes, the tree and end position it gives,
// the message of each failure, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <locale>
#include <string>
#include <utility>

#include "quorxml/quorxml.h"
#include "huge_text.h"
#include "reader_cases.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

TEST(Reader, AcceptedTexts) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.start));
    CQuorElement element;
    unsigned int position = c.start;
    ASSERT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), kNoException);
    EXPECT_EQ(Text(&element), c.tree);
    EXPECT_EQ(position, c.end);
  }
}

TEST(Reader, ValuesAreUnescaped) {
  Root quote = RestoreRoot("<a v=\"x\\\"y\"/>");
  EXPECT_EQ(Attribute(AsLoader(quote.get()), "v"), "x\"y");
  Root named = RestoreRoot("<a v=\"\\n\\\\\"/>");
  EXPECT_EQ(Attribute(AsLoader(named.get()), "v"), "n\\");
  Root spaced = RestoreRoot("<a  x=\"1\"/>");
  EXPECT_EQ(Attribute(AsLoader(spaced.get()), " x"), "1");
  Root scene = RestoreRoot(kSceneText);
  EXPECT_EQ(Attribute(AsLoader(scene.get()), "Title"), "A \"quoted\" <b>");
  EXPECT_EQ(Attribute(AsLoader(scene.get()), "file"), "C:\\tmp/x");
  EXPECT_EQ(Attribute(Child(Child(AsLoader(scene.get()), "group"), "shape"), "kind"), "sphere");
}

TEST(Reader, RejectedTextsAndPositionKept) {
  for (const Rejected& c : kRejected) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " from " + std::to_string(c.start));
    CQuorElement element;
    unsigned int position = c.start;
    EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.message);
    EXPECT_EQ(position, c.start);
  }
}

// Digits grouped one by one, with a comma: 13 would read "1,3".
class GroupingEveryDigit : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\1"; }
};

// Positions in messages are plain decimal, whatever the client's global
// locale.
TEST(Reader, PositionsInMessagesIgnoreTheGlobalLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingEveryDigit));
  CQuorElement element;
  unsigned int position = 7;
  const std::string outcome = Outcome([&] { element.LoadElement("xxxxxxx<a><b> <c/></b></a>", &position); });
  std::locale::global(previous);
  EXPECT_EQ(outcome, "XML expected character '<' at position 13.");
}

TEST(Reader, NullPositionThrowsIntOne) {
  CQuorElement element;
  element.Init("kept");
  EXPECT_EQ(Outcome([&] { element.LoadElement("<a/>", nullptr); }), kNullSignal);
  EXPECT_EQ(Outcome([&] { element.LoadElement("", nullptr); }), kNullSignal);
  EXPECT_EQ(Name(&element), "kept");
}

// A failed LoadElement leaves the element as it was: into an element
// without content (as the factory restores into), nothing read stays, its
// name included.
TEST(ReaderFailure, LeavesAnEmptyElementAsItWas) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"<a x=\"1\"x>", "Expected '>' character at end of element declaration"},
      {"<r><ok v=\"1\"/><bad x></r>", "Failed to find end of attriubte name"},
      {"<r><ok/><mid><done/><bad", "Failed to find end of element name"},
      {"<r><ok/><mid a=\"1\"><done/><deeper><bad x='1'/></deeper></mid></r>",
       "XML expected character '\"' at position 41."},
      {"</G", "Expected '>' character at end of element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const bool named : {false, true}) {
      CQuorElement element;
      if (named) element.Init("kept");
      unsigned int position = 0;
      EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.message);
      EXPECT_EQ(position, 0u);
      EXPECT_EQ(Text(&element), named ? "<kept/>" : "</>");
    }
  }
}

// Into an element with content, at each stage of reading: the element, a
// child the caller holds, and the position are as they were.
TEST(ReaderFailure, LeavesAnElementWithContentAndItsChildrenAsTheyWere) {
  for (const LoadFailure& c : kLoadFailures) {
    SCOPED_TRACE(c.text);
    CQuorElement element;
    unsigned int position = 0;
    element.LoadElement(kHeldText, &position);
    JQuorLoader* held = nullptr;
    element.GetElement("keep", &held);
    position = 2;
    EXPECT_EQ(Outcome([&] { element.LoadElement(c.text, &position); }), c.message);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(Text(&element), kHeldText);
    EXPECT_EQ(Text(AsElement(held)), "<keep z=\"9\"/>");
    // A child takes the same text, and fails the same way.
    position = 2;
    EXPECT_EQ(Outcome([&] { AsElement(held)->LoadElement(c.text, &position); }), c.child_message);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(Text(&element), kHeldText);
  }
  // Success still merges, the held child replaced only when the text names it.
  CQuorElement element;
  unsigned int position = 0;
  element.LoadElement(kHeldText, &position);
  JQuorLoader* held = nullptr;
  element.GetElement("other", &held);
  position = 0;
  element.LoadElement("<x a=\"1\" keep=\"2\"><keep/><new/></x>..", &position);
  EXPECT_EQ(position, 35u);
  EXPECT_EQ(Text(&element), "<x a=\"1\" keep=\"2\"><keep/><new/><other/></x>");
  EXPECT_EQ(Text(AsElement(held)), "<other/>");
}

TEST(ReaderFailure, FactoryHandsOutNothing) {
  CQuorXMLFactory factory;
  CQuorElement untouched;
  JQuorElement* const sentinel = &untouched;
  JQuorElement* element = sentinel;
  EXPECT_EQ(Outcome([&] { factory.RestoreElement("<r><ok/><bad", &element); }),
            "Failed to find end of element name");
  EXPECT_EQ(element, sentinel);
}

TEST(ReaderInto, ElementWithContentKeepsWhatTheTextDoesNotName) {
  CQuorElement element;
  element.Init("old");
  element.AddAttribute("y", "kept");
  element.AddAttribute("x", "replaced");
  AddChild(&element, "c")->AddAttribute("k", "v");
  AddChild(&element, "b")->AddAttribute("old", "1");
  unsigned int position = 0;
  element.LoadElement("<a x=\"1\"><b new=\"2\"/></a>", &position);
  EXPECT_EQ(position, 25u);
  EXPECT_EQ(Text(&element), "<a x=\"1\" y=\"kept\"><b new=\"2\"/><c k=\"v\"/></a>");
}

// A child renamed by reading into it stays in its parent's table under the
// name it was added with, while the text carries its new name.
// A child sits in its parent's table under its name. Read under another
// name, it would be written as <z/> among keys sorted as c, and two children
// of one name could follow each other; so a text of another name is refused
// before anything is read, and a text of its own name is read as into a root.
TEST(ReaderInto, ChildReadsOnlyATextOfItsOwnName) {
  Root root = CreateRoot("p");
  JQuorSaver* child = AddChild(AsSaver(root.get()), "c");
  AddChild(AsSaver(root.get()), "m");
  child->AddAttribute("old", "1");
  const std::pair<std::string, std::string> refused[] = {
      {"<z k=\"v\"><g/></z>", "z"}, {"<m/>", "m"}, {"<c\\ />", "c\\ "}, {"<></>", ""}};
  for (const auto& [text, name] : refused) {
    SCOPED_TRACE(text);
    unsigned int position = 0;
    EXPECT_EQ(Outcome([&, &text = text] { AsElement(child)->LoadElement(text, &position); }),
              "Cannot LoadElement an element named " + name +
                  " into a child of another name: its parent holds the child under its present name.");
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(Text(root), "<p><c old=\"1\"/><m/></p>");
  }

  unsigned int position = 3;
  AsElement(child)->LoadElement("...<c k=\"v\"><g/></c>", &position);
  EXPECT_EQ(position, 20u);
  EXPECT_EQ(Text(root), "<p><c k=\"v\" old=\"1\"><g/></c><m/></p>");
  Root again = RestoreRoot(Text(root));
  EXPECT_EQ(Text(again), Text(root));
}

TEST(ReaderInto, LaterDuplicatesWin) {
  CQuorElement element;
  unsigned int position = 0;
  element.LoadElement("<a x=\"1\" y=\"0\" x=\"2\"><b x=\"1\"><c/></b><b y=\"2\"/></a>", &position);
  EXPECT_EQ(Text(&element), "<a x=\"2\" y=\"0\"><b y=\"2\"/></a>");

  // A second read replaces the child of the same name, which is destroyed.
  position = 0;
  element.LoadElement("<a><b z=\"3\"/></a>", &position);
  EXPECT_EQ(Text(&element), "<a x=\"2\" y=\"0\"><b z=\"3\"/></a>");
}

// Inside a parent with the empty name, "</>" is that parent's end tag even
// where a child could begin; an unnamed child without attributes or
// children has to come in the long form "<></>".
TEST(Reader, EmptyEndTagEndsAnUnnamedParent) {
  CQuorElement read;
  unsigned int position = 0;
  read.LoadElement("<></></>", &position);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(Text(&read), "</>");

  for (const std::string text : {"<><></></>", "<>< k=\"v\"/></>", "<><c/></>", "<p></></p>", "<><><c/></></>"}) {
    SCOPED_TRACE(text);
    CQuorElement element;
    position = 0;
    element.LoadElement(text, &position);
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(Text(&element), text);
  }
}

// An element's end tag must repeat its name byte for byte, whatever its
// length: one byte changed anywhere makes "</" begin a child, which fails.
TEST(Reader, EndTagMatchesItsNameInEveryByte) {
  for (std::size_t size = 1; size <= 40; ++size) {
    std::string name(size, 'n');
    for (std::size_t i = 0; i < size; ++i) name[i] = static_cast<char>('a' + i % 26);
    const std::string inner = "<" + name + " k=\"v\"><c/>";
    {
      CQuorElement element;
      unsigned int position = 0;
      const std::string text = "<" + name + ">" + inner + "</" + name + "></" + name + ">";
      element.LoadElement(text, &position);
      EXPECT_EQ(position, text.size()) << size;
      EXPECT_EQ(Text(&element), text) << size;
    }
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = name;
      other[at] = static_cast<char>(other[at] - 'a' + 'A');
      CQuorElement element;
      unsigned int position = 0;
      EXPECT_EQ(Outcome([&] { element.LoadElement(inner + "</" + other + ">", &position); }),
                "Expected '>' character at end of element")
          << size << " " << at;
    }
  }
}

// The reader takes names as they stand: no naming rule, no unescaping.
TEST(Reader, NamesAreNotCheckedOrUnescaped) {
  Root root = RestoreRoot("<a\"b c\\=d=\"1\"><x\\/y/></a\"b>");
  EXPECT_EQ(Name(root.get()), "a\"b");
  EXPECT_EQ(Attribute(AsLoader(root.get()), "c\\=d"), "1");
  EXPECT_EQ(Name(Child(AsLoader(root.get()), "x\\/y")), "x\\/y");
}

// An element that ends past what an unsigned int holds: the end would come
// back wrapped (8 instead of 4294967304), and a caller reading on from it
// would read text from long before. The read fails instead, the position
// stays, and the element is as it was, as after any failed read. An
// end of exactly UINT_MAX still comes back. The text is 4 GiB of filler
// before what is read, held as huge_text.h says, in some 20 MiB.
#if defined(__linux__) && SIZE_MAX > UINT_MAX
TEST(ReaderHuge, EndPastWhatThePositionHoldsFails) {
  const std::size_t filler = std::size_t{UINT_MAX} - 4;
  const std::string tail = "<a/><b k=\"v\"/>";
  const std::size_t served = HugeAllocationsServed();
  std::string text;
  text.reserve(filler + tail.size());
  text.assign(filler, 'x');
  text += tail;
  ASSERT_EQ(HugeAllocationsServed(), served + 1);
  ASSERT_EQ(text.size(), std::size_t{UINT_MAX} + 10);
  ASSERT_EQ(text.compare(filler - 3, std::string::npos, "xxx" + tail), 0);

  CQuorElement element;
  unsigned int position = static_cast<unsigned int>(filler);
  ASSERT_EQ(Outcome([&] { element.LoadElement(text, &position); }), kNoException);
  EXPECT_EQ(position, UINT_MAX);
  EXPECT_EQ(Text(&element), "<a/>");

  EXPECT_EQ(Outcome([&] { element.LoadElement(std::move(text), &position); }),
            "Cannot LoadElement an element that ends at position 4294967305: the position argument cannot hold it.");
  EXPECT_EQ(position, UINT_MAX);
  EXPECT_EQ(Text(&element), "<a/>");
}
#endif

}  // namespace
