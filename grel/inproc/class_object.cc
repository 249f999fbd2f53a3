/*
 * Turns one registration record into instances for COM clients. CreateInstance takes an
 * unreferenced object from the record's creation function, has it given its first reference, asks
 * it for the interface and drops that reference again. The record is held by reference, so it must
 * outlive the class object.
 */
#include "class_object.h"

#include "grel/unknown.h"
#include "grel/ladder.h"
#include "module_state.h"

namespace Grel::internal {

// The count starts at 1 for the creator, who must release it after asking for an interface.
CGrelClassObject::CGrelClassObject(const CGrelFactoryData& record) noexcept
    : m_refs(1), m_record(record) {
  ObjectCreated();
}

CGrelClassObject::~CGrelClassObject() { ObjectDestroyed(); }

HRESULT STDMETHODCALLTYPE CGrelClassObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    return FinishQI(this, ppv);
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CGrelClassObject::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CGrelClassObject::Release() {
  // Kept in a local because m_refs no longer exists after the delete.
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

HRESULT STDMETHODCALLTYPE CGrelClassObject::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (m_record.m_create == nullptr) return E_UNEXPECTED;
  CGrelUnknown* obj = nullptr;
  HRESULT hr = CatchLadder(*m_record.m_clsid, IID_IClassFactory, [&] { return m_record.m_create(&obj); });
  if (FAILED(hr)) return hr;
  if (obj == nullptr) return E_UNEXPECTED;
  void* identity = nullptr;
  // A failure here has already destroyed obj, so the early return must not release it.
  hr = GrelCreateInstanceImpl(obj, &identity);
  if (FAILED(hr)) return hr;
  // The interface asked for takes a reference of its own; the creation
  // reference goes in any case, so an object that cannot answer is
  // destroyed here.
  void* itf = nullptr;
  hr = CatchLadder(*m_record.m_clsid, IID_IClassFactory, [&] { return obj->DelegatedQueryInterface(riid, &itf); });
  obj->DelegatedRelease();
  if (FAILED(hr)) return hr;
  if (itf == nullptr) return E_NOINTERFACE;
  *ppv = itf;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGrelClassObject::LockServer(BOOL lock) {
  if (lock) {
    Lock();
    return S_OK;
  }
  // With no lock outstanding the count stays at zero and the client gets E_UNEXPECTED.
  return Unlock() ? S_OK : E_UNEXPECTED;
}

}  // namespace Grel::internal
