// The server's classes as COM objects: creation by ProgID and class
// identifier, the class objects, the QueryInterface tables, one reference
// count per object, and how long elements live.

#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Objects = ComTest;
using ClassObjects = ComTest;
using Interfaces = ComTest;
using Lifetimes = ComTest;
using Apartments = ComTest;

// Not a class of this server.
const CLSID kForeignClsid = {0x2a7d1f40, 0x3c55, 0x4b8e, {0x9a, 0x61, 0x0d, 0x4e, 0x77, 0x12, 0xc3, 0x9f}};

using DllGetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The form with ".1" and the form without it must lead to the same class identifier, for both
// classes.
TEST_F(Objects, ProgIdsNameTheClassIdentifiers) {
  struct Case {
    const wchar_t* progId;
    const CLSID* clsid;
  };
  const Case cases[] = {
      {L"QuorXML.QuorXMLFactory", &CLSID_QuorXMLFactory},
      {L"QuorXML.QuorXMLFactory.1", &CLSID_QuorXMLFactory},
      {L"QuorXML.QuorElement", &CLSID_QuorElement},
      {L"QuorXML.QuorElement.1", &CLSID_QuorElement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.progId));
    CLSID clsid = GUID_NULL;
    ASSERT_HR(S_OK, CLSIDFromProgID(c.progId, &clsid));
    // Compared as text, a mismatch prints two readable identifiers.
    EXPECT_EQ(GuidText(*c.clsid), GuidText(clsid));
    // Created through what the ProgID names, the object answers the class's
    // default interface.
    Ref<IUnknown> object;
    ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.OutVoid()));
    // The comparison is of the identifiers' values, not of the pointers in the table.
    const IID& defaultInterface = *c.clsid == CLSID_QuorXMLFactory ? IID_IQuorXMLFactory : IID_IQuorElement;
    Ref<IUnknown> typed;
    // The answer can be kept in a Ref<IUnknown> whatever interface was asked for, because the
    // vtable of a COM interface begins with the three IUnknown methods.
    EXPECT_HR(S_OK, object->QueryInterface(defaultInterface, typed.OutVoid()));
  }
}

TEST_F(Objects, CreatedByClassIdentifierForEachOfTheirInterfaces) {
  struct Case {
    const CLSID* clsid;
    const IID* iid;
  };
  const Case cases[] = {
      {&CLSID_QuorXMLFactory, &IID_IQuorXMLFactory}, {&CLSID_QuorXMLFactory, &IID_IDispatch},
      {&CLSID_QuorXMLFactory, &IID_IUnknown},        {&CLSID_QuorElement, &IID_IQuorElement},
      {&CLSID_QuorElement, &IID_IQuorLoader},         {&CLSID_QuorElement, &IID_IQuorSaver},
      {&CLSID_QuorElement, &IID_IDispatch},           {&CLSID_QuorElement, &IID_IUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GuidText(*c.clsid) + " " + GuidText(*c.iid));
    Ref<IUnknown> object;
    // The interface is requested in the creation call itself, so this covers the query made while
    // the object is being created, not a later one on a finished object.
    EXPECT_HR(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, object.OutVoid()));
    EXPECT_TRUE(object);
  }

  // A factory made by class identifier works.
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"made");
  EXPECT_EQ("<made/>", PersistOf(root.get()));
}

TEST_F(Objects, CreationFailuresLeaveNothingBehind) {
  // The same Ref goes through the failing calls below. After a refusal it must be null, since a
  // pointer left in it would be released later.
  Ref<IUnknown> object;
  // Each class is asked for the other's default interface. The class exists, so the failure has to
  // be E_NOINTERFACE and not a class error.
  EXPECT_HR(E_NOINTERFACE,
            CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorElement, object.OutVoid()));
  EXPECT_FALSE(object);
  EXPECT_HR(E_NOINTERFACE,
            CoCreateInstance(CLSID_QuorElement, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory, object.OutVoid()));
  EXPECT_FALSE(object);
  // This identifier is not registered, so COM gives up before any server is asked. The server's
  // own refusal of it is tested in ExportAnswersOnlyTheServersClasses.
  EXPECT_HR(REGDB_E_CLASSNOTREG,
            CoCreateInstance(kForeignClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.OutVoid()));

  // Aggregation is refused, through COM and through the class object.
  Ref<IQuorXMLFactory> outer = NewFactory();
  ASSERT_TRUE(outer);
  // A non-null outer object asks for aggregation. COM requires IUnknown as the interface in such a
  // request, so with IID_IUnknown the refusal cannot be put down to the interface.
  EXPECT_HR(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_QuorElement, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, object.OutVoid()));
  EXPECT_FALSE(object);
  EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_QuorXMLFactory, outer.get(), CLSCTX_INPROC_SERVER,
                                                    IID_IUnknown, object.OutVoid()));
  EXPECT_FALSE(object);
}

TEST_F(ClassObjects, CreateWorkingInstancesOfBothClasses) {
  Ref<IClassFactory> factoryClass;
  // CoCreateInstance goes through this same class object. Holding it directly lets the test see
  // CreateInstance alone.
  ASSERT_HR(S_OK, CoGetClassObject(CLSID_QuorXMLFactory, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   factoryClass.OutVoid()));
  Ref<IQuorXMLFactory> factory;
  ASSERT_HR(S_OK, factoryClass->CreateInstance(nullptr, IID_IQuorXMLFactory, factory.OutVoid()));
  Ref<IQuorElement> root = Restore(factory.get(), "<r a=\"1\"/>");
  EXPECT_EQ("<r a=\"1\"/>", PersistOf(root.get()));

  // A QuorElement made by its class object has no name until LoadElement
  // gives it one.
  Ref<IClassFactory> elementClass;
  ASSERT_HR(S_OK, CoGetClassObject(CLSID_QuorElement, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   elementClass.OutVoid()));
  Ref<IQuorElement> element;
  ASSERT_HR(S_OK, elementClass->CreateInstance(nullptr, IID_IQuorElement, element.OutVoid()));
  Bstr name;
  ASSERT_HR(S_OK, element->GetName(name.Out()));
  EXPECT_EQ(0u, SysStringLen(name));
  // An element without a name can be written, but the result is not a text with a usable element
  // name.
  EXPECT_EQ("</>", PersistOf(element.get()));
  long position = 0;
  ASSERT_HR(S_OK, element->LoadElement(B("<n a=\"1\"/>"), &position));
  // The text <n a="1"/> has 10 characters, so the position moves from 0 to 10, one past the
  // closing '>'.
  EXPECT_EQ(10, position);
  EXPECT_EQ("n", NameOf(element.get()));
  EXPECT_EQ("<n a=\"1\"/>", PersistOf(element.get()));

  // The element's other roles come straight from the class object too.
  Ref<IQuorSaver> saver;
  ASSERT_HR(S_OK, elementClass->CreateInstance(nullptr, IID_IQuorSaver, saver.OutVoid()));
  AddAttribute(saver.get(), "k", "v");
  // The name is empty but the space before the attribute is still written, hence the gap after
  // '<'.
  EXPECT_EQ("< k=\"v\"/>", PersistOf(saver.get()));
}

TEST_F(ClassObjects, RefuseAggregationAndForeignInterfaces) {
  for (const CLSID* clsid : {&CLSID_QuorXMLFactory, &CLSID_QuorElement}) {
    SCOPED_TRACE(GuidText(*clsid));
    Ref<IClassFactory> classObject;
    ASSERT_HR(S_OK,
              CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, classObject.OutVoid()));
    // Any non-null IUnknown will do as the outer object; the class object's own is at hand.
    Ref<IUnknown> outer = Identity(classObject.get());
    Ref<IUnknown> object;
    EXPECT_HR(CLASS_E_NOAGGREGATION, classObject->CreateInstance(outer.get(), IID_IUnknown, object.OutVoid()));
    EXPECT_FALSE(object);
    // The interface is looked up on the new instance, not on the class object. Instances do not
    // offer IClassFactory, so the call fails although the class object itself has that interface.
    EXPECT_HR(E_NOINTERFACE, classObject->CreateInstance(nullptr, IID_IClassFactory, object.OutVoid()));
    EXPECT_FALSE(object);
    // The class object is a class object only.
    EXPECT_HR(E_NOINTERFACE, classObject->QueryInterface(IID_IQuorElement, object.OutVoid()));
    EXPECT_HR(E_NOINTERFACE, classObject->QueryInterface(IID_IQuorXMLFactory, object.OutVoid()));
    EXPECT_FALSE(object);
  }
}

TEST_F(ClassObjects, ExportAnswersOnlyTheServersClasses) {
  // The module is loaded by COM here; its export is then asked directly.
  Ref<IQuorXMLFactory> keepLoaded = NewFactory();
  ASSERT_TRUE(keepLoaded);
  // GetModuleHandleW does not add a reference to the module. The handle and the function pointer
  // below stay good because keepLoaded holds an object of the server until the end of the test.
  HMODULE module = GetModuleHandleW(kServerModule);
  ASSERT_NE(nullptr, module);
  // The step through void* avoids compiler warnings about a cast between unrelated function types.
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(nullptr, getClassObject);

  for (const CLSID* clsid : {&CLSID_QuorXMLFactory, &CLSID_QuorElement}) {
    Ref<IClassFactory> classObject;
    EXPECT_HR(S_OK, getClassObject(*clsid, IID_IClassFactory, classObject.OutVoid()));
    EXPECT_TRUE(classObject);
    Ref<IUnknown> unknown;
    EXPECT_HR(S_OK, getClassObject(*clsid, IID_IUnknown, unknown.OutVoid()));
    EXPECT_TRUE(unknown);
  }
  Ref<IClassFactory> none;
  // CoGetClassObject would stop at the missing registration, so the export's own answer to an
  // unknown class can be seen by calling it directly.
  EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, getClassObject(kForeignClsid, IID_IClassFactory, none.OutVoid()));
  EXPECT_FALSE(none);
  // CLSID and IID are the same type, so an interface identifier can be passed as a class. It must
  // be refused even though the server knows the interface.
  EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IQuorElement, IID_IClassFactory, none.OutVoid()));
  EXPECT_FALSE(none);
}

TEST_F(ClassObjects, LockServerKeepsTheServerFromUnloading) {
  Ref<IClassFactory> classObject;
  ASSERT_HR(S_OK, CoGetClassObject(CLSID_QuorXMLFactory, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   classObject.OutVoid()));
  // A class object is alive while held.
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  ASSERT_HR(S_OK, classObject->LockServer(TRUE));
  // With the class object released, the lock alone has to keep the server loaded.
  classObject.Reset();
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());

  ASSERT_HR(S_OK, CoGetClassObject(CLSID_QuorXMLFactory, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   classObject.OutVoid()));
  // Locks are counted.
  ASSERT_HR(S_OK, classObject->LockServer(TRUE));
  // Two locks are now in place and this test holds no object.
  classObject.Reset();
  ASSERT_HR(S_OK, CoGetClassObject(CLSID_QuorElement, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   classObject.OutVoid()));
  // The locks were taken through the factory's class object and are given back through the
  // element's: the count belongs to the server, not to a class object. It goes from 2 to 1 here
  // and to 0 with the next call, after which the held class object is what still gives S_FALSE.
  ASSERT_HR(S_OK, classObject->LockServer(FALSE));
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  ASSERT_HR(S_OK, classObject->LockServer(FALSE));
  EXPECT_HR(S_FALSE, ServerCanUnloadNow()) << "the class object itself is still held";
  classObject.Reset();
  EXPECT_HR(S_OK, ServerCanUnloadNow());
}

TEST_F(ClassObjects, EveryLiveObjectKeepsTheServerLoaded) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  // The saver queried from the root is a temporary and is released at the end of the statement, so
  // the root is held by its Ref alone.
  Ref<IQuorSaver> child = AddChild(Query<IQuorSaver>(root.get(), IID_IQuorSaver).get(), "c");
  // The elements do not need their factory: once it is gone, the root keeps the server loaded.
  factory.Reset();
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  // This ends the root, but the child has a reference of the caller's and lives on.
  root.Reset();
  EXPECT_HR(S_FALSE, ServerCanUnloadNow()) << "the child is still held";
  child.Reset();
  EXPECT_HR(S_OK, ServerCanUnloadNow());
}

// What each interface pointer of an object answers.
struct QueryCase {
  const IID* iid;
  const char* label;
  // Borrowed, without a reference of its own: the Ref the pointer came from must outlive the
  // table.
  IUnknown* expected;  // null: E_NOINTERFACE
};

// Puts the whole table to one interface pointer of an object. Callers repeat it for the object's
// other pointers, since COM requires the same answers from whichever interface is asked.
void ExpectQueries(IUnknown* from, const std::vector<QueryCase>& cases, IUnknown* identity) {
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A start value that is neither null nor a real pointer, so that a refused query that leaves
    // the out-pointer alone is noticed.
    IUnknown* answer = reinterpret_cast<IUnknown*>(0x1);
    const HRESULT hr = from->QueryInterface(*c.iid, reinterpret_cast<void**>(&answer));
    if (c.expected == nullptr) {
      EXPECT_HR(E_NOINTERFACE, hr);
      EXPECT_EQ(nullptr, answer) << "a refused query clears the out-pointer";
      continue;
    }
    // A failing ASSERT leaves this function at once, before the made-up pointer could be used. It
    // does not end the test that called it.
    ASSERT_HR(S_OK, hr);
    // More than success is required: the query must return the very pointer that was obtained
    // before.
    EXPECT_EQ(c.expected, answer);
    // A successful query has added a reference. Without this Release the object would outlive the
    // test and keep the server loaded.
    answer->Release();
  }
  Ref<IUnknown> unknown = Identity(from);
  EXPECT_EQ(identity, unknown.get()) << "IUnknown is the object's identity from every interface";
}

TEST_F(Interfaces, ElementAnswersItsTable) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> element = NewRoot(factory.get(), L"e");
  Ref<IQuorLoader> loader = Query<IQuorLoader>(element.get(), IID_IQuorLoader);
  Ref<IQuorSaver> saver = Query<IQuorSaver>(element.get(), IID_IQuorSaver);
  Ref<IDispatch> dispatch = Query<IDispatch>(element.get(), IID_IDispatch);
  Ref<ISupportErrorInfo> support = Query<ISupportErrorInfo>(element.get(), IID_ISupportErrorInfo);
  Ref<IUnknown> identity = Identity(element.get());
  // These must be non-null before the table is built. A null pointer in the expected column means
  // E_NOINTERFACE, so a query that failed here would turn into the opposite expectation.
  ASSERT_TRUE(loader && saver && dispatch && support && identity);

  // IDispatch is the dual interface itself.
  EXPECT_EQ(static_cast<IUnknown*>(element.get()), static_cast<IUnknown*>(dispatch.get()));
  const std::vector<QueryCase> cases = {
      {&IID_IQuorElement, "IQuorElement", element.get()},
      {&IID_IDispatch, "IDispatch", element.get()},
      {&IID_IQuorLoader, "IQuorLoader", loader.get()},
      {&IID_IQuorSaver, "IQuorSaver", saver.get()},
      {&IID_ISupportErrorInfo, "ISupportErrorInfo", support.get()},
      {&IID_IUnknown, "IUnknown", identity.get()},
      {&IID_IQuorXMLFactory, "IQuorXMLFactory", nullptr},
      {&IID_IClassFactory, "IClassFactory", nullptr},
      {&IID_IPersist, "IPersist", nullptr},
      {&IID_IProvideClassInfo, "IProvideClassInfo", nullptr},
      {&kForeignClsid, "a foreign identifier", nullptr},
  };
  // Five starting pointers times eleven identifiers. IDispatch is not a sixth start, because it is
  // the same pointer as the element's.
  for (IUnknown* from : {static_cast<IUnknown*>(element.get()), static_cast<IUnknown*>(loader.get()),
                         static_cast<IUnknown*>(saver.get()), static_cast<IUnknown*>(support.get()),
                         identity.get()}) {
    ExpectQueries(from, cases, identity.get());
  }
}

TEST_F(Interfaces, FactoryAnswersItsTable) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IDispatch> dispatch = Query<IDispatch>(factory.get(), IID_IDispatch);
  Ref<ISupportErrorInfo> support = Query<ISupportErrorInfo>(factory.get(), IID_ISupportErrorInfo);
  Ref<IUnknown> identity = Identity(factory.get());
  ASSERT_TRUE(dispatch && support && identity);

  EXPECT_EQ(static_cast<IUnknown*>(factory.get()), static_cast<IUnknown*>(dispatch.get()));
  // IClassFactory is among the refused: the object that makes elements is an ordinary instance,
  // separate from the COM class object that creates it.
  const std::vector<QueryCase> cases = {
      {&IID_IQuorXMLFactory, "IQuorXMLFactory", factory.get()},
      {&IID_IDispatch, "IDispatch", factory.get()},
      {&IID_ISupportErrorInfo, "ISupportErrorInfo", support.get()},
      {&IID_IUnknown, "IUnknown", identity.get()},
      {&IID_IQuorElement, "IQuorElement", nullptr},
      {&IID_IQuorLoader, "IQuorLoader", nullptr},
      {&IID_IQuorSaver, "IQuorSaver", nullptr},
      {&IID_IClassFactory, "IClassFactory", nullptr},
      {&kForeignClsid, "a foreign identifier", nullptr},
  };
  // As for the element, IDispatch is left out as a starting point because its pointer equals the
  // factory's.
  for (IUnknown* from : {static_cast<IUnknown*>(factory.get()), static_cast<IUnknown*>(support.get()),
                         identity.get()}) {
    ExpectQueries(from, cases, identity.get());
  }
}

TEST_F(Interfaces, SupportErrorInfoNamesTheInterfacesThatReport) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> element = NewRoot(factory.get(), L"e");
  Ref<ISupportErrorInfo> elementSupport = Query<ISupportErrorInfo>(element.get(), IID_ISupportErrorInfo);
  Ref<ISupportErrorInfo> factorySupport = Query<ISupportErrorInfo>(factory.get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(elementSupport && factorySupport);
  // S_FALSE is a success code that means "no" here, so the exact value has to be compared;
  // SUCCEEDED would accept both answers.
  EXPECT_HR(S_OK, elementSupport->InterfaceSupportsErrorInfo(IID_IQuorElement));
  EXPECT_HR(S_OK, elementSupport->InterfaceSupportsErrorInfo(IID_IQuorLoader));
  EXPECT_HR(S_OK, elementSupport->InterfaceSupportsErrorInfo(IID_IQuorSaver));
  EXPECT_HR(S_FALSE, elementSupport->InterfaceSupportsErrorInfo(IID_IQuorXMLFactory));
  EXPECT_HR(S_OK, factorySupport->InterfaceSupportsErrorInfo(IID_IQuorXMLFactory));
  EXPECT_HR(S_FALSE, factorySupport->InterfaceSupportsErrorInfo(IID_IQuorElement));
}

TEST_F(Interfaces, OneReferenceCountPerObject) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> element = NewRoot(factory.get(), L"e");  // 1
  Ref<IQuorLoader> loader = Query<IQuorLoader>(element.get(), IID_IQuorLoader);  // 2
  Ref<IQuorSaver> saver = Query<IQuorSaver>(loader.get(), IID_IQuorSaver);  // 3
  ASSERT_TRUE(loader && saver);
  // The three Refs hold one reference each, so the next AddRef gives 4. With a separate count for
  // each interface, each of these three AddRefs would return 2.
  EXPECT_EQ(4u, element->AddRef());
  EXPECT_EQ(5u, loader->AddRef());
  EXPECT_EQ(6u, saver->AddRef());
  EXPECT_EQ(5u, element->Release());
  EXPECT_EQ(4u, saver->Release());
  // Back at 3, which is what the Refs will release when they go out of scope.
  EXPECT_EQ(3u, loader->Release());
  // Any interface can drop the references taken through another.
  element->AddRef();
  // The count went to 4 through the element and returns to 3 through the saver.
  EXPECT_EQ(3u, saver->Release());
}

TEST_F(Lifetimes, ParentHoldsOneReferenceOnEachChild) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> child = AddChild(Query<IQuorSaver>(root.get(), IID_IQuorSaver).get(), "c");
  ASSERT_TRUE(child);
  // The parent's entry and the caller's reference.
  EXPECT_EQ(3u, child->AddRef());
  // The extra reference is given back, which leaves 2: the root's entry and the Ref named child.
  EXPECT_EQ(2u, child->Release());

  Ref<IQuorLoader> rootLoader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  Ref<IQuorLoader> first = ChildOf(rootLoader.get(), "c");
  Ref<IQuorLoader> second = ChildOf(rootLoader.get(), "c");
  ASSERT_TRUE(first && second);
  // GetElement hands out new references to the one existing child.
  EXPECT_EQ(Identity(child.get()).get(), Identity(first.get()).get());
  EXPECT_EQ(Identity(first.get()).get(), Identity(second.get()).get());
  // Both calls return the same loader pointer and not a new wrapper for each request.
  EXPECT_EQ(first.get(), second.get());
  // The four holders are the root's entry, child, first and second, so AddRef gives 5.
  EXPECT_EQ(5u, first->AddRef());
  EXPECT_EQ(4u, first->Release());

  first.Reset();
  second.Reset();
  // This loader is another reference to the root. Left in place, it would keep the root and its
  // entry for the child alive after root.Reset().
  rootLoader.Reset();
  root.Reset();
  // The root is gone and with it its entry: the caller's reference is left.
  EXPECT_EQ(2u, child->AddRef());
  // A result of 2 instead of 1 would mean that the root, or its entry for the child, had survived.
  EXPECT_EQ(1u, child->Release());
}

TEST_F(Lifetimes, ChildKeptAfterItsRootIsReleasedStillWorks) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = BuildScene(factory.get());
  Ref<IQuorLoader> sceneLoader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  Ref<IQuorLoader> group = ChildOf(sceneLoader.get(), "group");
  // The loader returned by ChildOf is a temporary. It lasts until the end of the statement, long
  // enough for the query, and the saver then holds its own reference.
  Ref<IQuorSaver> light = Query<IQuorSaver>(ChildOf(sceneLoader.get(), "Light").get(), IID_IQuorSaver);
  ASSERT_TRUE(group && light);
  // Both references to the scene have to go for it to be destroyed; the factory follows, to show
  // that the kept children do not depend on it either.
  sceneLoader.Reset();
  root.Reset();
  factory.Reset();

  // The kept loader reads its subtree, and its Persist writes that alone.
  EXPECT_EQ("sphere", AttributeOf(ChildOf(group.get(), "shape").get(), "kind"));
  EXPECT_EQ(kGroupText, PersistOf(group.get()));
  Ref<IQuorSaver> groupSaver = Query<IQuorSaver>(group.get(), IID_IQuorSaver);
  AddAttribute(groupSaver.get(), "added", "later");
  // The subtree can still be changed as well as read after its parent is gone, and the new
  // attribute shows up in its text.
  EXPECT_EQ("<group added=\"later\"><shape kind=\"sphere\"/></group>", PersistOf(group.get()));

  // A kept saver goes on building.
  AddAttribute(AddChild(light.get(), "beam").get(), "width", "2");
  EXPECT_EQ("<Light><beam width=\"2\"/></Light>", PersistOf(light.get()));
}

TEST_F(Lifetimes, ReleasingTheRootReleasesEverythingNotHeld) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = Restore(factory.get(), kSceneText);
  // The loaders for the scene and for "group" are temporaries, so after this statement the inner
  // "shape" is held by one Ref and by its parent's entry.
  Ref<IQuorLoader> shape = ChildOf(ChildOf(Query<IQuorLoader>(root.get(), IID_IQuorLoader).get(), "group").get(),
                                   "shape");
  factory.Reset();
  root.Reset();
  // Only the held grandchild is left.
  EXPECT_HR(S_FALSE, ServerCanUnloadNow());
  EXPECT_EQ("<shape kind=\"sphere\"/>", PersistOf(shape.get()));
  // The count goes from 1 to 2, so the entry in "group" is gone. The release has passed down
  // through both levels above the shape.
  EXPECT_EQ(2u, shape->AddRef());
  EXPECT_EQ(1u, shape->Release());
  shape.Reset();
  EXPECT_HR(S_OK, ServerCanUnloadNow());
}

// What the thread of Apartments.ServerUsedOnlyByAnEndedThreadIsUnloaded did.
struct ThreadWork {
  // The start values are chosen so that a step that was not reached cannot pass: E_FAIL where the
  // test expects S_OK, and S_OK in failure, where it expects E_UNEXPECTED.
  HRESULT entered = E_FAIL;
  HRESULT failure = S_OK;
  HRESULT unloadable = E_FAIL;
};

// Makes no test assertions itself. Results go into the caller's ThreadWork, which the test reads
// after the thread has ended.
DWORD WINAPI UseServerAndEnd(void* parameter) {
  ThreadWork& work = *static_cast<ThreadWork*>(parameter);
  work.entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Without an apartment there is nothing to undo. The other fields keep their start values, and
  // the test then fails on them.
  if (FAILED(work.entered)) return 1;
  {
    // The inner block releases the factory and the elements before the questions below. Released
    // after CoUninitialize, they could call into a module that is no longer loaded.
    Ref<IQuorXMLFactory> factory;
    if (SUCCEEDED(CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory,
                                   factory.OutVoid()))) {
      Ref<IQuorElement> root;
      // The result is left unchecked; this call is here so that the thread has a successful use of
      // the server behind it before the failing one.
      factory->RestoreElement(B("<a><b/><c/></a>"), root.Out());
      Ref<IQuorElement> none;
      // The text ends inside <c, after <b/> was read, so the thread also leaves through the
      // failure path with part of a tree built.
      work.failure = factory->RestoreElement(B("<a><b/><c"), none.Out());
    }
  }
  // Has to be asked before CoUninitialize, while the server is still loaded, and after the block
  // above has released its objects.
  work.unloadable = ServerCanUnloadNow();
  // When the last apartment of the process ends, COM unloads the in-process servers it has loaded.
  // That is the effect the test looks for afterwards.
  CoUninitialize();
  return 0;
}

// A thread that loaded the server, used it (successes and failures) and
// released everything, leaves its apartment and ends: the server goes with
// its last apartment, and the thread's end completes.
TEST_F(Apartments, ServerUsedOnlyByAnEndedThreadIsUnloaded) {
  // GetModuleHandleW reports a module without loading it. If the server were already present,
  // something other than the thread could be keeping it, and the last check would prove nothing.
  ASSERT_EQ(nullptr, GetModuleHandleW(kServerModule)) << "this test needs the server not yet loaded";
  ThreadWork work;
  // The thread writes to a local of this function, so the function must not return before the
  // thread has ended. The endless wait below sees to that.
  HANDLE thread = CreateThread(nullptr, 0, &UseServerAndEnd, &work, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // Should the thread's end never complete, ctest's timeout ends the test.
  WaitForSingleObject(thread, INFINITE);
  // This gives up the handle; the thread itself has already ended by now.
  CloseHandle(thread);
  // The wait above also makes these reads come after the thread's writes, so ThreadWork needs no
  // lock.
  EXPECT_HR(S_OK, work.entered);
  EXPECT_HR(E_UNEXPECTED, work.failure);
  EXPECT_HR(S_OK, work.unloadable);
  // Checked after the thread has ended, so it covers both the leaving of the apartment and
  // whatever runs at the thread's end.
  EXPECT_EQ(nullptr, GetModuleHandleW(kServerModule)) << "the server is still loaded after its apartment ended";
}

}  // namespace
}  // namespace quorxml::comtest
