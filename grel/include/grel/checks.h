#ifndef GREL_CHECKS_H_
#define GREL_CHECKS_H_

#include <windows.h>
#include <unknwn.h>

#include "grel/result.h"

namespace Grel {

// Called before each call through an interface pointer: a null `p` throws a
// GrelResult with E_POINTER instead of faulting.
void CheckNullDereference(IUnknown* p);

// The GrelResult to throw when a QueryInterface for `iid` failed with
// `status`; its text names the interface. A status that is not a failure
// (an object that answered S_OK with no pointer) becomes E_NOINTERFACE, so
// that the failure is never reported as a success.
GrelResult QueryInterfaceFailure(HRESULT status, REFIID iid);

// Called first in every catch-all clause: an exception of unknown type is a
// defect whose type is lost by then, so under a debugger this says so.
// Returns normally.
void DiagnoseEntryToGenericCatch() noexcept;

}  // namespace Grel

using Grel::CheckNullDereference;
using Grel::DiagnoseEntryToGenericCatch;
using Grel::QueryInterfaceFailure;

#endif  // GREL_CHECKS_H_
