// Every method of the four interfaces through its virtual table: what it
// does, how it fails (HRESULT, description, the error's class and
// interface), and what a failure leaves behind.

#include <vector>

#include "com_test_support.h"
#include "name_cases.h"

namespace quorxml::comtest {
namespace {

using Methods = ComTest;
using Failures = ComTest;
using WorkedExample = ComTest;

// Expected with E_INVALIDARG for a name that holds a backslash, a slash, a double quote, '<' or
// '>'. The tables from name_cases.h bring their own message for each name.
constexpr char kInvalidName[] = "Element name contains invalid character";

// One failing call and what it must report.
struct FailureCase {
  const char* label;
  HRESULT status;
  // The text to compare with the reported description. A quoted name is part of it, so an empty
  // name leaves two spaces side by side, as in "Attribute name  is not unique."
  std::string description;
  // Runs when ExpectFailures reaches the case, not when the table is built. The lambdas refer to
  // locals of the test, which must therefore outlive the vector.
  std::function<HRESULT()> call;
};

// Runs the cases in order on whatever objects their lambdas refer to, so a case that wrongly
// succeeded could change what later ones see. One class and one interface are expected for the
// whole list, which is why element calls and factory calls need separate lists.
void ExpectFailures(const std::vector<FailureCase>& cases, REFCLSID clsid, REFIID iid) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome outcome = Attempt(c.call);
    // Both checks are EXPECTs, so one mismatch does not hide the results of the cases after it.
    EXPECT_TRUE(FailedWith(outcome, c.status, c.description));
    EXPECT_TRUE(ReportedBy(outcome, clsid, iid));
  }
}

TEST_F(Methods, ElementRoleNamesAndWrites) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"Scene");
  Bstr name;
  ASSERT_HR(S_OK, root->GetName(name.Out()));
  EXPECT_EQ("Scene", name.Text());
  // Each call hands out a new BSTR of the caller's own.
  Bstr again;
  ASSERT_HR(S_OK, root->GetName(again.Out()));
  // This compares addresses, not text. Both strings are still held here, so two separate
  // allocations cannot share an address, and equal pointers would mean a shared buffer.
  EXPECT_NE(static_cast<BSTR>(name), static_cast<BSTR>(again));
  Bstr text;
  ASSERT_HR(S_OK, root->Persist(text.Out()));
  EXPECT_EQ("<Scene/>", text.Text());

  // The empty name passes the naming rule.
  Ref<IQuorElement> unnamed = NewRoot(factory.get(), L"");
  EXPECT_EQ("", NameOf(unnamed.get()));
  // With nothing between the '<' and the closing "/>", the written tag is just "</>".
  EXPECT_EQ("</>", PersistOf(unnamed.get()));
  // So do '&', quotes and '=' (a space would be cut by the reader: refused).
  Ref<IQuorElement> marked = NewRoot(factory.get(), L"with&'quotes'=1");
  EXPECT_EQ("with&'quotes'=1", NameOf(marked.get()));
  // The name is the caller's BSTR to its last character, a NUL within it
  // included, and so is the text written with it.
  const std::wstring withNul(L"a\0b", 3);
  // The wstring carries its length of 3. Passed as a plain literal, the name would end at the NUL
  // and the element would be called "a".
  Ref<IQuorElement> nul = NewRoot(factory.get(), withNul);
  EXPECT_EQ(withNul, WideNameOf(nul.get()));
  Bstr nulText;
  ASSERT_HR(S_OK, nul->Persist(nulText.Out()));
  // The six characters are '<', 'a', the NUL, 'b', '/' and '>'. The explicit length is needed here
  // too, or the expected text would stop after "<a".
  EXPECT_EQ(std::wstring(L"<a\0b/>", 6), nulText.Wide());
}

TEST_F(Methods, SaverAddsAndLoaderFinds) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  // Saver and loader are two roles of the same element, so what is added through one can be read
  // through the other without writing the text in between.
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);

  // Attribute names are not bound by the naming rule; values are escaped
  // when written.
  ASSERT_HR(S_OK, saver->AddAttribute(B("version"), B("1.0")));
  ASSERT_HR(S_OK, saver->AddAttribute(B("a<b"), B("x/y")));
  ASSERT_HR(S_OK, saver->AddAttribute(B("path/name"), B("\\")));
  // A null BSTR is the empty text, as name and as value.
  ASSERT_HR(S_OK, saver->AddAttribute(nullptr, nullptr));
  // A child may share its name with an attribute.
  Ref<IQuorSaver> section;
  // The variable is used twice. After the next AddElement it refers to "Section", so the attribute
  // "n" goes there and the child "version" stays empty.
  ASSERT_HR(S_OK, saver->AddElement(B("version"), section.Out()));
  ASSERT_TRUE(section);
  ASSERT_HR(S_OK, saver->AddElement(B("Section"), section.Out()));
  AddAttribute(section.get(), "n", "1");

  // The output is ordered by name, not by time of adding: "version" was added first but is written
  // last, and "Section" comes before the child "version" because 'S' sorts before 'v'. In values,
  // a slash and a backslash each gain a backslash, so x/y becomes x\/y, while the name path/name
  // is written as it is.
  EXPECT_EQ("<r =\"\" a<b=\"x\\/y\" path/name=\"\\\\\" version=\"1.0\"><Section n=\"1\"/><version/></r>",
            PersistOf(root.get()));

  Bstr value;
  ASSERT_HR(S_OK, loader->GetAttribute(B("version"), value.Out()));
  EXPECT_EQ("1.0", value.Text());
  ASSERT_HR(S_OK, loader->GetAttribute(B("a<b"), value.Out()));
  // Escaping belongs to the written text alone: the loader returns the value as it was added,
  // without the backslash that Persist puts before the slash.
  EXPECT_EQ("x/y", value.Text());
  ASSERT_HR(S_OK, loader->GetAttribute(nullptr, value.Out()));
  // SysStringLen gives 0 for a null BSTR as well as for an empty one, so either form of the empty
  // value is accepted.
  EXPECT_EQ(0u, SysStringLen(value));
  Ref<IQuorLoader> found;
  ASSERT_HR(S_OK, loader->GetElement(B("Section"), found.Out()));
  // One pointer is a saver and the other a loader, so they cannot be compared directly. COM
  // promises one IUnknown pointer per object, which makes that the test of sameness.
  EXPECT_EQ(Identity(section.get()).get(), Identity(found.get()).get());
  EXPECT_EQ("1", AttributeOf(found.get(), "n"));
}

TEST_F(Failures, ElementMethodsReportTheCoreMessages) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  AddAttribute(saver.get(), "version", "1");
  // This attribute makes the later AddAttribute with a null name a duplicate, because null and the
  // empty text are the same name.
  AddAttribute(saver.get(), "", "empty");
  Ref<IQuorSaver> section = AddChild(saver.get(), "Section");
  // The written form serves as a snapshot of names, values and children, to be compared once the
  // failing calls are done.
  const std::string before = PersistOf(root.get());

  Bstr value;
  Ref<IQuorLoader> child;
  Ref<IQuorSaver> added;
  std::vector<FailureCase> cases = {
      {"missing attribute", E_UNEXPECTED, "Unable to find attribute colour.",
       [&] { return loader->GetAttribute(B("colour"), value.Out()); }},
      {"attribute lookup is case-sensitive", E_UNEXPECTED, "Unable to find attribute Version.",
       [&] { return loader->GetAttribute(B("Version"), value.Out()); }},
      {"missing element", E_UNEXPECTED, "Unable to find element x.",
       [&] { return loader->GetElement(B("x"), child.Out()); }},
      {"an attribute is no element", E_UNEXPECTED, "Unable to find element version.",
       [&] { return loader->GetElement(B("version"), child.Out()); }},
      {"duplicate attribute", E_UNEXPECTED, "Attribute name version is not unique.",
       [&] { return saver->AddAttribute(B("version"), B("2")); }},
      {"duplicate empty attribute name", E_UNEXPECTED, "Attribute name  is not unique.",
       [&] { return saver->AddAttribute(nullptr, B("again")); }},
      {"duplicate element", E_UNEXPECTED, "Element name Section is not unique.",
       [&] { return saver->AddElement(B("Section"), added.Out()); }},
  };
  // "a<b" and "end/" show that a reserved character is refused in the middle and at the end of a
  // name too, not just when it stands alone.
  for (const char* reserved : {"\\", "/", "\"", "<", ">", "a<b", "end/"}) {
    // The pointer is captured by copy because the loop variable is gone when the case runs. The
    // string literals it points to last as long as the program.
    cases.push_back({reserved, E_INVALIDARG, kInvalidName, [&saver, &added, reserved] {
                       return saver->AddElement(B(reserved), added.Out());
                     }});
  }
  for (const quorxml_test::UnreadableName& c : quorxml_test::kUnreadableElementNames) {
    // Here a capture by reference is enough: it refers to the table's own entry, which is still
    // there when the case runs.
    cases.push_back({c.name, E_INVALIDARG, c.message,
                     [&saver, &added, &c] { return saver->AddElement(B(c.name), added.Out()); }});
  }
  for (const quorxml_test::UnreadableName& c : quorxml_test::kUnreadableAttributeNames) {
    cases.push_back(
        {c.name, E_INVALIDARG, c.message, [&saver, &c] { return saver->AddAttribute(B(c.name), B("1")); }});
  }
  // The calls go through the loader and the saver, yet the error is expected to name IQuorElement
  // for both roles.
  ExpectFailures(cases, CLSID_QuorElement, IID_IQuorElement);

  // Nothing was added, nothing handed out, the first child is untouched.
  EXPECT_FALSE(added);
  EXPECT_FALSE(child);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(before, PersistOf(root.get()));
  EXPECT_EQ(Identity(section.get()).get(), Identity(ChildOf(loader.get(), "Section").get()).get());
  EXPECT_EQ("1", AttributeOf(loader.get(), "version"));
}

// Attribute names that read back are stored as they are, reserved
// characters, spaces and escaped equals signs included.
TEST_F(Methods, AttributeNamesThatReadBackAreStored) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  for (const char* name : quorxml_test::kReadableAttributeNames) {
    SCOPED_TRACE(name);
    // The value is made from the name, so reading it back shows that the lookup found this
    // attribute and not a neighbour. The attributes pile up on one root, so a name listed twice in
    // the table would fail here as a duplicate.
    EXPECT_HR(S_OK, saver->AddAttribute(B(name), B(std::string("v") + name)));
    EXPECT_EQ(std::string("v") + name, AttributeOf(loader.get(), name));
  }
}

TEST_F(Failures, FactoryMethodsReportAndHandOutNothing) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  // A made-up address that is compared but not dereferenced. A null start value could not show a
  // failing call that clears the out-pointer, and a Ref would try to release the address.
  IQuorElement* const untouched = reinterpret_cast<IQuorElement*>(0x5a5a5a5a);
  IQuorElement* element = untouched;
  std::vector<FailureCase> cases;
  for (const char* reserved : {"\\", "/", "\"", "<", ">", "Scene<"}) {
    cases.push_back({reserved, E_INVALIDARG, kInvalidName,
                     [&, reserved] { return factory->CreateRootElement(B(reserved), &element); }});
  }
  for (const quorxml_test::UnreadableName& c : quorxml_test::kUnreadableElementNames) {
    cases.push_back({c.name, E_INVALIDARG, c.message,
                     [&, name = c.name] { return factory->CreateRootElement(B(name), &element); }});
  }
  // The text starts with a space, and position 0 must already be '<': blanks before the root
  // element are not skipped.
  cases.push_back({"text without an element", E_UNEXPECTED, "XML expected character '<' at position 0.",
                   [&] { return factory->RestoreElement(B(" <a/>"), &element); }});
  cases.push_back({"unterminated name", E_UNEXPECTED, "Failed to find end of element name",
                   [&] { return factory->RestoreElement(B("<a"), &element); }});
  // In an empty text, position 0 is already past the end. Null text counts as empty and gives the
  // same message in the next case.
  cases.push_back({"empty text", E_UNEXPECTED, "Cannot LoadElement from beyond the end of the string.",
                   [&] { return factory->RestoreElement(B(""), &element); }});
  cases.push_back({"null text", E_UNEXPECTED, "Cannot LoadElement from beyond the end of the string.",
                   [&] { return factory->RestoreElement(nullptr, &element); }});
  // An invalid name is reported here under the factory's class and interface, while the same name
  // given to AddElement is reported under the element's.
  ExpectFailures(cases, CLSID_QuorXMLFactory, IID_IQuorXMLFactory);
  EXPECT_EQ(untouched, element);

  // The elements made for the failed calls are gone: only the factory is
  // alive.
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  // Releasing the factory must turn the answer from S_FALSE to S_OK. An element left over from any
  // failed call above would keep it at S_FALSE.
  factory.Reset();
  EXPECT_HR(S_OK, ServerCanUnloadNow());
}

TEST_F(Failures, RestoreElementLeavesNothingBehind) {
  // Each text fails after children were read and stored.
  const char* const texts[] = {
      "<a><b/><c><d x=\"1\"/><e",
      "<a><b/><c><d x=\"1\"/></c><e x></a>",
      "<a><b><c><d><e><f y='1'/></e></d></c></b></a>",
  };
  // The texts break at different places: in an unfinished tag inside <c>, at an attribute without
  // a value after <c> was closed, and at a single-quoted value five levels below the root.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // A new factory for each text lets the server become unloadable at the end of each round, so a
    // leftover is blamed on the text that caused it.
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> element;
    EXPECT_TRUE(FAILED(factory->RestoreElement(B(text), element.Out())));
    EXPECT_FALSE(element);
    // The factory itself keeps the server loaded, so it has to go before the question below can
    // say anything about elements.
    factory.Reset();
    EXPECT_HR(S_OK, ServerCanUnloadNow()) << "an element read before the failure outlived it";
  }
}

TEST_F(Failures, NullOutPointerIsTestedFirst) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  // With this child in place, adding "taken" again has two reasons to fail, the duplicate name and
  // the null pointer.
  AddChild(saver.get(), "taken");
  const std::string before = PersistOf(root.get());

  // Several cases combine the null pointer with a second fault that would otherwise give
  // E_UNEXPECTED or E_INVALIDARG. Getting E_POINTER shows which test comes first. The cases
  // without a second fault show that a null out-pointer is enough to fail.
  ExpectFailures(
      {
          {"GetName", E_POINTER, kInvalidPointer, [&] { return root->GetName(nullptr); }},
          {"Persist", E_POINTER, kInvalidPointer, [&] { return root->Persist(nullptr); }},
          {"LoadElement of a bad text", E_POINTER, kInvalidPointer,
           [&] { return root->LoadElement(B("<a"), nullptr); }},
          {"LoadElement of a good text", E_POINTER, kInvalidPointer,
           [&] { return root->LoadElement(B("<other/>"), nullptr); }},
          {"GetAttribute of a missing name", E_POINTER, kInvalidPointer,
           [&] { return loader->GetAttribute(B("missing"), nullptr); }},
          {"GetElement of a missing name", E_POINTER, kInvalidPointer,
           [&] { return loader->GetElement(B("missing"), nullptr); }},
          {"AddElement of an invalid name", E_POINTER, kInvalidPointer,
           [&] { return saver->AddElement(B("a<b"), nullptr); }},
          {"AddElement of a used name", E_POINTER, kInvalidPointer,
           [&] { return saver->AddElement(B("taken"), nullptr); }},
          {"AddElement of a new name", E_POINTER, kInvalidPointer,
           [&] { return saver->AddElement(B("fresh"), nullptr); }},
      },
      CLSID_QuorElement, IID_IQuorElement);
  // Not even a valid AddElement added its child, and LoadElement read
  // nothing.
  EXPECT_EQ(before, PersistOf(root.get()));

  // The factory's calls need a list of their own because their errors name a different class and
  // interface.
  ExpectFailures(
      {
          {"CreateRootElement of an invalid name", E_POINTER, kInvalidPointer,
           [&] { return factory->CreateRootElement(B("a/b"), nullptr); }},
          {"CreateRootElement of a valid name", E_POINTER, kInvalidPointer,
           [&] { return factory->CreateRootElement(B("ok"), nullptr); }},
          {"RestoreElement of a bad text", E_POINTER, kInvalidPointer,
           [&] { return factory->RestoreElement(B("<a"), nullptr); }},
          {"RestoreElement of a good text", E_POINTER, kInvalidPointer,
           [&] { return factory->RestoreElement(B("<a/>"), nullptr); }},
      },
      CLSID_QuorXMLFactory, IID_IQuorXMLFactory);
}

TEST_F(Failures, OutParametersKeepWhatTheCallerPutThere) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  AddChild(saver.get(), "c");

  BSTR const sentinelText = reinterpret_cast<BSTR>(0x13572468);
  // Plain variables are used in this test because a Bstr or Ref would try to free or release the
  // made-up address at the end of its scope.
  BSTR text = sentinelText;
  EXPECT_HR(E_UNEXPECTED, loader->GetAttribute(B("none"), &text));
  EXPECT_EQ(sentinelText, text);
  IQuorLoader* const sentinelLoader = reinterpret_cast<IQuorLoader*>(0x13572468);
  IQuorLoader* child = sentinelLoader;
  EXPECT_HR(E_UNEXPECTED, loader->GetElement(B("none"), &child));
  EXPECT_EQ(sentinelLoader, child);
  IQuorSaver* const sentinelSaver = reinterpret_cast<IQuorSaver*>(0x13572468);
  IQuorSaver* added = sentinelSaver;
  // Two different failures, a used name and a forbidden one, write to the same variable. One
  // comparison after both covers them.
  EXPECT_HR(E_UNEXPECTED, saver->AddElement(B("c"), &added));
  EXPECT_HR(E_INVALIDARG, saver->AddElement(B(">"), &added));
  EXPECT_EQ(sentinelSaver, added);
  // The start value is neither 0 nor a place where reading could sensibly have stopped, 4 after
  // <a/> or 6 at the end, so a reset or a partial advance would show.
  long position = 3;
  EXPECT_HR(E_UNEXPECTED, root->LoadElement(B("<a/><b"), &position));
  EXPECT_EQ(3, position);
}

TEST_F(Failures, SuccessLeavesTheThreadsErrorInformation) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<ICreateErrorInfo> create;
  ASSERT_HR(S_OK, CreateErrorInfo(create.Out()));
  // SetDescription takes a pointer to non-const text, hence the cast on the literal.
  create->SetDescription(const_cast<LPOLESTR>(L"set before"));
  Ref<IErrorInfo> before = Query<IErrorInfo>(create.get(), IID_IErrorInfo);
  ASSERT_TRUE(before);

  Ref<IQuorElement> root;
  Ref<IQuorSaver> child;
  Bstr text;
  long position = 0;
  // The order matters: the first call creates the root that AddElement and Persist use, and
  // RestoreElement then replaces it with the one LoadElement works on.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"CreateRootElement", [&] { return factory->CreateRootElement(B("r"), root.Out()); }},
      {"AddElement", [&] { return Query<IQuorSaver>(root.get(), IID_IQuorSaver)->AddElement(B("c"), child.Out()); }},
      {"Persist", [&] { return root->Persist(text.Out()); }},
      {"RestoreElement", [&] { return factory->RestoreElement(B("<a><b/></a>"), root.Out()); }},
      {"LoadElement", [&] { return root->LoadElement(B("<z/>"), &position); }},
  };
  for (const auto& [label, call] : calls) {
    SCOPED_TRACE(label);
    // Set again before each call, so that a call that disturbs the record is the one that fails
    // and not those after it.
    ASSERT_HR(S_OK, SetErrorInfo(0, before.get()));
    EXPECT_HR(S_OK, call());
    const ErrorRecord after = TakeError();
    EXPECT_TRUE(after.present);
    // A success may neither clear the record, which the check on present would catch, nor replace
    // it, which would change the description.
    EXPECT_EQ("set before", after.description);
  }
}

TEST_F(WorkedExample, BuiltThroughTheSaverRole) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = BuildScene(factory.get());
  Bstr text;
  ASSERT_HR(S_OK, root->Persist(text.Out()));
  // The length in UTF-16 units. RestoredAndWrittenBack expects the same 135 as the position after
  // reading this text.
  EXPECT_EQ(135u, SysStringLen(text));
  EXPECT_EQ(kSceneText, text.Text());
  Ref<IQuorLoader> group = ChildOf(Query<IQuorLoader>(root.get(), IID_IQuorLoader).get(), "group");
  // Persist called through a child's loader writes that child and what is below it, without the
  // parent around it.
  EXPECT_EQ(kGroupText, PersistOf(group.get()));
}

TEST_F(WorkedExample, RestoredAndWrittenBack) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = Restore(factory.get(), kSceneText);
  EXPECT_EQ("Scene", NameOf(root.get()));
  EXPECT_EQ(kSceneText, PersistOf(root.get()));

  Ref<IQuorLoader> scene = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  // Reading undoes the escaping, so quotes, '<' and '>' come back as plain characters of the
  // value.
  EXPECT_EQ("A \"quoted\" <b>", AttributeOf(scene.get(), "Title"));
  EXPECT_EQ("C:\\tmp/x", AttributeOf(scene.get(), "file"));
  EXPECT_EQ("mm", AttributeOf(scene.get(), "units"));
  EXPECT_EQ("box", AttributeOf(ChildOf(scene.get(), "shape").get(), "kind"));
  // "shape" occurs twice in the scene, once under the root and once under "group". Names have to
  // be unique among the children of one element, not in the whole tree.
  EXPECT_EQ("sphere", AttributeOf(ChildOf(ChildOf(scene.get(), "group").get(), "shape").get(), "kind"));
  Ref<IQuorLoader> light = ChildOf(scene.get(), "Light");
  EXPECT_EQ("<Light/>", PersistOf(light.get()));
  Bstr none;
  // A lookup in an element without attributes is a failure, not an empty value.
  EXPECT_HR(E_UNEXPECTED, light->GetAttribute(B("kind"), none.Out()));

  // Read by LoadElement into an element of the class object, the text ends
  // at its last byte.
  Ref<IQuorElement> element = NewUnnamedElement();
  ASSERT_TRUE(element);
  long position = 0;
  ASSERT_HR(S_OK, element->LoadElement(B(kSceneText), &position));
  // The position starts at 0 and ends one past the last character, which for this text equals its
  // length.
  EXPECT_EQ(135, position);
  EXPECT_EQ(kSceneText, PersistOf(element.get()));
}

}  // namespace
}  // namespace quorxml::comtest
