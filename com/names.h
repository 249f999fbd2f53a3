#ifndef QUORXML_COM_NAMES_H_
#define QUORXML_COM_NAMES_H_

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "QuorXML.h"
#include "grel/dispatch.h"
#include "grel/inproc.h"

namespace quorxml::com {

// The names of one table of an element as a collection (IQuorNames): a
// snapshot in table order, taken when the collection is made, so that a
// script that changes the element while it walks the names sees every name
// once. Its enumerators share the snapshot.
class CQuorNames : public CGrelUnknown,
                   public IGrelDispatchImpl<IQuorNames, &IID_IQuorNames, &LIBID_QuorXMLLib, 1, 0>,
                   public ISupportErrorInfo {
 public:
  using List = std::shared_ptr<const std::vector<std::string>>;

  GREL_FORWARD_IUNKNOWN()

  // IQuorNames
  HRESULT STDMETHODCALLTYPE get_Count(long* pCount) override;
  HRESULT STDMETHODCALLTYPE Item(long index, BSTR* pName) override;
  HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown** ppEnum) override;

  // A new collection of `names`, holding one reference for the caller.
  static IQuorNames* Create(std::vector<std::string> names);

 protected:
  // Made as CGrelObject<CQuorNames>, which answers QueryInterface and
  // ISupportErrorInfo from the table.
  explicit CQuorNames(List names) : m_names(std::move(names)) {}
  ~CQuorNames() override = default;

  static const GrelInterfaceEntry kInterfaces[];

 private:
  List m_names;
};

// IEnumVARIANT over a collection's names: each item a VT_BSTR.
class CQuorNameEnum : public CGrelUnknown, public IEnumVARIANT {
 public:
  GREL_FORWARD_IUNKNOWN()

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;

  // A new enumerator at `next`, holding one reference for the caller.
  static IEnumVARIANT* Create(CQuorNames::List names, std::size_t next);

 protected:
  // Made as CGrelObject<CQuorNameEnum>, which answers QueryInterface.
  CQuorNameEnum(CQuorNames::List names, std::size_t next) : m_names(std::move(names)), m_next(next) {}
  ~CQuorNameEnum() override = default;

  static const GrelInterfaceEntry kInterfaces[];

 private:
  CQuorNames::List m_names;
  std::size_t m_next;
};

}  // namespace quorxml::com

#endif  // QUORXML_COM_NAMES_H_
