#include "com/factory.h"

#include "com/element.h"
#include "grel/counted_ref.h"

namespace quorxml::com {

namespace {

template <class Body>
HRESULT FactoryCall(Body&& body) noexcept {
  return CatchLadder(CLSID_QuorXMLFactory, IID_IQuorXMLFactory, std::forward<Body>(body));
}

}  // namespace

const GrelInterfaceEntry CQuorXMLFactory::kInterfaces[] = {
    {&IID_IQuorXMLFactory, &GrelInterfaceOf<CQuorXMLFactory, IQuorXMLFactory>, true},
    {&IID_IDispatch, &GrelInterfaceOf<CQuorXMLFactory, IQuorXMLFactory>, false},
    {&IID_ISupportErrorInfo, &GrelInterfaceOf<CQuorXMLFactory, ISupportErrorInfo>, false},
};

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

HRESULT CQuorXMLFactory::CreateObject(CGrelUnknown** ppObj) { return GrelCreateObject<CQuorXMLFactory>(ppObj); }

}  // namespace quorxml::com
