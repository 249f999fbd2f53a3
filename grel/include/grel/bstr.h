#ifndef GREL_BSTR_H_
#define GREL_BSTR_H_

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <string>

namespace Grel {

// Text of some character type to be converted into a BSTR: the characters
// and their count, which may include embedded NULs.
template <typename Char>
struct FromAnyStr {
  const Char* m_text;
  std::size_t m_length;
};

// The record that GrelBSTR copies share: one BSTR and the number of holders.
// The count is changed with interlocked operations only, since copies may
// live on different threads.
struct BSTRData {
  // The shared empty record: holds the null BSTR, the empty text. Constant
  // initialised, so it exists before any static constructor runs.
  constexpr BSTRData() noexcept : m_refs(1), m_bstr(nullptr) {}
  // Takes over `owned`.
  explicit BSTRData(BSTR owned) noexcept : m_refs(1), m_bstr(owned) {}
  // Converts narrow text from UTF-8; text that is not UTF-8 throws a
  // GrelResult with E_UNEXPECTED and kNotUtf8.
  explicit BSTRData(FromAnyStr<char> text);
  BSTRData(const BSTRData&) = delete;
  BSTRData& operator=(const BSTRData&) = delete;
  ~BSTRData();

  LONG m_refs;
  BSTR m_bstr;
};

// The descriptions of the conversion failures: a BSTR that has no UTF-8
// form, for an unpaired surrogate or an odd number of bytes (E_INVALIDARG:
// text a caller passed in), and narrow text that is not UTF-8 (E_UNEXPECTED:
// text on its way out).
extern const char kUnpairedSurrogate[];
extern const char kOddByteLength[];
extern const char kNotUtf8[];

// The record of every empty GrelBSTR. It is never counted nor freed, so any
// number of holders on any thread can share it.
extern BSTRData nullBSTRData;

// A new copy of `bstr` (its exact byte length, embedded NULs included),
// owned by the caller. The null BSTR copies as null. Throws std::bad_alloc
// when the copy cannot be allocated.
BSTR bstrdup(BSTR bstr);

// Shared holder of one BSTR. Copies share one record; the last holder to let
// go frees the BSTR. A null BSTR is the empty text.
class GrelBSTR {
 public:
  GrelBSTR() noexcept : m_data(&nullBSTRData) {}
  // Holds a private copy of `bstr`; the caller keeps its own.
  explicit GrelBSTR(BSTR bstr);
  // Converts narrow text from UTF-8 (see BSTRData).
  explicit GrelBSTR(const std::string& text);
  GrelBSTR(const GrelBSTR& other) noexcept;
  GrelBSTR(GrelBSTR&& other) noexcept;
  GrelBSTR& operator=(const GrelBSTR& other) noexcept;
  GrelBSTR& operator=(GrelBSTR&& other) noexcept;
  ~GrelBSTR();

  // The text as UTF-8, without loss. A BSTR holding an unpaired surrogate
  // or an odd number of bytes has no UTF-8 form and throws a GrelResult
  // with E_INVALIDARG and kUnpairedSurrogate or kOddByteLength.
  std::string ToTString() const;
  std::string ToString() const;

  // Hands the BSTR to the caller, who frees it, and leaves this holder
  // empty. A BSTR still shared with other holders is copied first.
  BSTR Detach();

  // Makes the record private to this holder and returns its BSTR slot. The
  // slot can be passed as an [in, out] BSTR* as it is, and as an [out] BSTR*
  // while the holder is empty (otherwise its BSTR would be overwritten
  // unfreed).
  BSTR* CopyOnWrite();

  // The held BSTR, still owned by the holder: for [in] arguments.
  operator BSTR() const noexcept { return m_data->m_bstr; }

 private:
  void Release() noexcept;

  BSTRData* m_data;
};

}  // namespace Grel

using Grel::bstrdup;
using Grel::BSTRData;
using Grel::FromAnyStr;
using Grel::kNotUtf8;
using Grel::kOddByteLength;
using Grel::kUnpairedSurrogate;
using Grel::GrelBSTR;
using Grel::nullBSTRData;

#endif  // GREL_BSTR_H_
