#ifndef GREL_DELEGATED_UNKNOWN_H_
#define GREL_DELEGATED_UNKNOWN_H_

#include <windows.h>
#include <unknwn.h>

// The object's own IUnknown, apart from the IUnknown of its interfaces. Its
// three operations have the signatures, the calling convention and the
// virtual-table slots of IUnknown's, so a pointer to this part of an object
// is a valid IUnknown*: the object's identity, and the non-delegating unknown
// that an aggregating outer object would hold.
struct IDelegatedUnknown {
  virtual HRESULT STDMETHODCALLTYPE DelegatedQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE DelegatedAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE DelegatedRelease() = 0;

 protected:
  ~IDelegatedUnknown() = default;
};

#endif  // GREL_DELEGATED_UNKNOWN_H_
