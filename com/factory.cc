#include "com/factory.h"

#include "com/element.h"
#include "grel/counted_ref.h"

namespace quorxml::com {

namespace {

template <class Body>
HRESULT FactoryCall(Body&& body) noexcept {
  return CatchLadder(CLSID_QuorXMLFactory, IID_IQuorXMLFactory, std::forward<Body>(body));
}

// A new root element, made ready by `make` through the object itself, for
// the caller; released, and so destroyed, if `make` fails.
template <class Make>
HRESULT NewRoot(IQuorElement** ppElement, Make&& make) noexcept {
  return FactoryCall([&] {
    RequireOut(ppElement);
    CQuorElement* object = nullptr;
    IQuorElement* element = nullptr;
    ReRaiseIfFailed(CQuorElement::NewElement(&object, &element));
    CountedRef<IQuorElement> root = CountedRef<IQuorElement>::Adopt(element);
    make(*object);
    *ppElement = root.Detach();
  });
}

}  // namespace

const GrelInterfaceEntry CQuorXMLFactory::kInterfaces[] = {
    {&IID_IQuorXMLFactory, &GrelInterfaceOf<CQuorXMLFactory, IQuorXMLFactory2>, true},
    {&IID_IQuorXMLFactory2, &GrelInterfaceOf<CQuorXMLFactory, IQuorXMLFactory2>, true},
    {&IID_IDispatch, &GrelInterfaceOf<CQuorXMLFactory, IQuorXMLFactory2>, false},
    {&IID_ISupportErrorInfo, &GrelInterfaceOf<CQuorXMLFactory, ISupportErrorInfo>, false},
};

HRESULT CQuorXMLFactory::CreateRootElement(BSTR name, IQuorElement** ppElement) {
  return NewRoot(ppElement, [&](CQuorElement& root) { root.InitRoot(name); });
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

HRESULT CQuorXMLFactory::RestoreElementStrict(BSTR xml, IQuorElement** ppElement) {
  return NewRoot(ppElement, [&](CQuorElement& root) { root.LoadStrict(GrelBSTR(xml).ToTString()); });
}

HRESULT CQuorXMLFactory::CreateObject(CGrelUnknown** ppObj) { return GrelCreateObject<CQuorXMLFactory>(ppObj); }

}  // namespace quorxml::com
