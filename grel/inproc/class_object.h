#ifndef GREL_INPROC_CLASS_OBJECT_H_
#define GREL_INPROC_CLASS_OBJECT_H_

#include <windows.h>
#include <unknwn.h>

#include "grel/factory_data.h"

namespace Grel::internal {

// The class object of one record. Each GetClassObject makes a new one; it
// counts as a live object, so the module stays loaded while a client holds
// it.
class CGrelClassObject final : public IClassFactory {
 public:
  explicit CGrelClassObject(const CGrelFactoryData& record) noexcept;
  CGrelClassObject(const CGrelClassObject&) = delete;
  CGrelClassObject& operator=(const CGrelClassObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~CGrelClassObject();

  LONG m_refs;
  const CGrelFactoryData& m_record;
};

}  // namespace Grel::internal

#endif  // GREL_INPROC_CLASS_OBJECT_H_
