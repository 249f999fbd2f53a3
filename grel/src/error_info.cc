#include "grel/error_info.h"

#include <oaidl.h>
#include <oleauto.h>

#include "grel/bstr.h"

namespace Grel {

HRESULT GrelSetErrorInfo(const std::string& message, REFCLSID clsid, REFIID iid) noexcept {
  try {
    GrelBSTR description(message);
    ICreateErrorInfo* create = nullptr;
    HRESULT hr = CreateErrorInfo(&create);
    if (FAILED(hr)) return hr;
    static wchar_t kEmpty[] = L"";
    BSTR text = description;
    create->SetDescription(text != nullptr ? text : kEmpty);
    create->SetGUID(iid);
    // The source names the class by its identifier rather than its ProgID:
    // finding the ProgID would mean reading the registry on every failure.
    wchar_t source[40] = L"";
    if (!IsEqualGUID(clsid, GUID_NULL)) StringFromGUID2(clsid, source, 40);
    create->SetSource(source);
    IErrorInfo* info = nullptr;
    hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    create->Release();
    if (FAILED(hr)) return hr;
    hr = SetErrorInfo(0, info);
    info->Release();
    return hr;
  } catch (...) {
    // Only the conversion of the message can throw, and only for want of
    // memory.
    return E_OUTOFMEMORY;
  }
}

}  // namespace Grel
