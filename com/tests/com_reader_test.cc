// The reader through COM: RestoreElement and LoadElement on the texts the
// reader accepts and rejects, start and end positions, and what a read
// leaves in an element that already had content.

#include <climits>

#include "com_test_support.h"
#include "reader_cases.h"

namespace quorxml::comtest {
namespace {

using Reader = ComTest;
using quorxml_test::Accepted;
using quorxml_test::kAccepted;
using quorxml_test::kRejected;
using quorxml_test::Rejected;

// A COM position is a long; the table's starts beyond it are the class
// library's alone.
bool FitsALong(unsigned int start) { return start <= static_cast<unsigned long>(LONG_MAX); }

// Each accepted text is restored through the factory and written out again; comparing the result
// with the row's tree checks names, attributes and children in one string.
TEST_F(Reader, AcceptedTextsThroughRestoreElement) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  for (const Accepted& c : kAccepted) {
    if (c.start != 0) continue;  // RestoreElement reads from the start
    SCOPED_TRACE(c.text);
    Ref<IQuorElement> element;
    // ASSERT_HR ends the whole test at the first row that does not load, as there would be no
    // element to write out; SCOPED_TRACE names the text in the failure.
    ASSERT_HR(S_OK, factory->RestoreElement(B(c.text), element.Out()));
    EXPECT_EQ(c.tree, PersistOf(element.get()));
  }
}

TEST_F(Reader, AcceptedTextsThroughLoadElementWithTheirEndPosition) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.text);
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    // The position goes in as the start and comes out as the end. The cast is made without
    // FitsALong, so a row added to kAccepted must start within a long.
    long position = static_cast<long>(c.start);
    ASSERT_HR(S_OK, element->LoadElement(B(c.text), &position));
    EXPECT_EQ(static_cast<long>(c.end), position);
    EXPECT_EQ(c.tree, PersistOf(element.get()));
  }
}

TEST_F(Reader, ValuesAreUnescapedAndNamesTakenAsTheyStand) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  // Without the C++ escapes the text is <a v="x\"y"/>: the backslash keeps the inner quote from
  // ending the value, and is itself dropped.
  Ref<IQuorLoader> quoted = Query<IQuorLoader>(Restore(factory.get(), "<a v=\"x\\\"y\"/>").get(), IID_IQuorLoader);
  EXPECT_EQ("x\"y", AttributeOf(quoted.get(), "v"));
  Ref<IQuorLoader> escapes = Query<IQuorLoader>(Restore(factory.get(), "<a v=\"\\n\\\\\"/>").get(), IID_IQuorLoader);
  EXPECT_EQ("n\\", AttributeOf(escapes.get(), "v"));
  // One space separates the element's name from the attribute; the second is taken into the
  // attribute's name, which is why the lookup asks for " x".
  Ref<IQuorLoader> spaced = Query<IQuorLoader>(Restore(factory.get(), "<a  x=\"1\"/>").get(), IID_IQuorLoader);
  EXPECT_EQ("1", AttributeOf(spaced.get(), " x"));
  // The later of two children of one name is kept.
  Ref<IQuorLoader> twice =
      Query<IQuorLoader>(Restore(factory.get(), "<a><b x=\"1\"/><b y=\"2\"/></a>").get(), IID_IQuorLoader);
  // The later b replaces the earlier one whole and is not merged with it: y is there, and asking
  // for x fails.
  Ref<IQuorLoader> b = ChildOf(twice.get(), "b");
  EXPECT_EQ("2", AttributeOf(b.get(), "y"));
  Bstr none;
  EXPECT_HR(E_UNEXPECTED, b->GetAttribute(B("x"), none.Out()));
}

TEST_F(Reader, RejectedTextsThroughRestoreElement) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  for (const Rejected& c : kRejected) {
    if (c.start != 0) continue;  // RestoreElement reads from the start
    SCOPED_TRACE(c.text);
    // A plain pointer set to null, so that the check after the call shows that a failed restore
    // hands out no element.
    IQuorElement* element = nullptr;
    const Outcome outcome = Attempt([&] { return factory->RestoreElement(B(c.text), &element); });
    EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, c.message));
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorXMLFactory, IID_IQuorXMLFactory));
    EXPECT_EQ(nullptr, element);
  }
}

TEST_F(Reader, RejectedTextsThroughLoadElementKeepThePosition) {
  for (const Rejected& c : kRejected) {
    // On a platform with a 32-bit long, a start of 4294967295 would turn into -1 in the cast
    // below, and the trace would name a start that was not the one passed.
    if (!FitsALong(c.start)) continue;
    SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    long position = static_cast<long>(c.start);
    const Outcome outcome = Attempt([&] { return element->LoadElement(B(c.text), &position); });
    EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, c.message));
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorElement, IID_IQuorElement));
    EXPECT_EQ(static_cast<long>(c.start), position);
  }
}

TEST_F(Reader, StartPositions) {
  // A null message marks a row that must succeed, and only then is end compared; in the other rows
  // end is a filler 0 and the position must stay at start.
  struct Case {
    const char* text;
    long start;
    long end;              // on success
    const char* message;   // on failure
  };
  // Positions count from the beginning of the whole text, and the end is one past the last
  // character read: <a/> from 5 ends at 9. In the last row the reader starts at 5, yet the single
  // quote is reported at 10. A start equal to the length, 4 for <a/>, is already beyond the end,
  // and negative starts get the same message.
  const Case cases[] = {
      {"xxxxx<a/>", 5, 9, nullptr},
      {"<a/><b x=\"1\"/>", 4, 14, nullptr},
      {"<a/>", 4, 0, "Cannot LoadElement from beyond the end of the string."},
      {"<a/>", 1000, 0, "Cannot LoadElement from beyond the end of the string."},
      {"<a/>", -1, 0, "Cannot LoadElement from beyond the end of the string."},
      {"<a/>", -2147483647L - 1, 0, "Cannot LoadElement from beyond the end of the string."},
      {"<a/>", 2, 0, "XML expected character '<' at position 2."},
      {"xxxxx<a x>", 5, 0, "Failed to find end of attriubte name"},
      {"xxxxx<a x='1'/>", 5, 0, "XML expected character '\"' at position 10."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    long position = c.start;
    const Outcome outcome = Attempt([&] { return element->LoadElement(B(c.text), &position); });
    if (c.message == nullptr) {
      EXPECT_HR(S_OK, outcome.status) << outcome.error.description;
      EXPECT_EQ(c.end, position);
    } else {
      EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, c.message));
      EXPECT_EQ(c.start, position);
    }
  }
}

// A failed LoadElement leaves the element as it was: one without content
// keeps no name and nothing of what was read.
TEST_F(Reader, FailureLeavesAnEmptyElementAsItWas) {
  Ref<IQuorElement> element = NewUnnamedElement();
  ASSERT_TRUE(element);
  long position = 0;
  // The name a and the attribute x="1" stand before the point of failure, so an element filled
  // while reading would show them in the two checks below.
  EXPECT_HR(E_UNEXPECTED, element->LoadElement(B("<a x=\"1\"x>"), &position));
  EXPECT_EQ("", NameOf(element.get()));
  // An element without a name is written with nothing between the bracket and the slash.
  EXPECT_EQ("</>", PersistOf(element.get()));

  Ref<IQuorElement> parent = NewUnnamedElement();
  ASSERT_TRUE(parent);
  // Two whole children, b and c, come before the broken d, so neither may be left in the parent.
  // The position is still 0 because the failed call above did not move it.
  EXPECT_HR(E_UNEXPECTED, parent->LoadElement(B("<p><b/><c y=\"2\"/><d x></p>"), &position));
  EXPECT_EQ(0, position);
  EXPECT_EQ("</>", PersistOf(parent.get()));
}

// Into an element with content, at each stage of reading: the element, a
// child the caller holds, and the position are as they were (the table is
// the class library's too).
TEST_F(Reader, FailureLeavesAnElementWithContentAndItsChildrenAsTheyWere) {
  for (const quorxml_test::LoadFailure& c : quorxml_test::kLoadFailures) {
    SCOPED_TRACE(c.text);
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    long position = 0;
    ASSERT_HR(S_OK, element->LoadElement(B(quorxml_test::kHeldText), &position));
    Ref<IQuorLoader> held = ChildOf(Query<IQuorLoader>(element.get(), IID_IQuorLoader).get(), "keep");
    Ref<IQuorElement> heldElement = Query<IQuorElement>(held.get(), IID_IQuorElement);
    // The successful load moved the position to its end, so it is set anew. A start other than 0
    // also tells a position left alone from one reset to 0.
    position = 2;
    EXPECT_TRUE(FailedWith(Attempt([&] { return element->LoadElement(B(c.text), &position); }), E_UNEXPECTED,
                           c.message));
    EXPECT_EQ(2, position);
    EXPECT_EQ(quorxml_test::kHeldText, PersistOf(element.get()));
    EXPECT_EQ("<keep z=\"9\"/>", PersistOf(heldElement.get()));
    Ref<IQuorLoader> now = ChildOf(Query<IQuorLoader>(element.get(), IID_IQuorLoader).get(), "keep");
    // Interface pointers of one COM object may differ, so the two are compared by identity. Equal
    // text alone would not show that the child is still the same object.
    EXPECT_EQ(Identity(held.get()).get(), Identity(now.get()).get());
    // The same text is now read into the held child, still from 2. It has a message of its own,
    // since a child also refuses a text of another name.
    EXPECT_TRUE(FailedWith(Attempt([&] { return heldElement->LoadElement(B(c.text), &position); }), E_UNEXPECTED,
                           c.child_message));
    EXPECT_EQ(2, position);
    EXPECT_EQ(quorxml_test::kHeldText, PersistOf(element.get()));
  }
}

TEST_F(Reader, ReadingAddsToWhatTheElementHas) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"old");
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  // The attribute and the child are added before the read, under names the text does not use, so
  // both must survive it.
  AddAttribute(saver.get(), "y", "kept");
  AddChild(saver.get(), "c");
  long position = 0;
  ASSERT_HR(S_OK, root->LoadElement(B("<a x=\"1\"/>"), &position));
  EXPECT_EQ(10, position);
  EXPECT_EQ("a", NameOf(root.get()));
  // The name is replaced, x is added, and y and c stay. The expected string also fixes the order:
  // x is written before y although y was added first.
  EXPECT_EQ("<a x=\"1\" y=\"kept\"><c/></a>", PersistOf(root.get()));
}

TEST_F(Reader, ReadChildReplacesTheEntryButLivesWhileHeld) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> kept = AddChild(Query<IQuorSaver>(root.get(), IID_IQuorSaver).get(), "c");
  // This attribute tells the two children named c apart: it must stay with the old one and not
  // turn up in the one that is read.
  AddAttribute(kept.get(), "old", "1");

  long position = 0;
  ASSERT_HR(S_OK, root->LoadElement(B("<r><c new=\"2\"/></r>"), &position));
  Ref<IQuorLoader> now = ChildOf(Query<IQuorLoader>(root.get(), IID_IQuorLoader).get(), "c");
  // While the root itself takes in what is read, a child of the same name is exchanged for a new
  // object, not filled further.
  EXPECT_NE(Identity(kept.get()).get(), Identity(now.get()).get());
  EXPECT_EQ("<r><c new=\"2\"/></r>", PersistOf(root.get()));
  // The replaced child is the caller's alone now.
  EXPECT_EQ("<c old=\"1\"/>", PersistOf(kept.get()));
  // A count of 2 after this AddRef means that kept held the only reference before it, so the
  // parent has let go of the child. The Release below restores the count.
  EXPECT_EQ(2u, kept->AddRef());
  EXPECT_EQ(1u, kept->Release());
}

// A child sits in its parent's table under its name: a text of another name
// is refused before anything is read, one of its own name is read. A child
// that outlives its parent through the caller's reference is free again.
TEST_F(Reader, ChildReadsOnlyATextOfItsOwnName) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> child = AddChild(Query<IQuorSaver>(root.get(), IID_IQuorSaver).get(), "c");
  // A sibling that no read touches; it must appear unchanged in both later texts of the root.
  AddChild(Query<IQuorSaver>(root.get(), IID_IQuorSaver).get(), "m");
  Ref<IQuorElement> childElement = Query<IQuorElement>(child.get(), IID_IQuorElement);
  long position = 0;
  const Outcome refused = Attempt([&] { return childElement->LoadElement(B("<d z=\"1\"/>"), &position); });
  EXPECT_TRUE(FailedWith(refused, E_UNEXPECTED,
                         "Cannot LoadElement an element named d into a child of another name: its parent holds the "
                         "child under its present name."));
  EXPECT_EQ(0, position);
  // The refused read left no trace: c has neither the name d nor the attribute z.
  EXPECT_EQ("<r><c/><m/></r>", PersistOf(root.get()));

  ASSERT_HR(S_OK, childElement->LoadElement(B("<c z=\"1\"/>"), &position));
  EXPECT_EQ(10, position);
  EXPECT_EQ("<r><c z=\"1\"/><m/></r>", PersistOf(root.get()));

  root.Reset();
  // The last read left the position at 10, beyond the four characters of <d/>, so without this
  // line the load would fail for its start and not test the name.
  position = 0;
  ASSERT_HR(S_OK, childElement->LoadElement(B("<d/>"), &position));
  // The child takes the new name now that no parent holds it, and keeps z from the earlier read,
  // because reading adds to what is there.
  EXPECT_EQ("<d z=\"1\"/>", PersistOf(childElement.get()));
}

}  // namespace
}  // namespace quorxml::comtest
