#ifndef GREL_UNKNOWN_H_
#define GREL_UNKNOWN_H_

#include <windows.h>
#include <unknwn.h>

#include "grel/delegated_unknown.h"

// The base of every COM class of a server: its identity, its one reference
// count (interfaces have none of their own) and its controlling unknown, to
// which each of its interfaces forwards QueryInterface, AddRef and Release
// (see GREL_FORWARD_IUNKNOWN). It must be the first base, so that the
// object's address is its identity. Each live object counts against
// CGrelFactoryData::CanUnloadNow. A class with an interface table leaves
// DelegatedQueryInterface to CGrelObject (object.h); by hand it reads
//
//   class CThing : public CGrelUnknown, public IThing {
//    public:
//     GREL_FORWARD_IUNKNOWN()
//     HRESULT STDMETHODCALLTYPE DelegatedQueryInterface(REFIID riid, void** ppv) override {
//       if (IsEqualIID(riid, IID_IThing)) return FinishQI(static_cast<IThing*>(this), ppv);
//       return CGrelUnknown::DelegatedQueryInterface(riid, ppv);
//     }
//     static HRESULT CreateObject(CGrelUnknown** ppObj);
//     ...
//   };
class CGrelUnknown : public IDelegatedUnknown {
 public:
  CGrelUnknown(const CGrelUnknown&) = delete;
  CGrelUnknown& operator=(const CGrelUnknown&) = delete;

  // Answers IID_IUnknown with the object's identity; a class answers its own
  // interfaces and passes every other identifier here.
  HRESULT STDMETHODCALLTYPE DelegatedQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE DelegatedAddRef() override;
  // The last release calls FinalRelease, then destroys the object through
  // its virtual destructor.
  ULONG STDMETHODCALLTYPE DelegatedRelease() override;

  // Called once on a new object, holding its first reference, before it is
  // handed to anyone: the place for set-up that can fail. A failure destroys
  // the object and becomes the result of its creation.
  virtual HRESULT FinalConstruct();
  // Called once when the last reference goes, before the destructor, while
  // the object is still whole and its virtual operations still its own.
  virtual void FinalRelease();

 protected:
  // `controllingUnknown` is the outer object of an aggregate; null means the
  // object controls itself.
  explicit CGrelUnknown(IUnknown* controllingUnknown = nullptr) noexcept;
  virtual ~CGrelUnknown();

  IUnknown* ControllingUnknown() const noexcept { return m_controllingUnknown; }

 private:
  LONG m_refs;
  IUnknown* m_controllingUnknown;
};

// Ends a DelegatedQueryInterface that found `itf`: stores it in *ppv with a
// new reference and returns S_OK. A null `itf` stores null and returns
// E_NOINTERFACE; a null `ppv` returns E_POINTER.
HRESULT FinishQI(IUnknown* itf, void** ppv);

// Completes the creation of `obj`, just built by a creation function, for
// the server's own use: gives it its first reference and runs its
// FinalConstruct. On success *ppv receives the object's identity, which is
// `obj` itself, holding that one reference, which belongs to the caller. On
// failure the object has been destroyed, *ppv is left as it was, and the
// status is returned.
HRESULT GrelCreateInstanceImpl(CGrelUnknown* obj, void** ppv);

// In the body of a COM class derived from CGrelUnknown: implements
// QueryInterface, AddRef and Release of all its interfaces at once by
// forwarding them to the controlling unknown.
#define GREL_FORWARD_IUNKNOWN()                                                  \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {   \
    return ControllingUnknown()->QueryInterface(riid, ppv);                      \
  }                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() override { return ControllingUnknown()->AddRef(); } \
  ULONG STDMETHODCALLTYPE Release() override { return ControllingUnknown()->Release(); }

#endif  // GREL_UNKNOWN_H_
