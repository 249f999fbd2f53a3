// Registration-free use: this program runs beside QuorXML.dll with the
// sample application manifest as com_manifest_test.exe.manifest, in a Wine
// prefix where the server was never registered. The manifest alone makes
// the classes known, by class identifier and by ProgID, and the objects work
// through their virtual tables and through IDispatch.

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

}  // namespace
}  // namespace quorxml::comtest
