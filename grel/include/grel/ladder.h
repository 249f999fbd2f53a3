#ifndef GREL_LADDER_H_
#define GREL_LADDER_H_

// The catch ladder: every COM entry point of a server built on the framework
// (its COM methods, the framework's class objects, registration) runs its
// body through CatchLadder, so nothing thrown inside ever leaves a COM
// method. Each kind of failure becomes the entry point's HRESULT and the
// calling thread's COM error information, tagged with the entry point's
// class and interface.
//
//   thrown                    returned          description
//   _com_error                its HRESULT       its IErrorInfo's description, or empty
//   GrelResult                its status        Description()
//   long (a bare status)      that status       the framework's text for it
//   std::bad_alloc            E_OUTOFMEMORY     "bad allocation"
//   other std::exception      E_FAIL            what()
//   anything else             E_FAIL            "Internal Error"
//
// A thrown status that is not a failure would tell the caller that a call
// which did not finish succeeded: it becomes E_FAIL with the framework's
// text for E_FAIL.

#include <windows.h>
#include <comdef.h>
#include <oleauto.h>

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "grel/bstr.h"
#include "grel/checks.h"
#include "grel/error_info.h"
#include "grel/result.h"

namespace Grel {
namespace ladder_internal {

// The description an IErrorInfo carries, as narrow text; empty without one.
inline std::string DescriptionOf(IErrorInfo* info) {
  if (info == nullptr) return std::string();
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description))) return std::string();
  try {
    std::string text = GrelBSTR(description).ToString();
    SysFreeString(description);
    return text;
  } catch (...) {
    SysFreeString(description);
    throw;
  }
}

// Publishes the error information, even if building its text fails: the
// HRESULT still reaches the caller.
template <class Describe>
HRESULT Fail(HRESULT status, REFCLSID clsid, REFIID iid, Describe describe) noexcept {
  const bool failure = FAILED(status);
  if (!failure) status = E_FAIL;
  try {
    GrelSetErrorInfo(failure ? describe() : GrelResult(status).Description(), clsid, iid);
  } catch (...) {
    GrelSetErrorInfo(std::string(), clsid, iid);
  }
  return status;
}

}  // namespace ladder_internal

// Runs `body` and returns S_OK, or, for a body that returns an HRESULT,
// what it returns. Whatever it throws ends in one of the rungs above.
template <class Body>
HRESULT CatchLadder(REFCLSID clsid, REFIID iid, Body&& body) noexcept {
  using ladder_internal::Fail;
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const _com_error& e) {
    return Fail(e.Error(), clsid, iid, [&] {
      IErrorInfo* info = e.ErrorInfo();  // a reference of our own
      struct Drop {
        IErrorInfo* p;
        ~Drop() {
          if (p) p->Release();
        }
      } drop{info};
      return ladder_internal::DescriptionOf(info);
    });
  } catch (const GrelResult& e) {
    return Fail(e.m_status, clsid, iid, [&] { return e.Description(); });
  } catch (long status) {
    return Fail(status, clsid, iid, [&] { return GrelResult(status).Description(); });
  } catch (const std::bad_alloc& e) {
    // The run-time's own text for a failed allocation is "std::bad_alloc";
    // callers of COM servers know it as "bad allocation".
    return Fail(E_OUTOFMEMORY, clsid, iid, [&] {
      return typeid(e) == typeid(std::bad_alloc) ? std::string("bad allocation") : std::string(e.what());
    });
  } catch (const std::exception& e) {
    return Fail(E_FAIL, clsid, iid, [&] { return std::string(e.what()); });
  } catch (...) {
    DiagnoseEntryToGenericCatch();
    return Fail(E_FAIL, clsid, iid, [] { return std::string("Internal Error"); });
  }
}

// A COM call the server makes itself failed: fail with its status and the
// description it left, so the client sees the HRESULT the failure began
// with. The one way a recorded failure is raised again.
[[noreturn]] inline void ReRaise(HRESULT status) {
  GrelResult::SetLastError(status);
  throw GrelResult(GrelResult::m_lastError);
}

inline void ReRaiseIfFailed(HRESULT status) {
  if (FAILED(status)) ReRaise(status);
}

// The null out-pointer test that opens every method.
template <class T>
inline void RequireOut(T* out) {
  if (out == nullptr) throw static_cast<long>(E_POINTER);
}

}  // namespace Grel

using Grel::CatchLadder;
using Grel::ReRaise;
using Grel::ReRaiseIfFailed;
using Grel::RequireOut;

#endif  // GREL_LADDER_H_
