// Registration-free use: this program runs beside QuorXML.dll with the
// sample application manifest as com_manifest_test.exe.manifest, in a Wine
// prefix where the server was never registered. The manifest alone makes
// the classes known, by class identifier and by ProgID, the objects work
// through their virtual tables and through IDispatch, and its proxy-stub
// entries let the dual interfaces cross to another apartment.

#include <cstdio>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

bool RegistryKnows(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

using Manifest = ComTest;

TEST_F(Manifest, NothingIsRegistered) {
  EXPECT_FALSE(RegistryKnows(L"QuorXML.QuorXMLFactory"));
  EXPECT_FALSE(RegistryKnows(L"CLSID\\" + Widen(GuidText(CLSID_QuorXMLFactory))));
  EXPECT_FALSE(RegistryKnows(L"TypeLib\\" + Widen(GuidText(LIBID_QuorXMLLib))));
}

// Both ProgIDs of each class name a class that creates it. (Wine answers
// with an alias of the class identifier that the activation context
// redirects, not the identifier itself; creation is what counts.)
TEST_F(Manifest, ProgIdsCreateTheClasses) {
  struct Case {
    const wchar_t* progId;
    const IID* iid;
  };
  const Case cases[] = {
      {L"QuorXML.QuorXMLFactory.1", &IID_IQuorXMLFactory},
      {L"QuorXML.QuorXMLFactory", &IID_IQuorXMLFactory},
      {L"QuorXML.QuorElement.1", &IID_IQuorElement},
      {L"QuorXML.QuorElement", &IID_IQuorElement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.progId));
    CLSID resolved = GUID_NULL;
    ASSERT_HR(S_OK, CLSIDFromProgID(c.progId, &resolved));
    Ref<IUnknown> object;
    EXPECT_HR(S_OK, CoCreateInstance(resolved, nullptr, CLSCTX_INPROC_SERVER, *c.iid, object.OutVoid()));
    EXPECT_TRUE(object);
  }
}

TEST_F(Manifest, ObjectsWorkThroughTheirVirtualTables) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"Document");
  ASSERT_TRUE(root);
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  AddAttribute(saver.get(), "version", "2");
  Ref<IQuorSaver> section = AddChild(saver.get(), "Section");
  AddAttribute(section.get(), "title", "Intro");
  EXPECT_EQ("<Document version=\"2\"><Section title=\"Intro\"/></Document>", PersistOf(root.get()));

  Ref<IQuorElement> restored = Restore(factory.get(), kSceneText);
  EXPECT_EQ(kSceneText, PersistOf(restored.get()));
  // A failure still carries its message.
  Ref<IQuorElement> bad;
  const Outcome outcome =
      Attempt([&] { return factory->CreateRootElement(B("a/b"), bad.Out()); });
  EXPECT_TRUE(FailedWith(outcome, E_INVALIDARG, "Element name contains invalid character"));

  // The element class too, created by its class identifier.
  EXPECT_TRUE(NewUnnamedElement());
}

// IDispatch needs the type library, which the manifest names but which no
// registry holds: the server serves the one embedded in its own file.
TEST_F(Manifest, ObjectsWorkThroughIDispatch) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  IDispatch* dispatch = factory.get();
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"CreateRootElement")};
  DISPID id = 0;
  ASSERT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(1, id);

  Bstr name = B("Scripted");
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = name;
  DISPPARAMS parameters = {&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_HR(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  Ref<IQuorElement> element = Query<IQuorElement>(result.pdispVal, IID_IQuorElement);
  VariantClear(&result);
  EXPECT_EQ("<Scripted/>", PersistOf(element.get()));

  Ref<ITypeInfo> info;
  EXPECT_HR(S_OK, element->GetTypeInfo(0, 0, info.Out()));
}

// The text of the manifest beside this program.
std::string ManifestText() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string text;
  if (length == 0 || length >= MAX_PATH) return text;
  FILE* file = _wfopen((std::wstring(path, length) + L".manifest").c_str(), L"rb");
  if (file == nullptr) return text;
  char buffer[4096];
  for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, read);
  std::fclose(file);
  return text;
}

// The value of attribute `name` in the element text `element`, or "".
std::string AttributeValue(const std::string& element, const std::string& name) {
  const std::string start = " " + name + "=\"";
  const size_t at = element.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  return element.substr(from, element.find('"', from) - from);
}

// Every dual interface of the type library has its entry, naming the
// automation marshaler and the type library, and no other interface has
// one: without the registry, that entry is all COM finds for marshaling
// the interface.
TEST(ManifestProxyStubs, NameTheAutomationMarshalerForEveryDualInterface) {
  const std::string manifest = ManifestText();
  ASSERT_FALSE(manifest.empty());
  std::map<std::string, std::string> entries;  // iid -> name
  const std::string tag = "<comInterfaceExternalProxyStub";
  for (size_t at = manifest.find(tag); at != std::string::npos; at = manifest.find(tag, at + 1)) {
    const std::string element = manifest.substr(at, manifest.find("/>", at) - at);
    SCOPED_TRACE(element);
    EXPECT_EQ("{00020424-0000-0000-C000-000000000046}", AttributeValue(element, "proxyStubClsid32"));
    EXPECT_EQ(GuidText(LIBID_QuorXMLLib), AttributeValue(element, "tlbid"));
    entries[AttributeValue(element, "iid")] = AttributeValue(element, "name");
  }

  ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  std::map<std::string, std::string> duals;
  {
    Ref<ITypeLib> library;
    ASSERT_HR(S_OK, LoadTypeLibEx(kServerModule, REGKIND_NONE, library.Out()));
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
      Ref<ITypeInfo> info;
      ASSERT_HR(S_OK, library->GetTypeInfo(i, info.Out()));
      TYPEATTR* attributes = nullptr;
      ASSERT_HR(S_OK, info->GetTypeAttr(&attributes));
      const bool dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
      const GUID iid = attributes->guid;
      info->ReleaseTypeAttr(attributes);
      if (!dual) continue;
      Bstr name;
      ASSERT_HR(S_OK, info->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr, nullptr, nullptr));
      duals[GuidText(iid)] = name.Text();
    }
  }
  CoUninitialize();
  // The type library read as it should be: the interfaces that cross below.
  EXPECT_EQ("IQuorElement2", duals[GuidText(IID_IQuorElement2)]);
  EXPECT_EQ("IQuorXMLFactory", duals[GuidText(IID_IQuorXMLFactory)]);
  EXPECT_EQ(duals, entries);
}

// The keys that registering the type library writes: its own and its
// interfaces' (a 64-bit process writes these in the 32-bit view too).
std::vector<std::pair<REGSAM, std::wstring>> TypeLibraryKeys() {
  std::vector<std::pair<REGSAM, std::wstring>> keys = {{0, L"TypeLib\\" + Widen(GuidText(LIBID_QuorXMLLib))}};
  for (const IID* iid : {&IID_IQuorElement, &IID_IQuorElement2, &IID_IQuorElement3, &IID_IQuorNames,
                         &IID_IQuorXMLFactory, &IID_IQuorXMLFactory2}) {
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      keys.push_back({view, L"Interface\\" + Widen(GuidText(*iid))});
    }
  }
  return keys;
}

bool KeyExists(REGSAM view, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A thread in the multithreaded apartment reaches objects of this
// single-threaded one through proxies: IQuorElement2 and IQuorXMLFactory
// are handed over in streams, and every call, the children and the
// collections it hands back, and a failure cross. Objects of a
// single-threaded apartment stay where they are, so the calls are made
// on this thread, which answers them while it waits. Under Wine the error
// information does not cross with the failure (see com_element2_test.cc);
// the status does.
//
// The prefix has nothing registered when the test starts. Wine's
// type-library marshaler, once it has found the type library through the
// manifest, registers it (its TypeLib and Interface keys) as a side effect;
// Windows does not. Those keys go again at the end, so that the prefix
// stays unregistered for the other tests, which take turns with this one
// (RESOURCE_LOCK in CMakeLists.txt).
class ManifestMarshaled : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [view, path] : TypeLibraryKeys()) {
      ASSERT_FALSE(KeyExists(view, path)) << Utf8(path) << " is registered before the test";
    }
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    for (const auto& [view, path] : TypeLibraryKeys()) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
      RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
      RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), view, 0);
    }
  }
};

TEST_F(ManifestMarshaled, DualInterfacesCrossToTheMultithreadedApartment) {
  struct Result {
    HRESULT initialise = E_FAIL;
    HRESULT elementUnmarshal = E_FAIL;
    HRESULT factoryUnmarshal = E_FAIL;
    bool elementIsProxy = false;
    bool factoryIsProxy = false;
    HRESULT add = E_FAIL;
    HRESULT child = E_FAIL;
    HRESULT childAdd = E_FAIL;
    std::string written;
    std::string attribute;
    long names = -1;
    HRESULT restore = E_FAIL;
    std::string restored;
    HRESULT badName = S_OK;
    HRESULT duplicate = S_OK;
  } r;

  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"Shared");
  ASSERT_TRUE(root);
  Ref<IQuorElement2> element = Query<IQuorElement2>(root.get(), IID_IQuorElement2);
  ASSERT_TRUE(element);
  IStream* elementStream = nullptr;
  IStream* factoryStream = nullptr;
  ASSERT_HR(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IQuorElement2, element.get(), &elementStream));
  ASSERT_HR(S_OK, CoMarshalInterThreadInterfaceInStream(IID_IQuorXMLFactory, factory.get(), &factoryStream));

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, done);
  IQuorElement2* const original = element.get();
  IQuorXMLFactory* const originalFactory = factory.get();
  std::thread client([&] {
    r.initialise = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(r.initialise)) {
      // Every proxy goes before the apartment does.
      [&] {
        Ref<IQuorElement2> shared;
        r.elementUnmarshal = CoGetInterfaceAndReleaseStream(elementStream, IID_IQuorElement2, shared.OutVoid());
        Ref<IQuorXMLFactory> remote;
        r.factoryUnmarshal = CoGetInterfaceAndReleaseStream(factoryStream, IID_IQuorXMLFactory, remote.OutVoid());
        if (FAILED(r.elementUnmarshal) || FAILED(r.factoryUnmarshal)) return;
        r.elementIsProxy = shared.get() != original;
        r.factoryIsProxy = static_cast<void*>(remote.get()) != static_cast<void*>(originalFactory);
        r.add = shared->AddAttribute(B("by"), B("proxy"));
        Ref<IQuorElement2> child;
        r.child = shared->AddElement(B("Child"), child.Out());
        if (SUCCEEDED(r.child)) r.childAdd = child->AddAttribute(B("\xD0\x96"), B("\xF0\x9F\x98\x80"));
        r.duplicate = shared->AddAttribute(B("by"), B("again"));
        Bstr text;
        if (SUCCEEDED(shared->Persist(text.Out()))) r.written = text.Text();
        Bstr value;
        if (SUCCEEDED(shared->GetAttribute(B("by"), value.Out()))) r.attribute = value.Text();
        Ref<IQuorNames> names;
        if (SUCCEEDED(shared->get_ElementNames(names.Out()))) names->get_Count(&r.names);

        Ref<IQuorElement> restored;
        r.restore = remote->RestoreElement(B("<Restored a=\"1\"><b/></Restored>"), restored.Out());
        Bstr restoredText;
        if (SUCCEEDED(r.restore) && SUCCEEDED(restored->Persist(restoredText.Out()))) r.restored = restoredText.Text();
        Ref<IQuorElement> bad;
        r.badName = remote->CreateRootElement(B("a/b"), bad.Out());
      }();
      CoUninitialize();
    }
    SetEvent(done);
  });
  JoinPumping(client, done);
  CloseHandle(done);

  EXPECT_HR(S_OK, r.initialise);
  ASSERT_HR(S_OK, r.elementUnmarshal);
  ASSERT_HR(S_OK, r.factoryUnmarshal);
  EXPECT_TRUE(r.elementIsProxy);
  EXPECT_TRUE(r.factoryIsProxy);
  EXPECT_HR(S_OK, r.add);
  EXPECT_HR(S_OK, r.child);
  EXPECT_HR(S_OK, r.childAdd);
  EXPECT_HR(E_UNEXPECTED, r.duplicate);
  const std::string expected = "<Shared by=\"proxy\"><Child \xD0\x96=\"\xF0\x9F\x98\x80\"/></Shared>";
  EXPECT_EQ(expected, r.written);
  EXPECT_EQ("proxy", r.attribute);
  EXPECT_EQ(1, r.names);
  EXPECT_HR(S_OK, r.restore);
  EXPECT_EQ("<Restored a=\"1\"><b/></Restored>", r.restored);
  EXPECT_HR(E_INVALIDARG, r.badName);
  // The calls reached the object itself, here.
  EXPECT_EQ(expected, PersistOf(root.get()));
}

}  // namespace
}  // namespace quorxml::comtest
