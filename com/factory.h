#ifndef QUORXML_COM_FACTORY_H_
#define QUORXML_COM_FACTORY_H_

#include <windows.h>

#include "QuorXML.h"
#include "grel/dispatch.h"
#include "grel/inproc.h"

namespace quorxml::com {

// The factory (class QuorXMLFactory): hands out new root elements, named or
// read from text, leniently or strictly. It holds nothing. IQuorXMLFactory
// and IQuorXMLFactory2 share one virtual table, which IDispatch serves too.
class CQuorXMLFactory
    : public CGrelUnknown,
      public IGrelDispatchImpl<IQuorXMLFactory2, &IID_IQuorXMLFactory2, &LIBID_QuorXMLLib, 1, 0>,
      public ISupportErrorInfo {
 public:
  GREL_FORWARD_IUNKNOWN()

  HRESULT FinalConstruct() override { return S_OK; }
  void FinalRelease() override {}

  // IQuorXMLFactory
  HRESULT STDMETHODCALLTYPE CreateRootElement(BSTR name, IQuorElement** ppElement) override;
  HRESULT STDMETHODCALLTYPE RestoreElement(BSTR xml, IQuorElement** ppElement) override;

  // IQuorXMLFactory2
  HRESULT STDMETHODCALLTYPE RestoreElementStrict(BSTR xml, IQuorElement** ppElement) override;

  static HRESULT CreateObject(CGrelUnknown** ppObj);

 protected:
  // Made as CGrelObject<CQuorXMLFactory>, which answers QueryInterface and
  // ISupportErrorInfo from the table.
  CQuorXMLFactory() = default;
  ~CQuorXMLFactory() override = default;

  static const GrelInterfaceEntry kInterfaces[];
};

}  // namespace quorxml::com

#endif  // QUORXML_COM_FACTORY_H_
