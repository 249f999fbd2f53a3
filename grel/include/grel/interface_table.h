#ifndef GREL_INTERFACE_TABLE_H_
#define GREL_INTERFACE_TABLE_H_

// One table per COM class answers both QueryInterface and
// ISupportErrorInfo::InterfaceSupportsErrorInfo, so the two cannot disagree;
// CGrelObject (object.h) answers both from the class's kInterfaces:
//
//   const GrelInterfaceEntry CThing::kInterfaces[] = {
//       {&IID_IThing, &GrelInterfaceOf<CThing, IThing>, true},
//       {&IID_IDispatch, &GrelInterfaceOf<CThing, IThing>, false},
//       {&IID_ISupportErrorInfo, &GrelInterfaceOf<CThing, ISupportErrorInfo>, false},
//   };

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

#include "grel/unknown.h"

struct GrelInterfaceEntry {
  const IID* iid;
  // The object's interface for iid.
  IUnknown* (*get)(CGrelUnknown* object);
  // Whether the methods of that interface set the thread's error
  // information when they fail.
  bool reportsErrors;
};

template <class Class, class Interface>
IUnknown* GrelInterfaceOf(CGrelUnknown* object) {
  return static_cast<Interface*>(static_cast<Class*>(object));
}

// The interface of the first entry for riid, with a new reference; any
// other identifier goes to CGrelUnknown's own answer (IID_IUnknown).
template <std::size_t N>
HRESULT GrelQueryInterface(CGrelUnknown* object, const GrelInterfaceEntry (&table)[N], REFIID riid, void** ppv) {
  for (const GrelInterfaceEntry& entry : table) {
    if (IsEqualIID(riid, *entry.iid)) return FinishQI(entry.get(object), ppv);
  }
  return object->CGrelUnknown::DelegatedQueryInterface(riid, ppv);
}

// S_OK for an interface of the table whose methods report errors, S_FALSE
// for every other identifier.
template <std::size_t N>
HRESULT GrelSupportsErrorInfo(const GrelInterfaceEntry (&table)[N], REFIID riid) {
  for (const GrelInterfaceEntry& entry : table) {
    if (IsEqualIID(riid, *entry.iid)) return entry.reportsErrors ? S_OK : S_FALSE;
  }
  return S_FALSE;
}

#endif  // GREL_INTERFACE_TABLE_H_
