#ifndef GREL_ERROR_INFO_H_
#define GREL_ERROR_INFO_H_

#include <windows.h>

#include <string>

namespace Grel {

// Publishes `message` as the calling thread's COM error information. The
// error object's description is the message, its GUID the interface `iid`,
// and its source the class `clsid`: by the name the class namer gives it
// (a server's ProgID, see GrelSetClassNamer), else in registry form
// ("{...}"), or empty when clsid is GUID_NULL. Never throws: it is called
// from catch clauses. A message that is not UTF-8 is published with U+FFFD
// in place of what cannot be read, rather than not at all. The result says
// whether the error information could be set.
HRESULT GrelSetErrorInfo(const std::string& message, REFCLSID clsid, REFIID iid) noexcept;

// How error information names a class: the name of `clsid` as narrow text
// with static lifetime, or null for a class it does not know. It must not
// throw and must not read the registry (it runs on every failure).
using GrelClassNamer = const char* (*)(REFCLSID clsid);

// Makes `namer` the one GrelSetErrorInfo asks; null asks none. GrelInProc
// installs one that answers from the module's class table.
void GrelSetClassNamer(GrelClassNamer namer) noexcept;

}  // namespace Grel

using Grel::GrelClassNamer;
using Grel::GrelSetClassNamer;
using Grel::GrelSetErrorInfo;

#endif  // GREL_ERROR_INFO_H_
