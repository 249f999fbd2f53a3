// IQuorElement2, the element for scripts and for other apartments: the
// loader's and saver's operations with presence tests and the names of both
// tables as collections (Count, Item, _NewEnum with IEnumVARIANT), through
// the virtual table, through IDispatch as Wine's script engines call it, and
// from a multithreaded apartment through the type-library marshaler.

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Element2 = ComTest;
using Names = ComTest;
using ScriptDispatch = ComTest;
// COM creates the objects of a multithreaded client in a host apartment of
// its own, which keeps the server's class object as long as it lives (under
// Wine, to the end of the process): this fixture does not ask the server
// whether it could unload.
class Marshaled : public ::testing::Test {
 protected:
  // S_OK also shows that this thread had no apartment yet: a second initialisation would answer
  // S_FALSE and stop the test here.
  void SetUp() override { ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

Ref<IQuorElement2> AsElement2(IUnknown* element) { return Query<IQuorElement2>(element, IID_IQuorElement2); }

// The names of a collection, read through Count and Item.
std::vector<std::string> ByIndex(IQuorNames* names) {
  std::vector<std::string> read;
  // Starts below zero, so if get_Count fails without writing a count, the loop reads nothing and
  // only the failed expectation is reported.
  long count = -1;
  EXPECT_HR(S_OK, names->get_Count(&count));
  for (long i = 0; i < count; ++i) {
    Bstr name;
    EXPECT_HR(S_OK, names->Item(i, name.Out()));
    read.push_back(name.Text());
  }
  return read;
}

// The names of a collection, read through its enumerator, `chunk` at a time.
std::vector<std::string> Enumerated(IQuorNames* names, ULONG chunk = 1) {
  // Next answers S_OK only when it fills the whole chunk, so the end is seen in S_FALSE and not in
  // the count. Three names read two at a time give S_OK with 2, then S_FALSE with 1.
  std::vector<std::string> read;
  Ref<IUnknown> unknown;
  EXPECT_HR(S_OK, names->_NewEnum(unknown.Out()));
  Ref<IEnumVARIANT> items = Query<IEnumVARIANT>(unknown.get(), IID_IEnumVARIANT);
  if (!items) return read;
  for (;;) {
    // A new batch each round. The vector zeroes its elements, which makes each of them VT_EMPTY
    // without a call to VariantInit.
    std::vector<VARIANT> batch(chunk);
    ULONG fetched = 99;
    const HRESULT hr = items->Next(chunk, batch.data(), &fetched);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << Hex(hr);
    for (ULONG i = 0; i < fetched; ++i) {
      EXPECT_EQ(VT_BSTR, batch[i].vt);
      // The length comes from the BSTR itself, so a name would not be cut at an embedded null
      // character. The caller owns what Next hands out, hence the VariantClear once the text is
      // copied.
      read.push_back(Utf8(std::wstring(batch[i].bstrVal, SysStringLen(batch[i].bstrVal))));
      VariantClear(&batch[i]);
    }
    // Tested after the batch is read, because S_FALSE may still come with the last names. An error
    // status ends the loop here too, so a broken enumerator cannot keep it running.
    if (hr != S_OK) break;
  }
  return read;
}

Ref<IQuorNames> AttributeNames(IQuorElement2* element) {
  Ref<IQuorNames> names;
  // A failure is recorded but does not end the test: the caller gets whatever the Ref then holds,
  // which is why tests that go on to use the collection check it first.
  EXPECT_HR(S_OK, element->get_AttributeNames(names.Out()));
  return names;
}

Ref<IQuorNames> ElementNames(IQuorElement2* element) {
  Ref<IQuorNames> names;
  EXPECT_HR(S_OK, element->get_ElementNames(names.Out()));
  return names;
}

TEST_F(Element2, OneObjectBehindEveryInterface) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  ASSERT_TRUE(root);
  Ref<IQuorElement2> element = AsElement2(root.get());
  ASSERT_TRUE(element);
  // IQuorElement, IQuorElement2 and IDispatch are one virtual table.
  EXPECT_EQ(static_cast<IUnknown*>(root.get()), static_cast<IUnknown*>(element.get()));
  // COM promises a stable pointer only for IUnknown. That the IDispatch pointer is equal as well
  // is a property of this server's class, which this line fixes; the Identity comparison below is
  // the one that COM's rules guarantee.
  EXPECT_EQ(static_cast<IUnknown*>(root.get()), Query<IDispatch>(root.get(), IID_IDispatch).get());
  EXPECT_EQ(Identity(root.get()).get(), Identity(element.get()).get());
  Ref<ISupportErrorInfo> support = Query<ISupportErrorInfo>(element.get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(support);
  for (const IID* iid : {&IID_IQuorElement, &IID_IQuorElement2, &IID_IQuorLoader, &IID_IQuorSaver}) {
    EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(*iid)) << GuidText(*iid);
  }
  // The element answers only for interfaces it implements itself. The factory and the collections
  // are other objects and report their own errors.
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQuorXMLFactory));
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQuorNames));

  // A child handed out as IQuorElement2 is the same object the loader gives.
  Ref<IQuorElement2> added;
  ASSERT_HR(S_OK, element->AddElement(B("c"), added.Out()));
  Ref<IQuorElement2> found;
  ASSERT_HR(S_OK, element->GetElement(B("c"), found.Out()));
  EXPECT_EQ(Identity(added.get()).get(), Identity(found.get()).get());
  // The child is reached in three ways: as AddElement returned it, through GetElement, and through
  // the loader interface. All must lead to one object, or changes made through one interface would
  // be missed by another.
  EXPECT_EQ(Identity(added.get()).get(), Identity(ChildOf(Query<IQuorLoader>(root.get(), IID_IQuorLoader).get(), "c").get()).get());
}

TEST_F(Element2, BuildsAndReadsATree) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  // The Ref that NewRoot returns ends with this statement. From here on the object lives by the
  // IQuorElement2 reference alone.
  Ref<IQuorElement2> root = AsElement2(NewRoot(factory.get(), L"Doc").get());
  ASSERT_TRUE(root);
  ASSERT_HR(S_OK, root->AddAttribute(B("version"), B("2")));
  Ref<IQuorElement2> section;
  ASSERT_HR(S_OK, root->AddElement(B("Section"), section.Out()));
  ASSERT_HR(S_OK, section->AddAttribute(B("title"), B("Intro")));
  Ref<IQuorElement2> item;
  ASSERT_HR(S_OK, section->AddElement(B("Item0001"), item.Out()));
  // Each child was filled through the IQuorElement2 pointer AddElement gave, so finding it in the
  // root's text shows that those pointers lead to the elements in the tree and not to copies.
  EXPECT_EQ("<Doc version=\"2\"><Section title=\"Intro\"><Item0001/></Section></Doc>", PersistOf(root.get()));
  Bstr value;
  ASSERT_HR(S_OK, root->GetAttribute(B("version"), value.Out()));
  EXPECT_EQ("2", value.Text());

  struct Presence {
    const char* name;
    VARIANT_BOOL attribute;
    VARIANT_BOOL element;
  };
  // The same name is asked of both tables, so a name found in the wrong one would show. "section"
  // differs from "Section" only in its first letter and must not be found: names are compared with
  // their case.
  const Presence cases[] = {{"version", VARIANT_TRUE, VARIANT_FALSE},
                            {"Section", VARIANT_FALSE, VARIANT_TRUE},
                            {"section", VARIANT_FALSE, VARIANT_FALSE},
                            {"", VARIANT_FALSE, VARIANT_FALSE}};
  for (const Presence& c : cases) {
    SCOPED_TRACE(c.name);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that succeeds without
    // writing its answer fails the comparison. It is set again before the second call for the same
    // reason.
    VARIANT_BOOL has = 7;
    ASSERT_HR(S_OK, root->HasAttribute(B(c.name), &has));
    EXPECT_EQ(c.attribute, has);
    has = 7;
    ASSERT_HR(S_OK, root->HasElement(B(c.name), &has));
    EXPECT_EQ(c.element, has);
  }
}

TEST_F(Element2, FailuresAreTheCoresWithTheElementsIdentity) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), "<r a=\"1\"><c/></r>").get());
  ASSERT_TRUE(root);
  Bstr value;
  Ref<IQuorElement2> child;
  // The calls are stored and not made here, so that Attempt can run each one and pick up its error
  // information. In "null out-pointer" the name is invalid as well; E_POINTER is expected, which
  // fixes that the pointer is checked before the name.
  const struct {
    const char* label;
    std::function<HRESULT()> call;
    HRESULT status;
    std::string description;
  } cases[] = {
      {"missing attribute", [&] { return root->GetAttribute(B("x"), value.Out()); }, E_UNEXPECTED,
       "Unable to find attribute x."},
      {"missing element", [&] { return root->GetElement(B("x"), child.Out()); }, E_UNEXPECTED,
       "Unable to find element x."},
      {"duplicate attribute", [&] { return root->AddAttribute(B("a"), B("2")); }, E_UNEXPECTED,
       "Attribute name a is not unique."},
      {"duplicate element", [&] { return root->AddElement(B("c"), child.Out()); }, E_UNEXPECTED,
       "Element name c is not unique."},
      {"bad element name", [&] { return root->AddElement(B("a/b"), child.Out()); }, E_INVALIDARG,
       "Element name contains invalid character"},
      {"null out-pointer", [&] { return root->AddElement(B("a/b"), nullptr); }, E_POINTER, kInvalidPointer},
      {"null presence", [&] { return root->HasAttribute(B("a"), nullptr); }, E_POINTER, kInvalidPointer},
      {"null names", [&] { return root->get_ElementNames(nullptr); }, E_POINTER, kInvalidPointer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome outcome = Attempt(c.call);
    EXPECT_TRUE(FailedWith(outcome, c.status, c.description));
    // The calls go through IQuorElement2, yet the error names IID_IQuorElement as its source. A
    // client that compares the source interface has to expect that.
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorElement, IID_IQuorElement));
  }
  // Two of the cases would have added a second "a" or "c". Neither they nor the bad name may leave
  // an object in the out-pointer or a trace in the tree.
  EXPECT_FALSE(child);
  EXPECT_EQ("<r a=\"1\"><c/></r>", PersistOf(root.get()));
}

TEST_F(Names, TableOrderThroughCountItemAndTheEnumerator) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), kSceneText).get());
  ASSERT_TRUE(root);
  // Both lists are in order of character values, capitals before small letters: "Title" comes
  // before "file" because T is 84 and f is 102.
  const std::vector<std::string> attributes = {"Title", "file", "units"};
  const std::vector<std::string> children = {"Light", "group", "shape"};
  Ref<IQuorNames> attributeNames = AttributeNames(root.get());
  Ref<IQuorNames> elementNames = ElementNames(root.get());
  ASSERT_TRUE(attributeNames && elementNames);
  EXPECT_EQ(attributes, ByIndex(attributeNames.get()));
  EXPECT_EQ(children, ByIndex(elementNames.get()));
  // Chosen around the three names in each table. 1 and 3 divide them evenly, so a last call finds
  // nothing; 2 leaves a part batch of one; 10 asks for more than there are and gets all three with
  // S_FALSE at once.
  for (ULONG chunk : {1u, 2u, 3u, 10u}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(attributes, Enumerated(attributeNames.get(), chunk));
    EXPECT_EQ(children, Enumerated(elementNames.get(), chunk));
  }
  // An element without children has an empty collection.
  Ref<IQuorElement2> light;
  ASSERT_HR(S_OK, root->GetElement(B("Light"), light.Out()));
  EXPECT_TRUE(ByIndex(ElementNames(light.get()).get()).empty());
  EXPECT_TRUE(Enumerated(AttributeNames(light.get()).get()).empty());
}

TEST_F(Names, ACollectionIsASnapshotAndOutlivesItsElement) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(NewRoot(factory.get(), L"r").get());
  ASSERT_TRUE(root);
  // "b" is added before the collection is taken and "a" after it. The old collection must still
  // show one name, while a new one shows both, with "a" first although it was added last.
  ASSERT_HR(S_OK, root->AddAttribute(B("b"), B("")));
  Ref<IQuorNames> names = AttributeNames(root.get());
  ASSERT_HR(S_OK, root->AddAttribute(B("a"), B("")));
  EXPECT_EQ((std::vector<std::string>{"b"}), ByIndex(names.get()));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ByIndex(AttributeNames(root.get()).get()));
  Ref<IUnknown> items;
  ASSERT_HR(S_OK, names->_NewEnum(items.Out()));
  // After these two resets the test holds neither the element nor the collection, so "b" can come
  // only from what the enumerator itself keeps alive.
  root.Reset();
  names.Reset();
  // The enumerator keeps what it enumerates.
  Ref<IEnumVARIANT> enumerator = Query<IEnumVARIANT>(items.get(), IID_IEnumVARIANT);
  Variant item;
  ULONG fetched = 0;
  ASSERT_HR(S_OK, enumerator->Next(1, &item, &fetched));
  EXPECT_EQ(1u, fetched);
  EXPECT_EQ(L"b", std::wstring(item.bstrVal));
  // The server stays loaded while any of them lives.
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
}

TEST_F(Names, EnumeratorSkipResetAndClone) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), "<r a=\"\" b=\"\" c=\"\"/>").get());
  ASSERT_TRUE(root);
  Ref<IUnknown> unknown;
  ASSERT_HR(S_OK, AttributeNames(root.get())->_NewEnum(unknown.Out()));
  Ref<IEnumVARIANT> items = Query<IEnumVARIANT>(unknown.get(), IID_IEnumVARIANT);
  ASSERT_TRUE(items);
  // Gives the name, or the status as hexadecimal text when no name came, so one string comparison
  // covers both outcomes. The count pointer may be null here because only one item is asked for.
  auto next = [](IEnumVARIANT* e) {
    Variant v;
    const HRESULT hr = e->Next(1, &v, nullptr);
    return hr == S_OK && v.vt == VT_BSTR ? Utf8(v.bstrVal) : Hex(hr);
  };
  // Positions from here: the skip moves to 1, "b" is read and moves to 2, and the clone is taken
  // there. Both enumerators then give "c" on their own, so reading one does not move the other.
  EXPECT_HR(S_OK, items->Skip(1));
  EXPECT_EQ("b", next(items.get()));
  Ref<IEnumVARIANT> copy;
  ASSERT_HR(S_OK, items->Clone(copy.Out()));
  EXPECT_EQ("c", next(items.get()));
  EXPECT_EQ(Hex(S_FALSE), next(items.get()));
  EXPECT_EQ("c", next(copy.get())) << "a clone starts where its original stood";
  // The clone has already given its last name, so a skip of five falls short. The Reset that
  // follows is made on the first enumerator only.
  EXPECT_HR(S_FALSE, copy->Skip(5));
  EXPECT_HR(S_OK, items->Reset());
  EXPECT_EQ("a", next(items.get()));
  // More than one item needs somewhere to say how many came.
  VARIANT two[2];
  EXPECT_HR(E_INVALIDARG, items->Next(2, two, nullptr));
  EXPECT_HR(E_POINTER, items->Clone(nullptr));
  // Nothing asked, nothing given.
  ULONG fetched = 9;
  Variant item;
  // With a count of zero the array may be null, and the 9 must still be replaced by 0.
  EXPECT_HR(S_OK, items->Next(0, nullptr, &fetched));
  EXPECT_EQ(0u, fetched);
  // Skipping exactly the names left succeeds; the next Next then finds
  // nothing: S_FALSE, none fetched, the slot untouched. Past the end, a
  // skip of nothing still succeeds and a skip of one does not.
  ASSERT_HR(S_OK, items->Reset());
  EXPECT_HR(S_OK, items->Next(1, &item, &fetched));
  EXPECT_HR(S_OK, items->Skip(2));
  // Set again so that the zero expected below must have been written by Next and is not left from
  // an earlier call.
  fetched = 9;
  Variant none;
  EXPECT_HR(S_FALSE, items->Next(1, &none, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(VT_EMPTY, none.vt);
  EXPECT_HR(S_OK, items->Skip(0));
  EXPECT_HR(S_FALSE, items->Skip(1));
  ASSERT_HR(S_OK, items->Reset());
  EXPECT_HR(S_OK, items->Skip(3));
  EXPECT_EQ(Hex(S_FALSE), next(items.get()));
}

TEST_F(Names, AWideElementEnumeratesInChunks) {
  // Twenty batches of 1000 are all full and answer S_OK; the twenty-first call finds nothing and
  // ends the reading.
  constexpr int kChildren = 20000;
  std::string text = "<r>";
  std::vector<std::string> expected;
  for (int i = 0; i < kChildren; ++i) {
    char name[16];
    // Five digits with leading zeros keep the order of the numbers and the order of the names the
    // same. Without them "c10" would sort before "c9", and `expected` would not match the table. A
    // name takes seven bytes with its null, well inside the buffer.
    std::snprintf(name, sizeof name, "c%05d", i);
    expected.push_back(name);
    text += "<" + std::string(name) + "/>";
  }
  text += "</r>";
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), text).get());
  ASSERT_TRUE(root);
  Ref<IQuorNames> names = ElementNames(root.get());
  ASSERT_TRUE(names);
  long count = 0;
  ASSERT_HR(S_OK, names->get_Count(&count));
  EXPECT_EQ(kChildren, count);
  EXPECT_EQ(expected, Enumerated(names.get(), 1000));
  Bstr last;
  // Indexes count from zero, so the last of 20000 names is 19999.
  ASSERT_HR(S_OK, names->Item(kChildren - 1, last.Out()));
  EXPECT_EQ(expected.back(), last.Text());
}

TEST_F(Names, ItemOutOfRangeIsRefused) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), "<r a=\"\"/>").get());
  Ref<IQuorNames> names = AttributeNames(root.get());
  ASSERT_TRUE(names);
  // With one attribute only index 0 is valid. 1 is the first index past the end, -1 would slip
  // through a check of the upper bound alone, and 1000000 lies far outside.
  for (long index : {1L, -1L, 1000000L}) {
    SCOPED_TRACE(index);
    Bstr name;
    const Outcome outcome = Attempt([&] { return names->Item(index, name.Out()); });
    EXPECT_TRUE(FailedWith(outcome, E_INVALIDARG, "Index " + std::to_string(index) + " is out of range."));
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorElement, IID_IQuorNames));
    EXPECT_TRUE(name.IsNull());
  }
  const Outcome null = Attempt([&] { return names->get_Count(nullptr); });
  EXPECT_TRUE(FailedWith(null, E_POINTER, kInvalidPointer));
  Ref<ISupportErrorInfo> support = Query<ISupportErrorInfo>(names.get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IQuorNames));
  // The counterpart of the check on the element: a collection answers for IQuorNames and not for
  // the interface of the element it came from.
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQuorElement));
}

// The result can be copied and dropped freely: a VT_I4 owns nothing, so it needs no VariantClear.
VARIANT Long(long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// What VBScript's For Each and JScript's Enumerator do under Wine: invoke
// DISPID_NEWENUM, VBScript with DISPATCH_METHOD | DISPATCH_PROPERTYGET,
// JScript with DISPATCH_METHOD alone; take a VT_UNKNOWN or VT_DISPATCH; ask
// it for IEnumVARIANT.
TEST_F(ScriptDispatch, CollectionsAsScriptEnginesUseThem) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(Restore(factory.get(), "<r x=\"1\" y=\"2\"><a/><b/></r>").get());
  ASSERT_TRUE(root);
  IDispatch* element = root.get();
  EXPECT_EQ(10, IdOf(element, L"AttributeNames"));
  EXPECT_EQ(11, IdOf(element, L"ElementNames"));
  const WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  Variant collection;
  ASSERT_HR(S_OK, InvokeWith(element, 11, kGet, {}, &collection));
  ASSERT_EQ(VT_DISPATCH, collection.vt);
  // Borrowed from `collection`, which holds the reference. It must not be released here, and
  // `collection` must stay untouched while `names` is in use.
  IDispatch* names = collection.pdispVal;
  EXPECT_EQ(1, IdOf(names, L"Count"));
  EXPECT_EQ(DISPID_VALUE, IdOf(names, L"Item"));

  Variant count;
  ASSERT_HR(S_OK, InvokeWith(names, 1, kGet, {}, &count));
  EXPECT_EQ(VT_I4, count.vt);
  EXPECT_EQ(2, count.lVal);
  Variant second;
  // Item is the default member, reached by DISPID_VALUE. Index 1 is the second name, "b".
  ASSERT_HR(S_OK, InvokeWith(names, DISPID_VALUE, kGet, {Long(1)}, &second));
  ASSERT_EQ(VT_BSTR, second.vt);
  EXPECT_EQ(L"b", std::wstring(second.bstrVal));

  // The cast is needed because a braced list in a range-for must have elements of one type, and
  // DISPATCH_METHOD alone is an int.
  for (WORD flags : {kGet, static_cast<WORD>(DISPATCH_METHOD)}) {
    SCOPED_TRACE(flags);
    Variant enumerator;
    ASSERT_HR(S_OK, InvokeWith(names, DISPID_NEWENUM, flags, {}, &enumerator));
    ASSERT_TRUE(enumerator.vt == VT_UNKNOWN || enumerator.vt == VT_DISPATCH) << enumerator.vt;
    // Reading punkVal is right for both kinds: the two pointers share their place in the VARIANT,
    // and an IDispatch is an IUnknown.
    Ref<IEnumVARIANT> items = Query<IEnumVARIANT>(enumerator.punkVal, IID_IEnumVARIANT);
    ASSERT_TRUE(items);
    Variant first;
    ASSERT_HR(S_OK, items->Next(1, &first, nullptr));
    EXPECT_EQ(L"a", std::wstring(first.bstrVal));
  }

  // Through IDispatch, HasElement answers a VARIANT_BOOL and GetElement an
  // object that answers IQuorElement2's members in turn.
  Bstr name = B("a");
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  // The VARIANT only borrows the string, which `name` still owns. It must not be cleared, or the
  // string would be freed twice; `name` has to outlive both calls that use it.
  argument.bstrVal = name;
  Variant has;
  ASSERT_HR(S_OK, InvokeWith(element, 9, DISPATCH_METHOD, {argument}, &has));
  EXPECT_EQ(VT_BOOL, has.vt);
  EXPECT_EQ(VARIANT_TRUE, has.boolVal);
  Variant child;
  ASSERT_HR(S_OK, InvokeWith(element, 5, DISPATCH_METHOD, {argument}, &child));
  ASSERT_EQ(VT_DISPATCH, child.vt);
  Variant childName;
  // Member 1 of an element is GetName. That it answers here shows that the child came back as a
  // scriptable object with the same member numbers as its parent.
  ASSERT_HR(S_OK, InvokeWith(child.pdispVal, 1, DISPATCH_METHOD, {}, &childName));
  EXPECT_EQ(L"a", std::wstring(childName.bstrVal));
}

// Invoke passes the caller's flags on: a property put or put-by-reference
// on a method, or a method call of a read-only property, finds no member.
TEST_F(ScriptDispatch, InvokeHonoursTheCallFlags) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement2> root = AsElement2(NewRoot(factory.get(), L"r").get());
  ASSERT_TRUE(root);
  Ref<IQuorNames> names = AttributeNames(root.get());
  ASSERT_TRUE(names);
  Bstr text = B("x");
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // Borrowed from `text`, as in the test above, and passed again in each case.
  value.bstrVal = text;
  const struct {
    const char* label;
    IDispatch* dispatch;
    DISPID id;
    WORD flags;
  } cases[] = {
      {"put on GetName", root.get(), 1, DISPATCH_PROPERTYPUT},
      {"put by reference on GetName", root.get(), 1, DISPATCH_PROPERTYPUTREF},
      {"put on Persist", root.get(), 2, DISPATCH_PROPERTYPUT},
      {"put on HasAttribute", root.get(), 8, DISPATCH_PROPERTYPUT},
      {"put on the read-only ElementNames", root.get(), 11, DISPATCH_PROPERTYPUT},
      {"put on the read-only Count", names.get(), 1, DISPATCH_PROPERTYPUT},
      {"put on CreateRootElement", factory.get(), 1, DISPATCH_PROPERTYPUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Variant result;
    // Member numbers belong to the object: 1 is GetName on the element, Count on the collection
    // and CreateRootElement on the factory. The refusal must come from the flags, since each of
    // these numbers exists, and the result must stay empty.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, InvokeWith(c.dispatch, c.id, c.flags, {value}, &result));
    EXPECT_EQ(VT_EMPTY, result.vt);
  }
  // Nothing was set: the element is as it was.
  EXPECT_EQ("<r/>", PersistOf(root.get()));
  // The same members with fitting flags work.
  Variant name;
  EXPECT_HR(S_OK, InvokeWith(root.get(), 1, DISPATCH_METHOD, {}, &name));
  Variant count;
  EXPECT_HR(S_OK, InvokeWith(names.get(), 1, DISPATCH_PROPERTYGET, {}, &count));
}

// A client in a multithreaded apartment gets proxies: IQuorElement2 and
// IQuorNames are automation interfaces, so the type-library marshaler
// serves them (and oleaut32 serves IEnumVARIANT). IQuorSaver is a plain
// interface that nothing marshals.
TEST_F(Marshaled, AClientInTheMultithreadedApartmentBuildsReadsAndEnumerates) {
  // The client thread only records here, and this thread does the checking after the join. The
  // statuses start as the opposite of what is expected (E_FAIL where success is due, S_OK where a
  // failure is), so a step that was skipped cannot pass.
  struct Result {
    HRESULT initialise = E_FAIL;
    HRESULT create = E_FAIL;
    HRESULT saver = S_OK;
    std::string written;
    std::string attribute;
    VARIANT_BOOL has = VARIANT_FALSE;
    std::vector<std::string> byIndex;
    std::vector<std::string> enumerated;
    HRESULT missing = S_OK;
    bool missingPresent = false;
    std::string missingDescription;
    std::string missingSource;
  } r;
  // A manual-reset event: once set it stays set, however often the waiting side looks at it.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, done);
  std::thread client([&] {
    r.initialise = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(r.initialise)) {
      // Every proxy goes before the apartment does.
      [&] {
      Ref<IQuorXMLFactory> factory;
      r.create = CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory,
                                  factory.OutVoid());
      Ref<IQuorElement> root;
      // One status carries all three steps. The first failure skips the rest and is what the
      // ASSERT_HR on r.create reports.
      if (SUCCEEDED(r.create)) r.create = factory->CreateRootElement(B("List"), root.Out());
      Ref<IQuorElement2> list;
      if (SUCCEEDED(r.create)) r.create = root->QueryInterface(IID_IQuorElement2, list.OutVoid());
      if (SUCCEEDED(r.create)) {
        Ref<IQuorSaver> saver;
        // Objects used in their own apartment do give IQuorSaver; through a proxy the query has to
        // fail, so the client does its work through IQuorElement2.
        r.saver = root->QueryInterface(IID_IQuorSaver, saver.OutVoid());
        list->AddAttribute(B("count"), B("3"));
        // Added out of order on purpose: the text, the indexed reading and the enumeration must
        // all come back sorted.
        for (const char* name : {"Item0002", "Item0001", "Item0003"}) {
          Ref<IQuorElement2> item;
          // Name and value lie outside ASCII. The four-byte UTF-8 value takes two UTF-16 units in
          // a BSTR, so a string cut or converted on its way between the apartments would show in
          // the written text.
          if (SUCCEEDED(list->AddElement(B(name), item.Out()))) item->AddAttribute(B("\xD0\x96"), B("\xF0\x9F\x98\x80"));
        }
        Bstr text;
        if (SUCCEEDED(list->Persist(text.Out()))) r.written = text.Text();
        Bstr value;
        if (SUCCEEDED(list->GetAttribute(B("count"), value.Out()))) r.attribute = value.Text();
        list->HasElement(B("Item0002"), &r.has);
        Ref<IQuorNames> names;
        if (SUCCEEDED(list->get_ElementNames(names.Out()))) {
          long count = 0;
          names->get_Count(&count);
          for (long i = 0; i < count; ++i) {
            Bstr name;
            if (SUCCEEDED(names->Item(i, name.Out()))) r.byIndex.push_back(name.Text());
          }
          Ref<IUnknown> unknown;
          Ref<IEnumVARIANT> items;
          if (SUCCEEDED(names->_NewEnum(unknown.Out())) &&
              SUCCEEDED(unknown->QueryInterface(IID_IEnumVARIANT, items.OutVoid()))) {
            VARIANT batch[2];
            ULONG fetched = 0;
            HRESULT hr;
            // Reads before it tests, since the last call brings names along with S_FALSE: three
            // names arrive as two, then one.
            do {
              hr = items->Next(2, batch, &fetched);
              for (ULONG i = 0; i < fetched; ++i) {
                r.enumerated.push_back(Utf8(std::wstring(batch[i].bstrVal, SysStringLen(batch[i].bstrVal))));
                VariantClear(&batch[i]);
              }
            } while (hr == S_OK);
          }
        }
        Bstr none;
        // Drops error information left from earlier calls, so that what is found afterwards can
        // only belong to the failing GetAttribute.
        ClearError();
        r.missing = list->GetAttribute(B("absent"), none.Out());
        // Taken at once and on this thread: COM keeps error information per thread, and a later
        // call could replace it.
        const ErrorRecord error = TakeError();
        r.missingPresent = error.present;
        r.missingDescription = error.description;
        r.missingSource = error.source;
      }
      }();
      CoUninitialize();
    }
    // Outside the check of the initialisation, so the waiting thread is told even when the client
    // could not start.
    SetEvent(done);
  });
  // `r` and `done` are captured by reference. Only after the client has ended may this thread read
  // the results and close the event.
  JoinPumping(client, done);
  CloseHandle(done);

  EXPECT_HR(S_OK, r.initialise);
  ASSERT_HR(S_OK, r.create);
  EXPECT_HR(E_NOINTERFACE, r.saver);
  const std::string item = "=\"\xF0\x9F\x98\x80\"/>";
  EXPECT_EQ("<List count=\"3\"><Item0001 \xD0\x96" + item + "<Item0002 \xD0\x96" + item + "<Item0003 \xD0\x96" +
                item + "</List>",
            r.written);
  EXPECT_EQ("3", r.attribute);
  EXPECT_EQ(VARIANT_TRUE, r.has);
  const std::vector<std::string> items = {"Item0001", "Item0002", "Item0003"};
  EXPECT_EQ(items, r.byIndex);
  EXPECT_EQ(items, r.enumerated);
  // The failure crosses the apartments. Its error information does on
  // Windows, where the channel carries it; Wine's channel does not, so it is
  // checked where it arrives.
  EXPECT_HR(E_UNEXPECTED, r.missing);
  // Recorded in the test report and not asserted, so a run shows whether the information arrived
  // without failing where it does not.
  RecordProperty("error_information_crossed", r.missingPresent ? "yes" : "no");
  if (r.missingPresent) {
    EXPECT_EQ("Unable to find attribute absent.", r.missingDescription);
    EXPECT_EQ("QuorXML.QuorElement", r.missingSource);
  }
}

}  // namespace
}  // namespace quorxml::comtest
