#ifndef GREL_OBJECT_H_
#define GREL_OBJECT_H_

// The concrete object of a COM class, and the one way the server makes
// objects. A class derives from CGrelUnknown and its interfaces, lists them
// in its interface table, and leaves IUnknown and ISupportErrorInfo to the
// framework:
//
//   class CThing : public CGrelUnknown, public IThing, public ISupportErrorInfo {
//    public:
//     GREL_FORWARD_IUNKNOWN()
//     static HRESULT CreateObject(CGrelUnknown** ppObj);
//     ...
//    protected:
//     CThing() = default;
//     ~CThing() override = default;
//     static const GrelInterfaceEntry kInterfaces[];
//   };
//
// CGrelObject<CThing> is what is allocated: it answers DelegatedQueryInterface
// and, when CThing is an ISupportErrorInfo, InterfaceSupportsErrorInfo from
// CThing::kInterfaces, so the two cannot disagree (see interface_table.h).
// It adds no data: the layout and the interfaces are CThing's. CThing's
// constructors, destructor and table are protected, so that only the
// framework makes one. CGrelObject<CThing> is made only where the table is
// defined (CThing's own source file), since it needs the table's size:
//
//   HRESULT CThing::CreateObject(CGrelUnknown** ppObj) { return GrelCreateObject<CThing>(ppObj); }

#include <windows.h>
#include <oaidl.h>

#include <type_traits>
#include <utility>

#include "grel/interface_table.h"
#include "grel/ladder.h"
#include "grel/unknown.h"

namespace Grel::internal {

// ISupportErrorInfo's answer from the table, for the classes that have it.
template <class Class, bool = std::is_base_of_v<ISupportErrorInfo, Class>>
class ErrorInfoFromTable : public Class {
 protected:
  template <class... Args>
  explicit ErrorInfoFromTable(Args&&... args) : Class(std::forward<Args>(args)...) {}
};

template <class Class>
class ErrorInfoFromTable<Class, true> : public Class {
 public:
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return GrelSupportsErrorInfo(Class::kInterfaces, riid);
  }

 protected:
  template <class... Args>
  explicit ErrorInfoFromTable(Args&&... args) : Class(std::forward<Args>(args)...) {}
};

}  // namespace Grel::internal

template <class Class>
class CGrelObject final : public Grel::internal::ErrorInfoFromTable<Class> {
 public:
  template <class... Args>
  explicit CGrelObject(Args&&... args) : Grel::internal::ErrorInfoFromTable<Class>(std::forward<Args>(args)...) {}

  HRESULT STDMETHODCALLTYPE DelegatedQueryInterface(REFIID riid, void** ppv) override {
    return GrelQueryInterface(this, Class::kInterfaces, riid, ppv);
  }

 private:
  ~CGrelObject() override = default;
};

// The creation function of Class's registration record: allocates and
// constructs one object with no reference yet and stores it in *ppObj. A
// null ppObj gives E_POINTER, a failed allocation E_OUTOFMEMORY.
template <class Class>
HRESULT GrelCreateObject(CGrelUnknown** ppObj) noexcept {
  return CatchLadder(GUID_NULL, GUID_NULL, [&] {
    RequireOut(ppObj);
    *ppObj = new CGrelObject<Class>;
  });
}

// A new object of Class built from `args`, for the server's own use: made as
// a creation function makes it, then completed by GrelCreateInstanceImpl.
// It holds its first reference, which belongs to the caller. A failed step
// is raised with its status; nothing is left behind.
template <class Class, class... Args>
Class* GrelNewObject(Args&&... args) {
  CGrelUnknown* fresh = new CGrelObject<Class>(std::forward<Args>(args)...);
  void* identity = nullptr;
  ReRaiseIfFailed(GrelCreateInstanceImpl(fresh, &identity));
  return static_cast<Class*>(static_cast<CGrelUnknown*>(identity));
}

#endif  // GREL_OBJECT_H_
