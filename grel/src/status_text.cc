/*
 * Turns a status into a sentence for people and a GUID into narrow text. A status is looked up in
 * a fixed table first, then asked of the system, and at last spelled as its hexadecimal number, so
 * a description is never empty. The system's wide message reaches narrow form through a BSTR and
 * GrelBSTR. Running out of memory on the way is thrown, not returned.
 */
#include "status_text.h"

#include <objbase.h>
#include <oleauto.h>
#include <winerror.h>

#include <cstdio>
#include <new>

#include "grel/bstr.h"

namespace Grel::internal {
namespace {

struct KnownStatus {
  HRESULT status;
  const char* text;
};

// The statuses that the framework and the server built on it produce, with
// texts that do not depend on the language of the system.
constexpr KnownStatus kKnown[] = {
    {S_OK, "Success."},
    {S_FALSE, "Success."},
    {E_POINTER, "Invalid pointer."},
    {E_INVALIDARG, "Invalid argument."},
    {E_UNEXPECTED, "Unexpected failure."},
    {E_OUTOFMEMORY, "Out of memory."},
    {E_FAIL, "Unspecified failure."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_NOTIMPL, "Not implemented."},
    {E_ACCESSDENIED, "Access denied."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, "Class is not available from this server."},
    {REGDB_E_CLASSNOTREG, "Class not registered."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {TYPE_E_LIBNOTREGISTERED, "Library not registered."},
    {TYPE_E_CANTLOADLIBRARY, "Error loading type library."},
    {TYPE_E_ELEMENTNOTFOUND, "Element not found."},
};

// The system's message for the status, without its line end; empty if the
// system has none.
std::string SystemText(HRESULT status) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // argument, so LocalFree must release it. IGNORE_INSERTS is needed because no insert arguments
  // are passed.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    // "Denied.\r\n" has length 9 and is cut to 7. A message of nothing but blanks ends at 0 and
    // counts as no message.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' ')) {
      --length;
    }
    BSTR copy = SysAllocStringLen(buffer, length);
    // Freed before the null check, so that the throw does not leak the system's buffer.
    LocalFree(buffer);
    if (copy == nullptr) throw std::bad_alloc();
    GrelBSTR holder(copy);
    SysFreeString(copy);
    text = holder.ToString();
  } else if (buffer != nullptr) {
    LocalFree(buffer);
  }
  return text;
}

}  // namespace

std::string StatusText(HRESULT status) {
  for (const KnownStatus& known : kKnown) {
    if (known.status == status) return known.text;
  }
  // An empty answer leads on to the number, for example "Failure 0xA0001234.", which needs 20 of
  // the 40 characters with its terminator.
  std::string text = SystemText(status);
  if (!text.empty()) return text;
  char fallback[40];
  std::snprintf(fallback, sizeof fallback, "Failure 0x%08lX.", static_cast<unsigned long>(status));
  return fallback;
}

std::string GuidText(REFGUID guid) {
  wchar_t text[40];
  // The returned length counts the terminator: 39 for the 38 characters of a GUID, hence the i + 1
  // in the loop.
  int length = StringFromGUID2(guid, text, 40);
  std::string narrow;
  // StringFromGUID2 writes only hexadecimal digits, braces and dashes.
  for (int i = 0; i + 1 < length; ++i) narrow.push_back(static_cast<char>(text[i]));
  return narrow;
}

}  // namespace Grel::internal
