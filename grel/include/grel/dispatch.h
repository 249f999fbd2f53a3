#ifndef GREL_DISPATCH_H_
#define GREL_DISPATCH_H_

// IDispatch for a dual interface, answered from the interface's type
// information: from the registered type library, or, where it is not
// registered, from the one embedded in the server's own file.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "grel/ladder.h"
#include "grel/result.h"

namespace Grel {

// The type information of one interface, shared by every object of one class
// in the process, whatever its apartment. Constant-initialised: the GUIDs and
// versions are fixed at build time and no code runs before first use. The
// library is loaded by GUID and version through the registry; when that
// fails (not registered, or activated without registration), from resource
// TYPELIB 1 of the module that holds this code, the server itself. It is
// loaded only until the type information is cached; a failed load is not
// remembered, so every call tries again.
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
      HRESULT status = LoadRegTypeLib(*m_libid, m_major, m_minor, 0, &library);
      if (FAILED(status)) status = LoadEmbedded(&library);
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
  // The type library embedded in this module's own file, if it is the one
  // asked for: a file holding another library (or another version) is no
  // substitute for the registered one.
  HRESULT LoadEmbedded(ITypeLib** library) const noexcept {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(this), &self)) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
    std::wstring path;
    try {
      std::vector<wchar_t> buffer(MAX_PATH);
      for (;;) {
        const DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
        if (length < buffer.size()) {
          path.assign(buffer.data(), length);
          break;
        }
        buffer.resize(buffer.size() * 2);
      }
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    ITypeLib* loaded = nullptr;
    HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded);
    if (FAILED(status)) return status;
    TLIBATTR* attributes = nullptr;
    status = loaded->GetLibAttr(&attributes);
    if (SUCCEEDED(status)) {
      if (!IsEqualGUID(attributes->guid, *m_libid) || attributes->wMajorVerNum != m_major ||
          attributes->wMinorVerNum < m_minor) {
        status = TYPE_E_LIBNOTREGISTERED;
      }
      loaded->ReleaseTLibAttr(attributes);
    }
    if (FAILED(status)) {
      loaded->Release();
      return status;
    }
    *library = loaded;
    return S_OK;
  }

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
      ReRaiseIfFailed(status);
    });
  }

  virtual ~IGrelDispatchImpl() {}

 private:
  static void RequireNullInterface(REFIID riid) {
    if (std::memcmp(&riid, &IID_NULL, sizeof(IID)) != 0) throw GrelResult(DISP_E_UNKNOWNINTERFACE);
  }

  // An owned reference; fails with E_FAIL while no library can be loaded.
  static ITypeInfo* TypeInfo() {
    ITypeInfo* info = s_holder.Get();
    if (info == nullptr) throw GrelResult(E_FAIL);
    return info;
  }

  static inline TypeInfoHolder s_holder{piid, plibid, major, minor};
};

}  // namespace Grel

using Grel::IGrelDispatchImpl;

#endif  // GREL_DISPATCH_H_
