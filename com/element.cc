#include "com/element.h"

#include <limits>
#include <new>
#include <utility>

#include "com/element_access.h"
#include "com/ladder.h"
#include "core/element_ops.h"
#include "core/reader.h"
#include "core/teardown.h"
#include "core/writer.h"

using quorxml::com::CatchLadder;
using quorxml::com::ComElementAccess;
using quorxml::com::CountedRef;
using quorxml::com::ReRaiseIfFailed;
using quorxml::com::RequireOut;
namespace core = quorxml::core;

namespace {

using ChildTeardown = core::Teardown<ComElementAccess::Entry, &ComElementAccess::Dispose>;

// Every method of the element reports with the element's identity, the
// loader's and saver's methods included.
template <class Body>
HRESULT ElementCall(Body&& body) noexcept {
  return CatchLadder(CLSID_QuorElement, IID_IQuorElement, std::forward<Body>(body));
}

bool Is(REFIID a, REFIID b) { return IsEqualIID(a, b) != FALSE; }

// Text handed to a client: a new BSTR that the client frees.
BSTR NewBSTR(const std::string& text) { return GrelBSTR(text).Detach(); }

// Another interface of a child, with a reference of its own for the client.
template <class Interface>
Interface* QueryChild(const CountedRef<IQuorElement>& child, REFIID iid) {
  Interface* result = nullptr;
  const HRESULT status = child->QueryInterface(iid, reinterpret_cast<void**>(&result));
  if (FAILED(status)) {
    GrelResult::SetLastError(status);
    throw QueryInterfaceFailure(status, iid);
  }
  return result;
}

}  // namespace

CQuorElement::~CQuorElement() {
  m_attributes.clear();
  // Children with no other holder go too, without recursing once per level.
  ChildTeardown::DisposeChildren(m_children);
}

HRESULT CQuorElement::DelegatedQueryInterface(REFIID riid, void** ppv) {
  if (Is(riid, IID_IQuorElement) || Is(riid, IID_IDispatch)) return FinishQI(static_cast<IQuorElement*>(this), ppv);
  if (Is(riid, IID_IQuorLoader)) return FinishQI(static_cast<IQuorLoader*>(this), ppv);
  if (Is(riid, IID_IQuorSaver)) return FinishQI(static_cast<IQuorSaver*>(this), ppv);
  if (Is(riid, IID_ISupportErrorInfo)) return FinishQI(static_cast<ISupportErrorInfo*>(this), ppv);
  return CGrelUnknown::DelegatedQueryInterface(riid, ppv);
}

HRESULT CQuorElement::InterfaceSupportsErrorInfo(REFIID riid) {
  return Is(riid, IID_IQuorElement) || Is(riid, IID_IQuorLoader) || Is(riid, IID_IQuorSaver) ? S_OK : S_FALSE;
}

HRESULT CQuorElement::GetName(BSTR* pName) {
  return ElementCall([&] {
    RequireOut(pName);
    BSTR copy = bstrdup(m_name);
    *pName = copy;
  });
}

HRESULT CQuorElement::Persist(BSTR* pXML) {
  return ElementCall([&] {
    RequireOut(pXML);
    std::string text;
    core::Write<ComElementAccess>(*this, text);
    *pXML = NewBSTR(text);
  });
}

HRESULT CQuorElement::LoadElement(BSTR xml, long* lPos) {
  return ElementCall([&] {
    RequireOut(lPos);
    const std::string text = GrelBSTR(xml).ToTString();
    LoadElementImpl(text, lPos);
  });
}

void CQuorElement::LoadElementImpl(const std::string& xml, long* lPos) {
  // A negative position lies outside the text like one past its end.
  if (*lPos < 0) ComElementAccess::Raise(core::kBeyondEnd);
  std::size_t position = static_cast<std::size_t>(*lPos);
  core::Read<ComElementAccess>(*this, xml, position);
  // An end past what a long holds would come back wrapped or negative.
  if (position > static_cast<unsigned long>(std::numeric_limits<long>::max())) {
    ComElementAccess::Raise(core::kPositionTooLarge, position);
  }
  *lPos = static_cast<long>(position);
}

HRESULT CQuorElement::GetAttribute(BSTR name, BSTR* pValue) {
  return ElementCall([&] {
    RequireOut(pValue);
    const std::string& value = core::FindAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pValue = NewBSTR(value);
  });
}

HRESULT CQuorElement::GetElement(BSTR name, IQuorLoader** ppLoader) {
  return ElementCall([&] {
    RequireOut(ppLoader);
    const CountedRef<IQuorElement>& child = core::FindChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *ppLoader = QueryChild<IQuorLoader>(child, IID_IQuorLoader);
  });
}

HRESULT CQuorElement::AddAttribute(BSTR name, BSTR value) {
  return ElementCall([&] {
    core::AddAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString(), GrelBSTR(value).ToTString());
  });
}

HRESULT CQuorElement::AddElement(BSTR name, IQuorSaver** ppSaver) {
  return ElementCall([&] {
    RequireOut(ppSaver);
    const CountedRef<IQuorElement>& child = core::AddChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *ppSaver = QueryChild<IQuorSaver>(child, IID_IQuorSaver);
  });
}

void CQuorElement::InitRoot(BSTR name) {
  GrelBSTR exact(name);
  core::CheckElementName<ComElementAccess>(exact.ToTString());
  m_name = std::move(exact);
}

void CQuorElement::Init(std::string name) { core::Rename<ComElementAccess>(*this, std::move(name)); }

HRESULT CQuorElement::CreateObject(CGrelUnknown** ppObj) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppObj);
    *ppObj = new CQuorElement;
  });
}

HRESULT CQuorElement::CreateInstance(void** ppv) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppv);
    CGrelUnknown* object = nullptr;
    ReRaiseIfFailed(CreateObject(&object));
    void* created = nullptr;
    ReRaiseIfFailed(GrelCreateInstanceImpl(object, &created));
    *ppv = created;
  });
}

HRESULT CQuorElement::NewElement(CQuorElement** ppObj, IQuorElement** ppElement) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppElement);
    void* created = nullptr;
    ReRaiseIfFailed(CreateInstance(&created));
    CQuorElement* object = static_cast<CQuorElement*>(static_cast<CGrelUnknown*>(created));
    if (ppObj) *ppObj = object;
    *ppElement = static_cast<IQuorElement*>(object);
  });
}

CountedRef<IQuorElement> CQuorElement::CreateElement(std::string name) {
  CQuorElement* object = nullptr;
  IQuorElement* element = nullptr;
  ReRaiseIfFailed(NewElement(&object, &element));
  CountedRef<IQuorElement> held = CountedRef<IQuorElement>::Adopt(element);
  object->Init(std::move(name));
  return held;
}
