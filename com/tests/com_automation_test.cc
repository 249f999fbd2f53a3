// The type library QuorXMLLib as a client reads it from the registry, the
// IDispatch side of the two dual interfaces, and the server's resources.

#include <iterator>
#include <vector>

#include "com_test_support.h"
#include "quorxml/version.h"

namespace quorxml::comtest {
namespace {

using TypeLibrary = ComTest;
using Dispatch = ComTest;
using Resources = ComTest;

// Asks for version 1.0 with the neutral locale. A failed load is recorded as a non-fatal failure
// and yields a null Ref, so callers assert the result before touching it.
Ref<ITypeLib> LoadLibraryFromRegistry() {
  Ref<ITypeLib> library;
  const HRESULT hr = LoadRegTypeLib(LIBID_QuorXMLLib, 1, 0, 0, library.Out());
  if (FAILED(hr)) ADD_FAILURE() << "LoadRegTypeLib failed with " << Hex(hr);
  return library;
}

// Holds the strings by value, so they remain usable after the Bstr objects that received them are
// gone.
struct Documentation {
  std::string name;
  std::string help;
};

// MEMBERID_NIL asks about the type itself, any other id about that member. The two null pointers
// decline the help context and help file. A failing call is recorded, yet the function still
// returns, so the caller's comparison fails as well.
Documentation DocumentationOf(ITypeInfo* info, MEMBERID member) {
  Bstr name;
  Bstr help;
  EXPECT_HR(S_OK, info->GetDocumentation(member, name.Out(), help.Out(), nullptr, nullptr));
  return {name.Text(), help.Text()};
}

// The type information's attributes, copied out.
TYPEATTR AttributesOf(ITypeInfo* info) {
  // Zeroed so that a failed GetTypeAttr gives defined values. Callers then see zero functions and
  // zero implemented types and stop at their size assertions instead of indexing into nothing.
  TYPEATTR copy = {};
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) {
    ADD_FAILURE() << "GetTypeAttr failed";
    return copy;
  }
  // The structure belongs to the type information and has to be given back with ReleaseTypeAttr,
  // so the values are copied first. The copy is shallow: pointers inside it must not be followed
  // after the release, while the scalar fields the tests read stay good.
  copy = *attributes;
  info->ReleaseTypeAttr(attributes);
  return copy;
}

// The vtable half of a dual interface.
Ref<ITypeInfo> InterfaceHalf(ITypeInfo* dispatchHalf) {
  Ref<ITypeInfo> half;
  HREFTYPE reference = 0;
  // Index -1 is the special request, on the dispatch half of a dual interface, for the reference
  // to its matching vtable interface. The parameter is unsigned, hence the cast. If either call
  // fails, the result may be null, which callers assert against.
  EXPECT_HR(S_OK, dispatchHalf->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
  EXPECT_HR(S_OK, dispatchHalf->GetRefTypeInfo(reference, half.Out()));
  return half;
}

// What the index selects depends on the kind of type. For an interface, index 0 is its direct
// base; for a coclass, it is the position in the list of interfaces. An unresolved reference gives
// an empty string, which matches none of the expected names.
std::string ImplementedName(ITypeInfo* info, UINT index) {
  HREFTYPE reference = 0;
  Ref<ITypeInfo> implemented;
  if (FAILED(info->GetRefTypeOfImplType(index, &reference)) ||
      FAILED(info->GetRefTypeInfo(reference, implemented.Out()))) {
    ADD_FAILURE() << "no implemented interface " << index;
    return std::string();
  }
  return DocumentationOf(implemented.get(), MEMBERID_NIL).name;
}

TEST_F(TypeLibrary, LibraryAttributes) {
  Ref<ITypeLib> library = LoadLibraryFromRegistry();
  ASSERT_TRUE(library);
  TLIBATTR* attributes = nullptr;
  // Fatal, because the checks that follow read through the pointer. They are all non-fatal, so the
  // test reaches ReleaseTLibAttr even when one of them fails.
  ASSERT_HR(S_OK, library->GetLibAttr(&attributes));
  EXPECT_EQ(GuidText(LIBID_QuorXMLLib), GuidText(attributes->guid));
  EXPECT_EQ(0u, attributes->lcid);
  EXPECT_EQ(kServerSyskind, attributes->syskind);
  EXPECT_EQ(1u, attributes->wMajorVerNum);
  EXPECT_EQ(0u, attributes->wMinorVerNum);
  // Only these three bits must be clear. Others, such as LIBFLAG_FHASDISKIMAGE, may be set without
  // failing the test.
  EXPECT_EQ(0u, attributes->wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN));
  library->ReleaseTLibAttr(attributes);

  Bstr name;
  Bstr help;
  Bstr helpFile;
  // Starts at a value other than the expected one, so the later check for 0 proves that
  // GetDocumentation wrote it.
  DWORD helpContext = 1;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  ASSERT_HR(S_OK, library->GetDocumentation(-1, name.Out(), help.Out(), &helpContext, helpFile.Out()));
  EXPECT_EQ("QuorXMLLib", name.Text());
  EXPECT_EQ("QuorXMLLib", help.Text());
  EXPECT_EQ(0u, helpContext);
  // SysStringLen gives 0 for a null BSTR as well as for an empty one, so both count as having no
  // help file.
  EXPECT_EQ(0u, SysStringLen(helpFile));
}

TEST_F(TypeLibrary, TypesInOrder) {
  Ref<ITypeLib> library = LoadLibraryFromRegistry();
  ASSERT_TRUE(library);
  struct Type {
    const char* name;
    TYPEKIND kind;
    WORD flags;
    const char* help;
    const GUID* guid;
  };
  // A dual interface is listed as its dispatch half; its vtable half is
  // checked below.
  const WORD kDualDispatch = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
  // The position in this table is the index in the library, so adding, removing or moving a type
  // shifts the entries after it. The dispatch halves carry no TYPEFLAG_FOLEAUTOMATION here; that
  // flag is expected on the vtable halves in the next test.
  const Type types[] = {
      {"QuorElement", TKIND_COCLASS, TYPEFLAG_FCANCREATE, "QuorElement Class", &CLSID_QuorElement},
      {"IQuorElement", TKIND_DISPATCH, kDualDispatch, "IQuorElement Interface", &IID_IQuorElement},
      {"IQuorLoader", TKIND_INTERFACE, 0, "IQuorLoader Interface", &IID_IQuorLoader},
      {"IQuorSaver", TKIND_INTERFACE, 0, "IQuorSaver Interface", &IID_IQuorSaver},
      // The scripting interface and its collection come in where the class
      // that implements them first names them.
      {"IQuorElement2", TKIND_DISPATCH, kDualDispatch, "IQuorElement2 Interface", &IID_IQuorElement2},
      {"IQuorNames", TKIND_DISPATCH, kDualDispatch, "IQuorNames Interface", &IID_IQuorNames},
      {"IQuorElement3", TKIND_DISPATCH, kDualDispatch, "IQuorElement3 Interface", &IID_IQuorElement3},
      {"QuorXMLFactory", TKIND_COCLASS, TYPEFLAG_FCANCREATE, "QuorXMLFactory Class", &CLSID_QuorXMLFactory},
      {"IQuorXMLFactory", TKIND_DISPATCH, kDualDispatch, "IQuorXMLFactory Interface", &IID_IQuorXMLFactory},
      {"IQuorXMLFactory2", TKIND_DISPATCH, kDualDispatch, "IQuorXMLFactory2 Interface", &IID_IQuorXMLFactory2},
  };
  const UINT count = static_cast<UINT>(std::size(types));
  // Fatal, so the loop below runs only when the table and the library have the same length, and a
  // type added to the library without a row here is noticed.
  ASSERT_EQ(count, library->GetTypeInfoCount());
  for (UINT index = 0; index < count; ++index) {
    const Type& expected = types[index];
    SCOPED_TRACE(expected.name);
    // TKIND_MAX is no real kind, so a call that succeeded without writing the value could not
    // match a row.
    TYPEKIND kind = TKIND_MAX;
    ASSERT_HR(S_OK, library->GetTypeInfoType(index, &kind));
    EXPECT_EQ(expected.kind, kind);
    Ref<ITypeInfo> info;
    ASSERT_HR(S_OK, library->GetTypeInfo(index, info.Out()));
    const Documentation doc = DocumentationOf(info.get(), MEMBERID_NIL);
    EXPECT_EQ(expected.name, doc.name);
    EXPECT_EQ(expected.help, doc.help);
    const TYPEATTR attributes = AttributesOf(info.get());
    EXPECT_EQ(GuidText(*expected.guid), GuidText(attributes.guid));
    // Compared as hexadecimal text, so a mismatch prints the flag bits in readable form. The
    // comparison is exact: an extra flag fails as much as a missing one.
    EXPECT_EQ(Hex(expected.flags), Hex(attributes.wTypeFlags));
    EXPECT_EQ(0u, attributes.wMajorVerNum);
    EXPECT_EQ(0u, attributes.wMinorVerNum);
    EXPECT_EQ(0u, attributes.lcid);
    // Found by GUID too, as the dispatch holders find theirs.
    Ref<ITypeInfo> byGuid;
    EXPECT_HR(S_OK, library->GetTypeInfoOfGuid(*expected.guid, byGuid.Out()));
  }
}

TEST_F(TypeLibrary, DualInterfacesAreDualAndAutomationCompatible) {
  Ref<ITypeLib> library = LoadLibraryFromRegistry();
  ASSERT_TRUE(library);
  // Each interface is paired with its direct base. Element interfaces form the chain
  // IQuorElement3, IQuorElement2, IQuorElement, IDispatch, and the factory's form
  // IQuorXMLFactory2, IQuorXMLFactory, IDispatch. Later tests rely on this, since one IDispatch
  // serves a whole chain.
  const std::pair<const IID*, const char*> duals[] = {{&IID_IQuorElement, "IDispatch"},
                                                      {&IID_IQuorXMLFactory, "IDispatch"},
                                                      {&IID_IQuorXMLFactory2, "IQuorXMLFactory"},
                                                      {&IID_IQuorElement2, "IQuorElement"},
                                                      {&IID_IQuorElement3, "IQuorElement2"},
                                                      {&IID_IQuorNames, "IDispatch"}};
  for (const auto& [iid, base] : duals) {
    SCOPED_TRACE(GuidText(*iid));
    Ref<ITypeInfo> info;
    ASSERT_HR(S_OK, library->GetTypeInfoOfGuid(*iid, info.Out()));
    // The lookup by GUID gives the dispatch half, whose kind is TKIND_DISPATCH. Its base and its
    // full flags have to be read from the vtable half.
    Ref<ITypeInfo> half = InterfaceHalf(info.get());
    ASSERT_TRUE(half);
    const TYPEATTR attributes = AttributesOf(half.get());
    EXPECT_EQ(TKIND_INTERFACE, attributes.typekind);
    EXPECT_EQ(Hex(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE), Hex(attributes.wTypeFlags));
    EXPECT_EQ(base, ImplementedName(half.get(), 0));
  }
  // These two are plain vtable interfaces, so the library's entry is already the interface itself
  // and there is no other half to fetch.
  for (const IID* iid : {&IID_IQuorLoader, &IID_IQuorSaver}) {
    Ref<ITypeInfo> info;
    ASSERT_HR(S_OK, library->GetTypeInfoOfGuid(*iid, info.Out()));
    EXPECT_EQ("IUnknown", ImplementedName(info.get(), 0));
  }
}

TEST_F(TypeLibrary, ClassesListTheirInterfacesWithTheDefaultFirst) {
  Ref<ITypeLib> library = LoadLibraryFromRegistry();
  ASSERT_TRUE(library);
  struct Class {
    const CLSID* clsid;
    std::vector<std::string> interfaces;
  };
  // The order of the names matters, because the first one is expected to be the default interface,
  // the one a client gets when it asks for the class without naming an interface.
  const Class classes[] = {
      {&CLSID_QuorElement, {"IQuorElement", "IQuorLoader", "IQuorSaver", "IQuorElement2", "IQuorElement3"}},
      {&CLSID_QuorXMLFactory, {"IQuorXMLFactory", "IQuorXMLFactory2"}},
  };
  for (const Class& c : classes) {
    SCOPED_TRACE(GuidText(*c.clsid));
    Ref<ITypeInfo> info;
    ASSERT_HR(S_OK, library->GetTypeInfoOfGuid(*c.clsid, info.Out()));
    const TYPEATTR attributes = AttributesOf(info.get());
    // Fatal, because the loop uses the library's count to index the expected names.
    ASSERT_EQ(c.interfaces.size(), attributes.cImplTypes);
    for (UINT i = 0; i < attributes.cImplTypes; ++i) {
      EXPECT_EQ(c.interfaces[i], ImplementedName(info.get(), i));
      // Starts at -1 because 0 is a valid answer for the interfaces that are not the default.
      INT flags = -1;
      ASSERT_HR(S_OK, info->GetImplTypeFlags(i, &flags));
      EXPECT_EQ(i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0, flags);
    }
  }
}

// One method as the type library declares it.
struct Method {
  // The DISPID that Invoke takes. It is independent of the slot: in IQuorNames, Item has the id
  // DISPID_VALUE but sits in slot 8.
  MEMBERID id;
  const char* name;
  // Zero-based position in the whole vtable, inherited methods included. IUnknown takes slots 0 to
  // 2 and IDispatch 3 to 6, so a dual interface directly on IDispatch starts at 7 and a plain one
  // on IUnknown at 3.
  int slot;
  // This vector and the two after it run in parallel, with one entry per parameter in declaration
  // order. The test checks only this one's length against the library and then indexes the others
  // by the same number, so all three must be equally long.
  std::vector<std::string> parameters;
  std::vector<USHORT> directions;
  std::vector<std::vector<VARTYPE>> types;  // pointer levels, then the pointee
  INVOKEKIND invoke = INVOKE_FUNC;
  WORD flags = 0;
  const char* help = nullptr;  // "method " + name unless given
};

// Flattens a nested type description into a list that can be compared directly. A BSTR* becomes
// {VT_PTR, VT_BSTR}, and a plain BSTR just {VT_BSTR}. For VT_USERDEFINED only the tag is kept, so
// the list doesn't tell which interface is meant. The description is borrowed from a FUNCDESC and
// must be read before that is released.
std::vector<VARTYPE> TypeChain(const TYPEDESC& type) {
  std::vector<VARTYPE> chain;
  const TYPEDESC* at = &type;
  for (;;) {
    chain.push_back(at->vt);
    if (at->vt != VT_PTR) break;
    at = at->lptdesc;
  }
  return chain;
}

TEST_F(TypeLibrary, MethodsWithTheirIdsSlotsAndParameters) {
  Ref<ITypeLib> library = LoadLibraryFromRegistry();
  ASSERT_TRUE(library);
  const USHORT kIn = PARAMFLAG_FIN;
  const USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
  const USHORT kInOut = PARAMFLAG_FIN | PARAMFLAG_FOUT;
  const std::vector<VARTYPE> kBstr = {VT_BSTR};
  const std::vector<VARTYPE> kBstrOut = {VT_PTR, VT_BSTR};
  // Two pointer levels: the out parameter points to an interface pointer, which itself points to a
  // type described in a type library.
  const std::vector<VARTYPE> kInterfaceOut = {VT_PTR, VT_PTR, VT_USERDEFINED};
  const std::vector<VARTYPE> kUnknownOut = {VT_PTR, VT_UNKNOWN};  // VT_UNKNOWN is the pointer
  const std::vector<VARTYPE> kBoolOut = {VT_PTR, VT_BOOL};
  struct Interface {
    const IID* iid;
    bool dual;
    std::vector<Method> methods;
    // Needed when the base is another interface of this library. IQuorElement2 follows the three
    // methods of IQuorElement, so it starts at 7 + 3 = 10; IQuorElement3 follows eight more, at
    // 18; IQuorXMLFactory2 follows two, at 7 + 2 = 9.
    int firstSlot = 0;  // of the interface's own methods; 0: after IDispatch or IUnknown
  };
  // DISPIDs continue along an inheritance chain rather than restarting: 1 to 3, 4 to 11 and 12 to
  // 15 for the element interfaces, 1 to 2 and 3 for the factory's. Reusing an id within a chain
  // would make it ambiguous on the one IDispatch that serves the chain. Slots are also part of the
  // binary contract, so new methods belong in a new derived interface.
  const Interface interfaces[] = {
      {&IID_IQuorElement,
       true,
       {{1, "GetName", 7, {"pName"}, {kRetval}, {kBstrOut}},
        {2, "Persist", 8, {"pXML"}, {kRetval}, {kBstrOut}},
        {3, "LoadElement", 9, {"xml", "lPos"}, {kIn, kInOut}, {kBstr, {VT_PTR, VT_I4}}}}},
      {&IID_IQuorLoader,
       false,
       {{1, "GetAttribute", 3, {"name", "pValue"}, {kIn, kRetval}, {kBstr, kBstrOut}},
        {2, "GetElement", 4, {"name", "ppLoader"}, {kIn, kRetval}, {kBstr, kInterfaceOut}}}},
      {&IID_IQuorSaver,
       false,
       {{1, "AddAttribute", 3, {"name", "value"}, {kIn, kIn}, {kBstr, kBstr}},
        {2, "AddElement", 4, {"name", "ppSaver"}, {kIn, kRetval}, {kBstr, kInterfaceOut}}}},
      {&IID_IQuorXMLFactory,
       true,
       {{1, "CreateRootElement", 7, {"name", "ppElement"}, {kIn, kRetval}, {kBstr, kInterfaceOut}},
        {2, "RestoreElement", 8, {"xml", "ppElement"}, {kIn, kRetval}, {kBstr, kInterfaceOut}}}},
      {&IID_IQuorXMLFactory2,
       true,
       {{3, "RestoreElementStrict", 9, {"xml", "ppElement"}, {kIn, kRetval}, {kBstr, kInterfaceOut}}},
       9},
      {&IID_IQuorElement2,
       true,
       {{4, "GetAttribute", 10, {"name", "pValue"}, {kIn, kRetval}, {kBstr, kBstrOut}},
        {5, "GetElement", 11, {"name", "ppElement"}, {kIn, kRetval}, {kBstr, kInterfaceOut}},
        {6, "AddAttribute", 12, {"name", "value"}, {kIn, kIn}, {kBstr, kBstr}},
        {7, "AddElement", 13, {"name", "ppElement"}, {kIn, kRetval}, {kBstr, kInterfaceOut}},
        {8, "HasAttribute", 14, {"name", "pHas"}, {kIn, kRetval}, {kBstr, kBoolOut}},
        {9, "HasElement", 15, {"name", "pHas"}, {kIn, kRetval}, {kBstr, kBoolOut}},
        {10, "AttributeNames", 16, {"ppNames"}, {kRetval}, {kInterfaceOut}, INVOKE_PROPERTYGET, 0, "property AttributeNames"},
        {11, "ElementNames", 17, {"ppNames"}, {kRetval}, {kInterfaceOut}, INVOKE_PROPERTYGET, 0, "property ElementNames"}},
       10},
      {&IID_IQuorElement3,
       true,
       {{12, "SetAttribute", 18, {"name", "value"}, {kIn, kIn}, {kBstr, {VT_VARIANT}}},
        {13, "GetNumber", 19, {"name", "pValue"}, {kIn, kRetval}, {kBstr, {VT_PTR, VT_R8}}},
        {14, "RemoveAttribute", 20, {"name", "pRemoved"}, {kIn, kRetval}, {kBstr, kBoolOut}},
        {15, "RemoveElement", 21, {"name", "pRemoved"}, {kIn, kRetval}, {kBstr, kBoolOut}}},
       18},
      {&IID_IQuorNames,
       true,
       {{1, "Count", 7, {"pCount"}, {kRetval}, {{VT_PTR, VT_I4}}, INVOKE_PROPERTYGET, 0, "property Count"},
        {DISPID_VALUE, "Item", 8, {"index", "pName"}, {kIn, kRetval}, {{VT_I4}, kBstrOut}},
        {DISPID_NEWENUM, "_NewEnum", 9, {"ppEnum"}, {kRetval}, {kUnknownOut}, INVOKE_FUNC,
         FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN}}},
  };
  for (const Interface& itf : interfaces) {
    SCOPED_TRACE(GuidText(*itf.iid));
    Ref<ITypeInfo> listed;
    ASSERT_HR(S_OK, library->GetTypeInfoOfGuid(*itf.iid, listed.Out()));
    // The dispatch half would describe its functions as dispatch methods, not as pure virtual ones
    // returning HRESULT, so slots and signatures are read from the vtable half.
    Ref<ITypeInfo> info = itf.dual ? InterfaceHalf(listed.get()) : listed;
    ASSERT_TRUE(info);
    const TYPEATTR attributes = AttributesOf(info.get());
    // The vtable half counts only the methods an interface declares itself. IQuorElement3
    // therefore has four here, although its vtable has 22 slots.
    ASSERT_EQ(itf.methods.size(), attributes.cFuncs);
    const std::size_t firstSlot = itf.firstSlot != 0 ? itf.firstSlot : (itf.dual ? 7u : 3u);
    // cbSizeVft is in bytes and covers inherited slots too. For IQuorElement2 it must come to 10 +
    // 8 = 18 pointers, whatever the pointer size.
    EXPECT_EQ(firstSlot + itf.methods.size(), attributes.cbSizeVft / sizeof(void*));
    for (UINT index = 0; index < attributes.cFuncs; ++index) {
      const Method& m = itf.methods[index];
      SCOPED_TRACE(m.name);
      FUNCDESC* function = nullptr;
      ASSERT_HR(S_OK, info->GetFuncDesc(index, &function));
      EXPECT_EQ(m.id, function->memid);
      EXPECT_EQ(FUNC_PUREVIRTUAL, function->funckind);
      EXPECT_EQ(m.invoke, function->invkind);
      EXPECT_EQ(CC_STDCALL, function->callconv);
      // oVft is a byte offset, so slot 7 is 56 with 8-byte pointers and 28 with 4-byte ones.
      EXPECT_EQ(m.slot * static_cast<int>(sizeof(void*)), function->oVft);
      EXPECT_EQ(VT_HRESULT, function->elemdescFunc.tdesc.vt);
      EXPECT_EQ(m.flags, function->wFuncFlags);
      // Fatal, because the loop below is bounded by the library's count while it indexes the
      // table's vectors.
      ASSERT_EQ(static_cast<SHORT>(m.parameters.size()), function->cParams);
      for (SHORT p = 0; p < function->cParams; ++p) {
        EXPECT_EQ(m.directions[p], function->lprgelemdescParam[p].paramdesc.wParamFlags) << "parameter " << p;
        EXPECT_EQ(m.types[p], TypeChain(function->lprgelemdescParam[p].tdesc)) << "parameter " << p;
      }
      // Comes after the last read of the parameter descriptions, since they live inside the
      // FUNCDESC. GetNames below works from the id in the table.
      info->ReleaseFuncDesc(function);

      // GetNames returns the method's name followed by its parameters' names. The longest rows
      // have two parameters, so three names; the fourth place lets one unexpected extra name show
      // up in the comparison.
      BSTR names[4] = {};
      UINT count = 0;
      ASSERT_HR(S_OK, info->GetNames(m.id, names, 4, &count));
      std::vector<std::string> got;
      for (UINT i = 0; i < count; ++i) {
        got.push_back(Utf8(std::wstring(names[i], SysStringLen(names[i]))));
        // The caller owns the strings GetNames returns, so each is freed once its text has been
        // copied.
        SysFreeString(names[i]);
      }
      std::vector<std::string> expected = {m.name};
      expected.insert(expected.end(), m.parameters.begin(), m.parameters.end());
      EXPECT_EQ(expected, got);
      EXPECT_EQ(m.help != nullptr ? std::string(m.help) : std::string("method ") + m.name,
                DocumentationOf(info.get(), m.id).help);
    }
  }
}

// The dispatch side of both dual interfaces.
struct DualObjects {
  // Members are destroyed in reverse order, so the element's reference goes before the factory's.
  Ref<IQuorXMLFactory> factory;
  Ref<IQuorElement> element;
};

// The returned references are not checked here. Each test asserts both before using them.
DualObjects NewDualObjects() {
  DualObjects objects;
  objects.factory = NewFactory();
  objects.element = NewRoot(objects.factory.get(), L"root");
  return objects;
}

TEST_F(Dispatch, GetTypeInfoCountIsOne) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  // The casts give both pointers the same type, which the braced list in a range-based for needs.
  for (IDispatch* dispatch : {static_cast<IDispatch*>(objects.factory.get()),
                              static_cast<IDispatch*>(objects.element.get())}) {
    // Any start value other than 1 would do; it shows that the method writes the count itself.
    UINT count = 7;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
  }
}

TEST_F(Dispatch, GetTypeInfoGivesTheInterfacesOwn) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  const std::pair<IDispatch*, const IID*> cases[] = {
      // The factory's IDispatch serves IQuorXMLFactory2, which holds
      // IQuorXMLFactory's members with their DISPIDs.
      {objects.factory.get(), &IID_IQuorXMLFactory2},
      // The element's IDispatch serves IQuorElement3, which holds
      // IQuorElement's and IQuorElement2's members with their DISPIDs.
      {objects.element.get(), &IID_IQuorElement3},
  };
  for (const auto& [dispatch, iid] : cases) {
    SCOPED_TRACE(GuidText(*iid));
    // A made-up pointer that is only compared, never dereferenced. It is kept in a raw pointer
    // rather than a Ref, so nothing tries to release it.
    ITypeInfo* const untouched = reinterpret_cast<ITypeInfo*>(0x24681357);
    ITypeInfo* raw = untouched;
    // With a type information count of 1, index 0 is the sole valid one, which makes 1 the
    // smallest index that must be refused.
    const Outcome badIndex = Attempt([&] { return dispatch->GetTypeInfo(1, 0, &raw); });
    EXPECT_HR(DISP_E_BADINDEX, badIndex.status);
    EXPECT_EQ(untouched, raw);
    EXPECT_TRUE(ReportedBy(badIndex, GUID_NULL, GUID_NULL));

    Ref<ITypeInfo> info;
    // A German locale is asked for although the library is language neutral; the request must
    // still succeed with the same interface.
    ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT),
                                          info.Out()));
    ASSERT_TRUE(info);
    EXPECT_EQ(GuidText(*iid), GuidText(AttributesOf(info.get()).guid));
    // The same cached type information every time.
    Ref<ITypeInfo> again;
    ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, 0, again.Out()));
    // Compares the pointers, not the contents, so building new type information on each call would
    // fail here. The two calls also differ in locale, so the locale must not select a different
    // object.
    EXPECT_EQ(info.get(), again.get());
  }
}

TEST_F(Dispatch, GetIDsOfNamesFromTheTypeLibrary) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  IDispatch* element = objects.element.get();
  IDispatch* factory = objects.factory.get();
  EXPECT_EQ(1, IdOf(element, L"GetName"));
  EXPECT_EQ(2, IdOf(element, L"Persist"));
  EXPECT_EQ(3, IdOf(element, L"LoadElement"));
  EXPECT_EQ(1, IdOf(factory, L"CreateRootElement"));
  EXPECT_EQ(2, IdOf(factory, L"RestoreElement"));
  // Names are found regardless of case, as scripts write them.
  EXPECT_EQ(3, IdOf(element, L"loadelement"));

  // With its parameters' names.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"LoadElement"), const_cast<LPOLESTR>(L"xml"),
                      const_cast<LPOLESTR>(L"lPos")};
  // The first name is looked up as a member and the rest as its parameters, which get their
  // zero-based positions as ids. LoadElement(xml, lPos) therefore gives 3, 0 and 1.
  DISPID ids[3] = {};
  ASSERT_HR(S_OK, element->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
  EXPECT_EQ(3, ids[0]);
  EXPECT_EQ(0, ids[1]);
  EXPECT_EQ(1, ids[2]);

  // The loader's and saver's operations are reachable through
  // IQuorElement2, editing through IQuorElement3; a name no interface has
  // is not.
  EXPECT_EQ(4, IdOf(element, L"GetAttribute"));
  EXPECT_EQ(11, IdOf(element, L"ElementNames"));
  EXPECT_EQ(12, IdOf(element, L"SetAttribute"));
  EXPECT_EQ(15, IdOf(element, L"RemoveElement"));
  // Differs from the existing GetAttribute by one letter, so a lookup that accepted a matching
  // prefix would be caught.
  LPOLESTR foreign[] = {const_cast<LPOLESTR>(L"GetAttributes")};
  // Starts at 0, which is itself a meaningful id, DISPID_VALUE. An unknown name must replace it
  // with DISPID_UNKNOWN so that it can't be taken for the default member.
  DISPID id = 0;
  const Outcome unknown = Attempt([&] { return element->GetIDsOfNames(IID_NULL, foreign, 1, 0, &id); });
  EXPECT_TRUE(FailedWith(unknown, DISP_E_UNKNOWNNAME, "Unknown name."));
  EXPECT_TRUE(ReportedBy(unknown, GUID_NULL, GUID_NULL));
  EXPECT_EQ(DISPID_UNKNOWN, id);
}

TEST_F(Dispatch, OnlyTheNullInterfaceIdentifierIsAccepted) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  for (IDispatch* dispatch : {static_cast<IDispatch*>(objects.factory.get()),
                              static_cast<IDispatch*>(objects.element.get())}) {
    // Even the element's own interface identifier is refused. The parameter is reserved and does
    // not select an interface, so IID_NULL is what callers pass.
    for (const IID* iid : {&IID_IDispatch, &IID_IUnknown, &IID_IQuorElement}) {
      SCOPED_TRACE(GuidText(*iid));
      // The factory has no member of this name, yet the expected status is the same for both
      // objects. The identifier must therefore be checked before any name is looked up.
      LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetName")};
      DISPID id = 12345;
      const Outcome lookup = Attempt([&] { return dispatch->GetIDsOfNames(*iid, names, 1, 0, &id); });
      EXPECT_HR(DISP_E_UNKNOWNINTERFACE, lookup.status);
      EXPECT_TRUE(ReportedBy(lookup, GUID_NULL, GUID_NULL));
      // The id stays untouched here, unlike after an unknown name, where DISPID_UNKNOWN is
      // written.
      EXPECT_EQ(12345, id);
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      Variant result;
      // On the factory, member 1 called without arguments would be a parameter count error.
      // Getting the interface error instead shows that the identifier is checked first.
      EXPECT_HR(DISP_E_UNKNOWNINTERFACE,
                dispatch->Invoke(1, *iid, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
      EXPECT_EQ(VT_EMPTY, result.vt);
    }
  }
}

TEST_F(Dispatch, InvokeEachElementMethod) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  IDispatch* element = objects.element.get();
  Variant name;
  // GetName's only parameter is its return value, so the argument list is empty and the name
  // arrives in the result variant.
  ASSERT_HR(S_OK, InvokeMethod(element, 1, {}, &name, nullptr));
  ASSERT_EQ(VT_BSTR, name.vt);
  EXPECT_EQ(L"root", std::wstring(name.bstrVal, SysStringLen(name.bstrVal)));

  Bstr text = B("xxxxx<a k=\"v\"><b/></a>");
  // Skips the five leading x characters. The element text after them is 9 + 4 + 4 = 17 characters
  // long, so the position must come back as 5 + 17 = 22, just past the closing tag.
  long position = 5;
  VARIANT byReference;
  VariantInit(&byReference);
  // By reference, so the method writes straight into the local variable, which has to outlive the
  // call. The variant owns nothing and needs no clearing.
  byReference.vt = VT_BYREF | VT_I4;
  byReference.plVal = &position;
  Variant nothing;
  ASSERT_HR(S_OK, InvokeMethod(element, 3, {StringArgument(text), byReference}, &nothing, nullptr));
  EXPECT_EQ(22, position);
  // LoadElement changes the object it is called on: the same element that was named root now
  // carries the loaded name.
  EXPECT_EQ("a", NameOf(objects.element.get()));

  Variant written;
  ASSERT_HR(S_OK, InvokeMethod(element, 2, {}, &written, nullptr));
  ASSERT_EQ(VT_BSTR, written.vt);
  EXPECT_EQ(L"<a k=\"v\"><b/></a>", std::wstring(written.bstrVal, SysStringLen(written.bstrVal)));
}

TEST_F(Dispatch, InvokeEachFactoryMethod) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  IDispatch* factory = objects.factory.get();
  Bstr name = B("made");
  Variant created;
  ASSERT_HR(S_OK, InvokeMethod(factory, 1, {StringArgument(name)}, &created, nullptr));
  // A returned interface derived from IDispatch arrives as VT_DISPATCH, so a script can call on it
  // directly.
  ASSERT_EQ(VT_DISPATCH, created.vt);
  ASSERT_NE(nullptr, created.pdispVal);
  EXPECT_EQ("made", NameOf(Query<IQuorElement>(created.pdispVal, IID_IQuorElement).get()));

  Bstr text = B(kSceneText);
  Variant restored;
  ASSERT_HR(S_OK, InvokeMethod(factory, 2, {StringArgument(text)}, &restored, nullptr));
  ASSERT_EQ(VT_DISPATCH, restored.vt);
  // The text must survive restoring and persisting unchanged, character for character.
  EXPECT_EQ(kSceneText, PersistOf(restored.pdispVal));
}

// When the method itself fails, Invoke returns DISP_E_EXCEPTION and the real HRESULT, the message
// and the source travel in the exception structure. Callers that look only at Invoke's status lose
// the cause.
TEST_F(Dispatch, FailingMethodsComeBackAsExceptions) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  struct Case {
    const char* label;
    IDispatch* dispatch;
    DISPID id;
    const char* argument;
    HRESULT scode;
    const char* description;
    const CLSID* source;
  };
  const Case cases[] = {
      {"CreateRootElement", objects.factory.get(), 1, "a<b", E_INVALIDARG, "Element name contains invalid character",
       &CLSID_QuorXMLFactory},
      {"RestoreElement", objects.factory.get(), 2, "x<a/>", E_UNEXPECTED, "XML expected character '<' at position 0.",
       &CLSID_QuorXMLFactory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bstr argument = B(c.argument);
    Variant result;
    ExcepInfo exception;
    EXPECT_HR(DISP_E_EXCEPTION, InvokeMethod(c.dispatch, c.id, {StringArgument(argument)}, &result, &exception));
    EXPECT_HR(c.scode, exception.scode);
    // An exception is described by either wCode or scode, and the unused one must be zero.
    EXPECT_EQ(0u, exception.wCode);
    EXPECT_EQ(c.description, Utf8(std::wstring(exception.bstrDescription, SysStringLen(exception.bstrDescription))));
    EXPECT_EQ(SourceOf(*c.source), Utf8(std::wstring(exception.bstrSource, SysStringLen(exception.bstrSource))));
    // No element is handed out. (Wine's ITypeInfo::Invoke gives the result
    // its type even when the method fails; the pointer stays null.)
    EXPECT_TRUE(result.vt == VT_EMPTY || (result.vt == VT_DISPATCH && result.pdispVal == nullptr))
        << "result of type " << result.vt;
  }

  // LoadElement keeps the caller's position when it fails.
  Bstr text = B("<a/>");
  // Position 2 of this text is the slash, not an opening bracket, so parsing fails on its first
  // character. The message reports position 2, counted from the start of the whole string.
  long position = 2;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_I4;
  byReference.plVal = &position;
  ExcepInfo exception;
  EXPECT_HR(DISP_E_EXCEPTION,
            InvokeMethod(objects.element.get(), 3, {StringArgument(text), byReference}, nullptr, &exception));
  EXPECT_HR(E_UNEXPECTED, exception.scode);
  EXPECT_EQ("XML expected character '<' at position 2.",
            Utf8(std::wstring(exception.bstrDescription, SysStringLen(exception.bstrDescription))));
  EXPECT_EQ(2, position);
  // A failed load must leave the element as it was, with its name unchanged.
  EXPECT_EQ("root", NameOf(objects.element.get()));
}

TEST_F(Dispatch, InvokeRefusesWhatTheTypeInformationRefuses) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  Variant result;
  // The element's ids end at 15, so 42 belongs to no member.
  EXPECT_HR(DISP_E_MEMBERNOTFOUND, InvokeMethod(objects.element.get(), 42, {}, &result, nullptr));
  // CreateRootElement needs a name. The call is refused with Invoke's own status rather than
  // DISP_E_EXCEPTION, which is kept for failures of the method itself.
  EXPECT_HR(DISP_E_BADPARAMCOUNT, InvokeMethod(objects.factory.get(), 1, {}, &result, nullptr));
  EXPECT_EQ(VT_EMPTY, result.vt);
}

TEST_F(Dispatch, NullCountOrTypeInfoPointerIsNotWritten) {
  DualObjects objects = NewDualObjects();
  ASSERT_TRUE(objects.factory && objects.element);
  EXPECT_HR(E_POINTER, objects.element->GetTypeInfoCount(nullptr));
  EXPECT_HR(E_POINTER, objects.factory->GetTypeInfo(0, 0, nullptr));
}

// Eight apartments, each with objects of its own, make the first call that
// needs the type information at the same moment.
TEST_F(Dispatch, ConcurrentFirstFill) {
  // Keeps the server loaded in this apartment while the others come and go.
  Ref<IQuorXMLFactory> keepLoaded = NewFactory();
  ASSERT_TRUE(keepLoaded);
  ExpectEveryApartmentFilled(FirstFillFromManyApartments(8));
  // The cached type information serves this apartment as well.
  EXPECT_EQ(1, IdOf(keepLoaded.get(), L"CreateRootElement"));
}

TEST_F(Resources, EmbeddedInUsEnglish) {
  Ref<IQuorXMLFactory> keepLoaded = NewFactory();
  ASSERT_TRUE(keepLoaded);
  // GetModuleHandleW neither loads the module nor adds a reference to it. The factory created
  // above is what brings the server in and keeps the handle usable to the end of the test.
  HMODULE module = GetModuleHandleW(kServerModule);
  ASSERT_NE(nullptr, module);
  const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  EXPECT_NE(nullptr, FindResourceExW(module, L"TYPELIB", MAKEINTRESOURCEW(1), english));
  EXPECT_NE(nullptr, FindResourceExW(module, L"REGISTRY", MAKEINTRESOURCEW(101), english));
  EXPECT_NE(nullptr, FindResourceExW(module, L"REGISTRY", MAKEINTRESOURCEW(102), english));
  // String 100 lies in block 100 / 16 + 1 of the string table.
  EXPECT_NE(nullptr, FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(100 / 16 + 1), english));
  wchar_t text[64] = L"";
  // LoadStringW returns the number of characters without the terminator, and QuorXMLLib has 10.
  EXPECT_EQ(10, LoadStringW(module, 100, text, 64));
  EXPECT_EQ(L"QuorXMLLib", std::wstring(text));

  wchar_t path[MAX_PATH] = L"";
  ASSERT_NE(0u, GetModuleFileNameW(module, path, MAX_PATH));
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_NE(0u, size);
  // VerQueryValueW hands out pointers into this buffer, so it must stay alive and unchanged while
  // the values below are read.
  std::vector<BYTE> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, version.data()));
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // For the translation table the length is in bytes. Four bytes are one pair of WORDs, so a
  // single language is declared.
  ASSERT_EQ(4u, length);
  // The pair is the language, 0x0409 for US English, and the code page, 1200 for UTF-16. In
  // hexadecimal they are 0409 and 04B0, which together form the 040904B0 in the string paths
  // below.
  EXPECT_EQ(0x0409, translation[0]);
  EXPECT_EQ(1200, translation[1]);
  wchar_t* internalName = nullptr;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\InternalName",
                             reinterpret_cast<void**>(&internalName), &length));
  EXPECT_EQ(L"QuorXML", std::wstring(internalName));
  // The numbers of the public header.
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, so the major number ends up in the high word. A version
  // 1.2.3 would give 0x00010002 here and 0x00030000 in the low half, where the patch number takes
  // the high word and the last field is 0.
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(QUORXML_VERSION_MINOR, QUORXML_VERSION_MAJOR)), fixed->dwFileVersionMS);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, QUORXML_VERSION_PATCH)), fixed->dwFileVersionLS);
  wchar_t* fileVersion = nullptr;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                             reinterpret_cast<void**>(&fileVersion), &length));
  EXPECT_EQ(QUORXML_VERSION_STRING, Utf8(fileVersion));
}

}  // namespace
}  // namespace quorxml::comtest
