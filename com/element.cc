/*
 * Gives COM clients an XML element they can load, save, query and edit, with the element's work
 * done by core templates that reach its name, attributes and children through ComElementAccess. A
 * client call enters ElementCall, checks its out-pointer if it has one, turns BSTRs into
 * std::string, runs the core operation and converts the result back. Failures travel as exceptions
 * inside and leave as an HRESULT. Children are held as counted IQuorElement references, and a
 * client gets one through QueryInterface. New elements are made first and named second, through
 * Init or InitRoot.
 */
#include "com/element.h"

#include <limits>
#include <new>
#include <utility>

#include "com/element_access.h"
#include "com/names.h"
#include "com/variant_text.h"
#include "core/element_ops.h"
#include "core/enumerate.h"
#include "core/reader.h"
#include "core/strict.h"
#include "core/teardown.h"
#include "core/text_form.h"
#include "core/writer.h"

namespace quorxml::com {

namespace {

using ChildTeardown = core::Teardown<ComElementAccess::Entry, &ComElementAccess::Dispose>;

// Every method of the element reports with the element's identity, the
// loader's and saver's methods included.
template <class Body>
HRESULT ElementCall(Body&& body) noexcept {
  // The function is noexcept, so the ladder has to turn whatever the body throws into an HRESULT;
  // an exception that got past it would end the process.
  return CatchLadder(CLSID_QuorElement, IID_IQuorElement, std::forward<Body>(body));
}

// Text handed to a client: a new BSTR that the client frees.
BSTR NewBSTR(const std::string& text) { return GrelBSTR(text).Detach(); }

// Another interface of a child, with a reference of its own for the client.
template <class Interface>
Interface* QueryChild(const CountedRef<IQuorElement>& child, REFIID iid) {
  // Interface and iid must name the same interface: the cast to void** hides the type from the
  // compiler, so a mismatched pair would compile and hand out a wrongly typed pointer.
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

// IQuorElement, IQuorElement2 and IQuorElement3 share one virtual table,
// which IDispatch serves too.
const GrelInterfaceEntry CQuorElement::kInterfaces[] = {
    {&IID_IQuorElement, &GrelInterfaceOf<CQuorElement, IQuorElement3>, true},
    {&IID_IQuorElement2, &GrelInterfaceOf<CQuorElement, IQuorElement3>, true},
    {&IID_IQuorElement3, &GrelInterfaceOf<CQuorElement, IQuorElement3>, true},
    {&IID_IDispatch, &GrelInterfaceOf<CQuorElement, IQuorElement3>, false},
    {&IID_IQuorLoader, &GrelInterfaceOf<CQuorElement, IQuorLoader>, true},
    {&IID_IQuorSaver, &GrelInterfaceOf<CQuorElement, IQuorSaver>, true},
    {&IID_ISupportErrorInfo, &GrelInterfaceOf<CQuorElement, ISupportErrorInfo>, false},
};

HRESULT CQuorElement::GetName(BSTR* pName) {
  return ElementCall([&] {
    RequireOut(pName);
    // The copy goes into a local first, so an exception from bstrdup leaves the client's pointer
    // as it was.
    BSTR copy = bstrdup(m_name);
    *pName = copy;
  });
}

HRESULT CQuorElement::Persist(BSTR* pXML) {
  return ElementCall([&] {
    RequireOut(pXML);
    std::string text;
    // The whole text is built before the BSTR is made, so a write that throws midway hands nothing
    // to the client.
    core::Write<ComElementAccess>(*this, text);
    *pXML = NewBSTR(text);
  });
}

HRESULT CQuorElement::LoadElement(BSTR xml, long* lPos) {
  return ElementCall([&] {
    RequireOut(lPos);
    // The position counts chars of this converted string, not the 16-bit units of the BSTR.
    const std::string text = GrelBSTR(xml).ToTString();
    LoadElementImpl(text, lPos);
  });
}

void CQuorElement::LoadElementImpl(const std::string& xml, long* lPos) {
  // A negative position lies outside the text like one past its end.
  if (*lPos < 0) ComElementAccess::Raise(core::kBeyondEnd);
  // Reading advances this local copy, and *lPos is assigned only after the read returns, so a
  // failed load leaves the client's position unchanged. The cast relies on the check above: -1
  // would become the largest std::size_t.
  std::size_t position = static_cast<std::size_t>(*lPos);
  // An end past what a long holds would come back wrapped or negative: that
  // fails too, the element as it was.
  core::ReadAllOrNothing<ComElementAccess>(*this, xml, position,
                                           static_cast<unsigned long>(std::numeric_limits<long>::max()));
  *lPos = static_cast<long>(position);
}

// Throws on failure instead of returning an HRESULT, so a caller at the COM boundary needs its own
// ladder.
void CQuorElement::LoadStrict(const std::string& xml) { core::ReadStrict<ComElementAccess>(*this, xml); }

HRESULT CQuorElement::GetAttribute(BSTR name, BSTR* pValue) {
  return ElementCall([&] {
    RequireOut(pValue);
    const std::string& value = core::FindAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pValue = NewBSTR(value);
  });
}

// Shared body of the two GetElement overloads, which differ only in the interface asked for; each
// passes the IID that matches its out-pointer's type.
template <class Interface>
HRESULT CQuorElement::GetChild(BSTR name, Interface** out, REFIID iid) {
  return ElementCall([&] {
    RequireOut(out);
    const CountedRef<IQuorElement>& child = core::FindChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *out = QueryChild<Interface>(child, iid);
  });
}

HRESULT CQuorElement::GetElement(BSTR name, IQuorLoader** ppLoader) {
  return GetChild(name, ppLoader, IID_IQuorLoader);
}

HRESULT CQuorElement::GetElement(BSTR name, IQuorElement2** ppElement) {
  return GetChild(name, ppElement, IID_IQuorElement2);
}

HRESULT CQuorElement::AddAttribute(BSTR name, BSTR value) {
  return ElementCall([&] {
    core::AddAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString(), GrelBSTR(value).ToTString());
  });
}

template <class Interface>
HRESULT CQuorElement::AddChild(BSTR name, Interface** out, REFIID iid) {
  return ElementCall([&] {
    // Checked before the core call, so a refused out-pointer leaves the element without a new
    // child.
    RequireOut(out);
    const CountedRef<IQuorElement>& child = core::AddChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *out = QueryChild<Interface>(child, iid);
  });
}

HRESULT CQuorElement::AddElement(BSTR name, IQuorSaver** ppSaver) { return AddChild(name, ppSaver, IID_IQuorSaver); }

HRESULT CQuorElement::AddElement(BSTR name, IQuorElement2** ppElement) {
  return AddChild(name, ppElement, IID_IQuorElement2);
}

HRESULT CQuorElement::HasAttribute(BSTR name, VARIANT_BOOL* pHas) {
  return ElementCall([&] {
    RequireOut(pHas);
    // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly: a plain conversion would store
    // 1, which a client comparing with VARIANT_TRUE would take as unequal.
    const bool has = core::HasAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pHas = has ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQuorElement::HasElement(BSTR name, VARIANT_BOOL* pHas) {
  return ElementCall([&] {
    RequireOut(pHas);
    const bool has = core::HasChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pHas = has ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQuorElement::get_AttributeNames(IQuorNames** ppNames) {
  return ElementCall([&] {
    RequireOut(ppNames);
    *ppNames = CQuorNames::Create(core::AttributeNames<ComElementAccess>(*this));
  });
}

HRESULT CQuorElement::get_ElementNames(IQuorNames** ppNames) {
  return ElementCall([&] {
    RequireOut(ppNames);
    *ppNames = CQuorNames::Create(core::ChildNames<ComElementAccess>(*this));
  });
}

HRESULT CQuorElement::SetAttribute(BSTR name, VARIANT value) {
  return ElementCall([&] {
    std::string narrow = GrelBSTR(name).ToTString();
    // The text is made in its own statement because VariantText still needs the name, which the
    // next line moves away.
    std::string text = VariantText(value, narrow);
    core::SetAttribute<ComElementAccess>(*this, std::move(narrow), std::move(text));
  });
}

HRESULT CQuorElement::GetNumber(BSTR name, double* pValue) {
  return ElementCall([&] {
    RequireOut(pValue);
    // Kept in a local because the name is used twice: for the lookup and, if the text does not
    // parse, in the failure's message.
    const std::string narrow = GrelBSTR(name).ToTString();
    const std::string& text = core::FindAttribute<ComElementAccess>(*this, narrow);
    double number = 0;
    if (!core::ParseFloating(text, number)) {
      ComElementAccess::Raise(core::kValueNotRead, core::ValueRefusal(&narrow, text, "a number"));
    }
    *pValue = number;
  });
}

HRESULT CQuorElement::RemoveAttribute(BSTR name, VARIANT_BOOL* pRemoved) {
  return ElementCall([&] {
    RequireOut(pRemoved);
    // The out-pointer is checked before this line, so a refusal comes while the attribute is still
    // in place.
    const bool removed = core::RemoveAttribute<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pRemoved = removed ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQuorElement::RemoveElement(BSTR name, VARIANT_BOOL* pRemoved) {
  return ElementCall([&] {
    RequireOut(pRemoved);
    const bool removed = core::RemoveChild<ComElementAccess>(*this, GrelBSTR(name).ToTString());
    *pRemoved = removed ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// Sets the name from a BSTR and stores that BSTR form itself, whereas Init takes a std::string.
// The narrow conversion serves only the check, which runs before the move so that a refused name
// leaves m_name as it was.
void CQuorElement::InitRoot(BSTR name) {
  GrelBSTR exact(name);
  core::CheckElementName<ComElementAccess>(exact.ToTString());
  m_name = std::move(exact);
}

void CQuorElement::Init(std::string name) { core::Rename<ComElementAccess>(*this, std::move(name)); }

HRESULT CQuorElement::CreateObject(CGrelUnknown** ppObj) { return GrelCreateObject<CQuorElement>(ppObj); }

// What is stored is a CGrelUnknown pointer, so the caller must cast the void* back to exactly that
// type; another base of the object may lie at a different address.
HRESULT CQuorElement::CreateInstance(void** ppv) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppv);
    CGrelUnknown* object = GrelNewObject<CQuorElement>();
    *ppv = object;
  });
}

HRESULT CQuorElement::NewElement(CQuorElement** ppObj, IQuorElement** ppElement) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppElement);
    CQuorElement* object = GrelNewObject<CQuorElement>();
    // Optional second view of the same object, for callers that need the class itself. It carries
    // no reference of its own: CreateElement adopts only the interface pointer.
    if (ppObj) *ppObj = object;
    *ppElement = static_cast<IQuorElement*>(object);
  });
}

CountedRef<IQuorElement> CQuorElement::CreateElement(std::string name) {
  CQuorElement* object = nullptr;
  IQuorElement* element = nullptr;
  // NewElement reports by HRESULT, and this turns a failure back into an exception, so both
  // pointers are set from here on.
  ReRaiseIfFailed(NewElement(&object, &element));
  // Ownership is taken before Init runs: if the name is refused, unwinding releases the new
  // element instead of leaking it.
  CountedRef<IQuorElement> held = CountedRef<IQuorElement>::Adopt(element);
  object->Init(std::move(name));
  return held;
}

}  // namespace quorxml::com
