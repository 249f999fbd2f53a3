#include "grel/error_info.h"

#include <oaidl.h>
#include <oleauto.h>

#include <climits>

#include "grel/bstr.h"
#include "grel/result.h"

namespace Grel {
namespace {

GrelClassNamer volatile g_namer = nullptr;

// The message as a BSTR; bytes that are not UTF-8 become U+FFFD here, since
// a description with a replaced character beats none.
BSTR Description(const std::string& message) {
  try {
    return GrelBSTR(message).Detach();
  } catch (const GrelResult&) {
  }
  if (message.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  const int length = static_cast<int>(message.size());
  const int count = MultiByteToWideChar(CP_UTF8, 0, message.data(), length, nullptr, 0);
  if (count <= 0) return nullptr;
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (wide != nullptr) MultiByteToWideChar(CP_UTF8, 0, message.data(), length, wide, count);
  return wide;
}

// The class's name for the source: the namer's, else its identifier.
BSTR Source(REFCLSID clsid) {
  if (IsEqualGUID(clsid, GUID_NULL)) return SysAllocString(L"");
  GrelClassNamer namer = reinterpret_cast<GrelClassNamer>(
      InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&g_namer), nullptr, nullptr));
  if (const char* name = namer != nullptr ? namer(clsid) : nullptr) return GrelBSTR(std::string(name)).Detach();
  wchar_t text[40] = L"";
  StringFromGUID2(clsid, text, 40);
  return SysAllocString(text);
}

struct OwnedBstr {
  BSTR b;
  ~OwnedBstr() { SysFreeString(b); }
};

}  // namespace

void GrelSetClassNamer(GrelClassNamer namer) noexcept {
  InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_namer), reinterpret_cast<void*>(namer));
}

HRESULT GrelSetErrorInfo(const std::string& message, REFCLSID clsid, REFIID iid) noexcept {
  try {
    OwnedBstr description{Description(message)};
    OwnedBstr source{Source(clsid)};
    ICreateErrorInfo* create = nullptr;
    HRESULT hr = CreateErrorInfo(&create);
    if (FAILED(hr)) return hr;
    static wchar_t kEmpty[] = L"";
    create->SetDescription(description.b != nullptr ? description.b : kEmpty);
    create->SetGUID(iid);
    create->SetSource(source.b != nullptr ? source.b : kEmpty);
    IErrorInfo* info = nullptr;
    hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    create->Release();
    if (FAILED(hr)) return hr;
    hr = SetErrorInfo(0, info);
    info->Release();
    return hr;
  } catch (...) {
    // Only the conversions can throw, and only for want of memory.
    return E_OUTOFMEMORY;
  }
}

}  // namespace Grel
