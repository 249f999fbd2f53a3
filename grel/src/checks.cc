/*
 * Builds the GrelResult errors for null interface pointers, which are thrown, and for failed
 * QueryInterface calls, which are returned.
 */
#include "grel/checks.h"

#include "status_text.h"

namespace Grel {

void CheckNullDereference(IUnknown* p) {
  if (p == nullptr) {
    throw GrelResult(E_POINTER, "Call through a null interface pointer.", LastDescription::Complete);
  }
}

GrelResult QueryInterfaceFailure(HRESULT status, REFIID iid) {
  // The result must carry a failure: S_OK, for example, becomes E_NOINTERFACE in both status and
  // text.
  if (SUCCEEDED(status)) status = E_NOINTERFACE;
  return GrelResult(status,
                    "QueryInterface for interface " + internal::GuidText(iid) +
                        " failed: " + internal::StatusText(status),
                    LastDescription::Complete);
}

// DelegatedRelease calls this in its catch clause before deleting the object, so an exception must
// not escape.
void DiagnoseEntryToGenericCatch() noexcept {
  if (IsDebuggerPresent()) {
    OutputDebugStringA("grel: an exception of unknown type reached a catch-all clause\n");
  }
}

}  // namespace Grel
