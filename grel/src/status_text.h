#ifndef GREL_SRC_STATUS_TEXT_H_
#define GREL_SRC_STATUS_TEXT_H_

#include <windows.h>

#include <string>

namespace Grel::internal {

// The framework's description of a bare status.
std::string StatusText(HRESULT status);

// A GUID in registry form, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
std::string GuidText(REFGUID guid);

}  // namespace Grel::internal

#endif  // GREL_SRC_STATUS_TEXT_H_
