// The catch ladder, rung by rung: what each kind of thrown failure comes
// back as. No client of a server can make it throw most of these, so this
// table is where a wrong rung shows.
#include "grel/ladder.h"

#include <oaidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// {A1C5D2B0-7E43-4C8B-9B1E-2F0D6C3A5E71}
const CLSID kClass = {0xa1c5d2b0, 0x7e43, 0x4c8b, {0x9b, 0x1e, 0x2f, 0x0d, 0x6c, 0x3a, 0x5e, 0x71}};
// {B7E2F4C9-1A3D-4E5F-8C6B-9D0E1F2A3B4C}
const IID kInterface = {0xb7e2f4c9, 0x1a3d, 0x4e5f, {0x8c, 0x6b, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c}};
// Spells kClass exactly as error information gives its source, with braces and upper-case digits.
// The tests compare it as text, so the two constants must change together.
const char kClassText[] = "{A1C5D2B0-7E43-4C8B-9B1E-2F0D6C3A5E71}";

// Always eight digits or more, zero-padded, so S_FALSE reads 00000001 and E_POINTER reads
// 80004003, and a mismatch is printed as the familiar hexadecimal code rather than a negative
// number.
std::string Hex(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(status));
  return text;
}

// Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts compared here. A
// null BSTR has length 0 and gives an empty string, so a getter that sets nothing reads as "".
std::string Narrow(BSTR text) {
  std::string narrow;
  for (UINT i = 0; i < SysStringLen(text); ++i) narrow.push_back(static_cast<char>(text[i]));
  return narrow;
}

struct ErrorRecord {
  bool present = false;
  std::string description;
  std::string source;
  GUID iid = GUID_NULL;
};

// Reading takes the error object off the thread, so a second call straight afterwards finds none.
// Callers therefore take the record once and check its fields. A thread without error information
// gives a record with present false.
ErrorRecord TakeError() {
  ErrorRecord record;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return record;
  record.present = true;
  BSTR text = nullptr;
  info->GetDescription(&text);
  record.description = Narrow(text);
  SysFreeString(text);
  // The first string has been freed; without the reset, a GetSource that failed without writing
  // would leave a dangling pointer to be read and freed again.
  text = nullptr;
  info->GetSource(&text);
  record.source = Narrow(text);
  SysFreeString(text);
  info->GetGUID(&record.iid);
  info->Release();
  return record;
}

// An error object with `description`, as a callee leaves it.
IErrorInfo* NewErrorInfo(const wchar_t* description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return nullptr;
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  // QueryInterface added a reference for info, so dropping this one leaves the caller with exactly
  // one, to hand on or release.
  create->Release();
  return info;
}

// Tells a rung that passes on what() from one that answers a fixed text for memory failures: the
// status stays 8007000E, but the description has to be this one.
struct bad_alloc_with_text : std::bad_alloc {
  const char* what() const noexcept override { return "arena exhausted"; }
};

// One thrown value and what the ladder has to make of it. The body returns void, so the row that
// throws nothing comes back as S_OK.
struct Row {
  const char* thrown;
  std::function<void()> body;
  const char* status;
  // Null: the ladder leaves the thread's error information alone.
  const char* description;
};

TEST(CatchLadder, EachRungGivesItsStatusAndErrorInformation) {
  const Row rows[] = {
      {"nothing", [] {}, "00000000", nullptr},
      {"GrelResult with a message",
       [] { throw GrelResult(E_UNEXPECTED, "Unable to find attribute x.", LastDescription::Complete); }, "8000FFFF",
       "Unable to find attribute x."},
      {"GrelResult with a bare status", [] { throw GrelResult(E_POINTER); }, "80004003", "Invalid pointer."},
      {"GrelResult of a success", [] { throw GrelResult(); }, "80004005", "Unspecified failure."},
      {"GrelResult of S_FALSE", [] { throw GrelResult(S_FALSE, "not really", LastDescription::Complete); },
       "80004005", "Unspecified failure."},
      {"a re-raised failure",
       [] {
         // Stages a failed call: the callee's error object is already on the thread when the
         // failure is raised again. SetErrorInfo takes a reference of its own, so the local one is
         // released here. The row passes when that description survives beside the new status.
         IErrorInfo* inner = NewErrorInfo(L"what the callee said");
         SetErrorInfo(0, inner);
         inner->Release();
         ReRaise(E_UNEXPECTED);
       },
       "8000FFFF", "what the callee said"},
      {"a long", [] { throw static_cast<long>(E_POINTER); }, "80004003", "Invalid pointer."},
      {"a long of a success", [] { throw 0L; }, "80004005", "Unspecified failure."},
      {"the null out-pointer test", [] { RequireOut(static_cast<int*>(nullptr)); }, "80004003", "Invalid pointer."},
      {"_com_error with error information",
       [] { throw _com_error(E_ACCESSDENIED, NewErrorInfo(L"denied here"), false); }, "80070005", "denied here"},
      {"_com_error without error information", [] { throw _com_error(DISP_E_BADINDEX); }, "8002000B", ""},
      {"_com_error of a success", [] { throw _com_error(S_OK); }, "80004005", "Unspecified failure."},
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, "8007000E", "bad allocation"},
      {"a std::bad_alloc with a text of its own", [] { throw bad_alloc_with_text(); }, "8007000E",
       "arena exhausted"},
      {"std::exception", [] { throw std::length_error("too long"); }, "80004005", "too long"},
      {"an int", [] { throw 42; }, "80004005", "Internal Error"},
      {"a string literal", [] { throw "text"; }, "80004005", "Internal Error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.thrown);
    // Error information belongs to the thread and outlives a row. Left in place, it would make the
    // row that throws nothing find an object, or let a rung that sets none pass on an earlier
    // row's text.
    SetErrorInfo(0, nullptr);
    const HRESULT status = CatchLadder(kClass, kInterface, row.body);
    EXPECT_EQ(row.status, Hex(status));
    const ErrorRecord error = TakeError();
    // Null and "" are different expectations: null means no error object at all, while "" means an
    // object with an empty description, as for the _com_error that carries no error information.
    if (row.description == nullptr) {
      EXPECT_FALSE(error.present);
      continue;
    }
    // A failed assertion here leaves the whole test, so the rows after it do not run; the EXPECT
    // checks let the loop go on.
    ASSERT_TRUE(error.present);
    EXPECT_EQ(row.description, error.description);
    EXPECT_EQ(kClassText, error.source);
    EXPECT_TRUE(IsEqualGUID(kInterface, error.iid));
  }
}

// An entry point without a class of its own reports with GUID_NULL: no
// source, no interface.
TEST(CatchLadder, NullIdentity) {
  EXPECT_EQ("80004005", Hex(CatchLadder(GUID_NULL, GUID_NULL, [] { throw std::runtime_error("x"); })));
  const ErrorRecord error = TakeError();
  ASSERT_TRUE(error.present);
  EXPECT_EQ("", error.source);
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, error.iid));
}

// A body that answers with an HRESULT returns it as it is; a failure it
// returns rather than throws sets no error information of the ladder's.
TEST(CatchLadder, ABodyReturningAStatusReturnsIt) {
  // Needed for the check two lines down, which has to show that the returned failure added no
  // error object.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ("80004001", Hex(CatchLadder(kClass, kInterface, []() -> HRESULT { return E_NOTIMPL; })));
  EXPECT_FALSE(TakeError().present);
  // A returned S_FALSE keeps its value 1, unlike a GrelResult thrown with S_FALSE, which the table
  // above expects as 80004005.
  EXPECT_EQ("00000001", Hex(CatchLadder(kClass, kInterface, []() -> HRESULT { return S_FALSE; })));
  // The explicit return type matters here: a lambda that just throws would be deduced as void and
  // would test the other kind of body.
  EXPECT_EQ("8007000E", Hex(CatchLadder(kClass, kInterface, []() -> HRESULT { throw std::bad_alloc(); })));
  EXPECT_EQ("bad allocation", TakeError().description);
}

}  // namespace
