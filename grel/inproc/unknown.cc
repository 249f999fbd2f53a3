#include "grel/unknown.h"

#include "grel/ladder.h"
#include "module_state.h"

namespace {

IUnknown* Identity(CGrelUnknown* obj) noexcept {
  // IDelegatedUnknown is laid out as IUnknown (see delegated_unknown.h).
  return reinterpret_cast<IUnknown*>(static_cast<IDelegatedUnknown*>(obj));
}

}  // namespace

CGrelUnknown::CGrelUnknown(IUnknown* controllingUnknown) noexcept
    : m_refs(0),
      m_controllingUnknown(controllingUnknown != nullptr ? controllingUnknown : Identity(this)) {
  Grel::internal::ObjectCreated();
}

CGrelUnknown::~CGrelUnknown() { Grel::internal::ObjectDestroyed(); }

HRESULT STDMETHODCALLTYPE CGrelUnknown::DelegatedQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) return FinishQI(Identity(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CGrelUnknown::DelegatedAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CGrelUnknown::DelegatedRelease() {
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) {
    // A reference taken and dropped again while the object is being torn
    // down must not bring the count to zero a second time.
    m_refs = 1;
    // Release is a COM method: nothing may leave it, and the object goes
    // whatever its hook does.
    try {
      FinalRelease();
    } catch (...) {
      Grel::DiagnoseEntryToGenericCatch();
    }
    delete this;
  }
  return static_cast<ULONG>(refs);
}

HRESULT CGrelUnknown::FinalConstruct() { return S_OK; }

void CGrelUnknown::FinalRelease() {}

HRESULT FinishQI(IUnknown* itf, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = itf;
  if (itf == nullptr) return E_NOINTERFACE;
  itf->AddRef();
  return S_OK;
}

HRESULT GrelCreateInstanceImpl(CGrelUnknown* obj, void** ppv) {
  if (obj == nullptr) return E_POINTER;
  obj->DelegatedAddRef();
  if (ppv == nullptr) {
    obj->DelegatedRelease();
    return E_POINTER;
  }
  HRESULT hr = CatchLadder(GUID_NULL, GUID_NULL, [obj] { return obj->FinalConstruct(); });
  if (FAILED(hr)) {
    obj->DelegatedRelease();
    return hr;
  }
  *ppv = Identity(obj);
  return S_OK;
}
