#ifndef QUORXML_COM_DISPATCH_H_
#define QUORXML_COM_DISPATCH_H_

// IDispatch for a dual interface, answered from the interface's type
// information in the registered type library.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstring>

#include "com/ladder.h"
#include "grel/grel.h"

namespace quorxml::com {

// The type information of one interface, shared by every object of one class
// in the process, whatever its apartment. Constant-initialised: the GUIDs and
// versions are fixed at build time and no code runs before first use. The
// library is loaded by GUID and version through the registry only, and only
// until the type information is cached; a failed load is not remembered, so
// every call tries again.
class TypeInfoHolder {
 public:
  constexpr TypeInfoHolder(const GUID* iid, const GUID* libid, WORD major, WORD minor) noexcept
      : m_iid(iid), m_libid(libid), m_major(major), m_minor(minor), m_info(nullptr) {}
  TypeInfoHolder(const TypeInfoHolder&) = delete;
  TypeInfoHolder& operator=(const TypeInfoHolder&) = delete;
  // The holder's own reference goes when the module unloads.
  ~TypeInfoHolder() {
    if (m_info) m_info->Release();
  }

  // A reference of the caller's own, or null when the library cannot be
  // loaded or lacks the interface (the failure is recorded with
  // GrelResult::SetLastError).
  ITypeInfo* Get() noexcept {
    ITypeInfo* info = Cached();
    if (info == nullptr) {
      ITypeLib* library = nullptr;
      const HRESULT status = LoadRegTypeLib(*m_libid, m_major, m_minor, 0, &library);
      if (FAILED(status)) {
        GrelResult::SetLastError(status);
        return nullptr;
      }
      ITypeInfo* loaded = nullptr;
      if (FAILED(library->GetTypeInfoOfGuid(*m_iid, &loaded))) loaded = nullptr;
      library->Release();
      if (loaded == nullptr) return nullptr;
      // Several threads may make the first fill at once: the first to
      // publish wins, the others drop what they loaded. The cached pointer
      // then holds exactly one reference.
      ITypeInfo* previous = static_cast<ITypeInfo*>(
          InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_info), loaded, nullptr));
      if (previous != nullptr) loaded->Release();
      info = Cached();
    }
    info->AddRef();
    return info;
  }

 private:
  ITypeInfo* Cached() const noexcept {
    return static_cast<ITypeInfo*>(
        InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(const_cast<ITypeInfo**>(&m_info)),
                                          nullptr, nullptr));
  }

  const GUID* const m_iid;
  const GUID* const m_libid;
  const WORD m_major;
  const WORD m_minor;
  ITypeInfo* m_info;
};

// The four IDispatch methods of a dual interface, delegated to its type
// information. The IUnknown methods and the interface's own methods are left
// to the COM class.
template <class Interface, const IID* piid, const GUID* plibid, WORD major, WORD minor>
class IGrelDispatchImpl : public Interface {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    // Cannot fail; a null out-pointer is not written.
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }

  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) override {
    return CatchLadder(GUID_NULL, GUID_NULL, [&] {
      if (iTInfo != 0) throw GrelResult(DISP_E_BADINDEX);
      RequireOut(ppTInfo);
      *ppTInfo = nullptr;
      *ppTInfo = TypeInfo();
    });
  }

  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/,
                             DISPID* rgDispId) override {
    return CatchLadder(GUID_NULL, GUID_NULL, [&] {
      RequireNullInterface(riid);
      ITypeInfo* info = TypeInfo();
      const HRESULT status = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
      info->Release();
      ReRaiseIfFailed(status);
    });
  }

  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return CatchLadder(GUID_NULL, GUID_NULL, [&] {
      RequireNullInterface(riid);
      ITypeInfo* info = TypeInfo();
      const HRESULT status = info->Invoke(static_cast<Interface*>(this), dispIdMember, wFlags, pDispParams,
                                          pVarResult, pExcepInfo, puArgErr);
      info->Release();
      if (FAILED(status)) {
        GrelResult::SetLastError(status);
        throw GrelResult(status, std::string(), LastDescription::Recorded);
      }
    });
  }

  virtual ~IGrelDispatchImpl() {}

 private:
  static void RequireNullInterface(REFIID riid) {
    if (std::memcmp(&riid, &IID_NULL, sizeof(IID)) != 0) throw GrelResult(DISP_E_UNKNOWNINTERFACE);
  }

  // An owned reference; fails with E_FAIL while the library cannot be loaded.
  static ITypeInfo* TypeInfo() {
    ITypeInfo* info = s_holder.Get();
    if (info == nullptr) throw GrelResult(E_FAIL);
    return info;
  }

  static inline TypeInfoHolder s_holder{piid, plibid, major, minor};
};

}  // namespace quorxml::com

#endif  // QUORXML_COM_DISPATCH_H_
