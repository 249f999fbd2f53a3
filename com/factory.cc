#include "com/factory.h"

#include "com/counted_ref.h"
#include "com/element.h"
#include "com/ladder.h"

using quorxml::com::CatchLadder;
using quorxml::com::CountedRef;
using quorxml::com::ReRaiseIfFailed;
using quorxml::com::RequireOut;

namespace {

template <class Body>
HRESULT FactoryCall(Body&& body) noexcept {
  return CatchLadder(CLSID_QuorXMLFactory, IID_IQuorXMLFactory, std::forward<Body>(body));
}

}  // namespace

HRESULT CQuorXMLFactory::DelegatedQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IQuorXMLFactory) || IsEqualIID(riid, IID_IDispatch)) {
    return FinishQI(static_cast<IQuorXMLFactory*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_ISupportErrorInfo)) return FinishQI(static_cast<ISupportErrorInfo*>(this), ppv);
  return CGrelUnknown::DelegatedQueryInterface(riid, ppv);
}

HRESULT CQuorXMLFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQuorXMLFactory) ? S_OK : S_FALSE;
}

HRESULT CQuorXMLFactory::CreateRootElement(BSTR name, IQuorElement** ppElement) {
  return FactoryCall([&] {
    RequireOut(ppElement);
    CQuorElement* object = nullptr;
    IQuorElement* element = nullptr;
    ReRaiseIfFailed(CQuorElement::NewElement(&object, &element));
    // Released, and so destroyed, if the name is refused.
    CountedRef<IQuorElement> root = CountedRef<IQuorElement>::Adopt(element);
    object->InitRoot(name);
    *ppElement = root.Detach();
  });
}

HRESULT CQuorXMLFactory::RestoreElement(BSTR xml, IQuorElement** ppElement) {
  return FactoryCall([&] {
    RequireOut(ppElement);
    IQuorElement* element = nullptr;
    ReRaiseIfFailed(CQuorElement::NewElement(nullptr, &element));
    CountedRef<IQuorElement> root = CountedRef<IQuorElement>::Adopt(element);
    long position = 0;
    // Through the interface: the element's own ladder reports the reader's
    // failure, which is raised again here with its status and message.
    ReRaiseIfFailed(root->LoadElement(xml, &position));
    *ppElement = root.Detach();
  });
}

HRESULT CQuorXMLFactory::CreateObject(CGrelUnknown** ppObj) {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppObj);
    *ppObj = new CQuorXMLFactory;
  });
}
