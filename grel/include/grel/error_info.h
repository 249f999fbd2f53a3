#ifndef GREL_ERROR_INFO_H_
#define GREL_ERROR_INFO_H_

#include <windows.h>

#include <string>

namespace Grel {

// Publishes `message` as the calling thread's COM error information. The
// error object's description is the message, its GUID the interface `iid`,
// and its source the class `clsid` in registry form ("{...}"), or empty when
// clsid is GUID_NULL. Never throws: it is called from catch clauses. The
// result says whether the error information could be set.
HRESULT GrelSetErrorInfo(const std::string& message, REFCLSID clsid, REFIID iid) noexcept;

}  // namespace Grel

using Grel::GrelSetErrorInfo;

#endif  // GREL_ERROR_INFO_H_
