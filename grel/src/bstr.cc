#include "grel/bstr.h"

#include <climits>
#include <new>
#include <utility>

#include "grel/result.h"

namespace Grel {
namespace {

// Narrow text is UTF-8: every BSTR holds text of Unicode characters, and
// UTF-8 holds each of them, so a round trip loses nothing. Text that has no
// form in the other encoding (a BSTR with an unpaired surrogate or an odd
// number of bytes, bytes that are not UTF-8) fails instead of turning into
// '?' or U+FFFD or losing a byte. The system's conversions tell: with these
// flags they refuse such text as Unicode defines it (overlong forms, encoded
// surrogates, values past U+10FFFF and truncated sequences included) with
// ERROR_NO_UNICODE_TRANSLATION.
constexpr UINT kCodePage = CP_UTF8;
constexpr DWORD kRefuseInvalidUtf8 = MB_ERR_INVALID_CHARS;
constexpr DWORD kRefuseUnpairedSurrogates = WC_ERR_INVALID_CHARS;

// The status of a conversion that returned no characters.
GrelResult ConversionFailure(const char* untranslatable, HRESULT status) {
  const DWORD error = GetLastError();
  if (error == ERROR_NO_UNICODE_TRANSLATION) return GrelResult(status, untranslatable, LastDescription::Complete);
  return GrelResult(HRESULT_FROM_WIN32(error));
}

BSTR Widen(const char* text, std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
  if (length == 0) {
    BSTR empty = SysAllocStringLen(nullptr, 0);
    if (empty == nullptr) throw std::bad_alloc();
    return empty;
  }
  int count = MultiByteToWideChar(kCodePage, kRefuseInvalidUtf8, text, static_cast<int>(length), nullptr, 0);
  if (count <= 0) throw ConversionFailure(kNotUtf8, E_UNEXPECTED);
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (wide == nullptr) throw std::bad_alloc();
  MultiByteToWideChar(kCodePage, kRefuseInvalidUtf8, text, static_cast<int>(length), wide, count);
  return wide;
}

std::string Narrow(BSTR wide) {
  // SysAllocStringByteLen makes BSTRs of any byte length; the last byte of
  // an odd one is half a character, which the conversion would drop.
  if (SysStringByteLen(wide) % 2 != 0) {
    throw GrelResult(E_INVALIDARG, kOddByteLength, LastDescription::Complete);
  }
  UINT length = SysStringLen(wide);
  if (length == 0) return std::string();
  if (length > static_cast<UINT>(INT_MAX / 3)) throw std::bad_alloc();
  int count = WideCharToMultiByte(kCodePage, kRefuseUnpairedSurrogates, wide, static_cast<int>(length), nullptr, 0,
                                  nullptr, nullptr);
  if (count <= 0) throw ConversionFailure(kUnpairedSurrogate, E_INVALIDARG);
  std::string narrow(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(kCodePage, kRefuseUnpairedSurrogates, wide, static_cast<int>(length), &narrow[0], count,
                      nullptr, nullptr);
  return narrow;
}

void AddRef(BSTRData* data) noexcept {
  if (data != &nullBSTRData) InterlockedIncrement(&data->m_refs);
}

}  // namespace

const char kUnpairedSurrogate[] = "Text holds an unpaired surrogate and has no UTF-8 form.";
const char kOddByteLength[] = "Text holds an odd number of bytes and has no UTF-8 form.";
const char kNotUtf8[] = "Text is not valid UTF-8 and has no BSTR form.";

BSTRData nullBSTRData;

BSTRData::BSTRData(FromAnyStr<char> text) : m_refs(1), m_bstr(Widen(text.m_text, text.m_length)) {}

BSTRData::~BSTRData() { SysFreeString(m_bstr); }

BSTR bstrdup(BSTR bstr) {
  if (bstr == nullptr) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(bstr), SysStringByteLen(bstr));
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

GrelBSTR::GrelBSTR(BSTR bstr) : m_data(&nullBSTRData) {
  if (bstr == nullptr) return;
  BSTR copy = bstrdup(bstr);
  BSTRData* data = new (std::nothrow) BSTRData(copy);
  if (data == nullptr) {
    SysFreeString(copy);
    throw std::bad_alloc();
  }
  m_data = data;
}

GrelBSTR::GrelBSTR(const std::string& text)
    : m_data(new BSTRData(FromAnyStr<char>{text.data(), text.size()})) {}

GrelBSTR::GrelBSTR(const GrelBSTR& other) noexcept : m_data(other.m_data) { AddRef(m_data); }

GrelBSTR::GrelBSTR(GrelBSTR&& other) noexcept : m_data(other.m_data) {
  other.m_data = &nullBSTRData;
}

GrelBSTR& GrelBSTR::operator=(const GrelBSTR& other) noexcept {
  // The new record is taken before the old one goes: in a self-assignment
  // they are the same, and Release empties `other` too.
  BSTRData* data = other.m_data;
  AddRef(data);
  Release();
  m_data = data;
  return *this;
}

GrelBSTR& GrelBSTR::operator=(GrelBSTR&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, &nullBSTRData);
  }
  return *this;
}

GrelBSTR::~GrelBSTR() { Release(); }

void GrelBSTR::Release() noexcept {
  if (m_data != &nullBSTRData && InterlockedDecrement(&m_data->m_refs) == 0) delete m_data;
  m_data = &nullBSTRData;
}

std::string GrelBSTR::ToTString() const { return Narrow(m_data->m_bstr); }

std::string GrelBSTR::ToString() const { return Narrow(m_data->m_bstr); }

BSTR GrelBSTR::Detach() {
  if (m_data == &nullBSTRData) return nullptr;
  BSTR bstr;
  // A count of 1 cannot change under us: only a holder can add to it, and
  // this is the only holder.
  if (m_data->m_refs == 1) {
    bstr = std::exchange(m_data->m_bstr, nullptr);
  } else {
    bstr = bstrdup(m_data->m_bstr);
  }
  Release();
  return bstr;
}

BSTR* GrelBSTR::CopyOnWrite() {
  if (m_data == &nullBSTRData || m_data->m_refs != 1) {
    BSTR copy = bstrdup(m_data->m_bstr);
    BSTRData* data = new (std::nothrow) BSTRData(copy);
    if (data == nullptr) {
      SysFreeString(copy);
      throw std::bad_alloc();
    }
    Release();
    m_data = data;
  }
  return &m_data->m_bstr;
}

}  // namespace Grel
