/*
 * Answers a module's COM exports from its class table, which EnableFactoryComponents must have
 * stored before GetClassObject can find a record.
 */
#include "grel/factory_data.h"

#include <new>

#include "class_object.h"
#include "module_state.h"

void CGrelFactoryData::EnableFactoryComponents(HINSTANCE module, const CGrelFactoryData* table,
                                               int count) {
  Grel::internal::SetRegistration(module, table, count);
}

HRESULT CGrelFactoryData::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  const CGrelFactoryData* record =
      Grel::internal::FindRecord(Grel::internal::GetRegistration(), rclsid);
  if (record == nullptr || record->m_create == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  auto* classObject = new (std::nothrow) Grel::internal::CGrelClassObject(*record);
  if (classObject == nullptr) return E_OUTOFMEMORY;
  // For IID_IClassFactory the count goes from 1 to 2 and back to 1, the client's; for an
  // unsupported riid it goes from 1 to 0 and the release deletes the class object.
  HRESULT hr = classObject->QueryInterface(riid, ppv);
  classObject->Release();
  return hr;
}

HRESULT CGrelFactoryData::CanUnloadNow() { return Grel::internal::InUse() ? S_FALSE : S_OK; }
