#ifndef QUORXML_COM_LADDER_H_
#define QUORXML_COM_LADDER_H_

// Every COM entry point of the server that can fail runs its body through
// CatchLadder: nothing thrown inside ever leaves a COM method. Each kind of
// failure becomes the method's HRESULT and the calling thread's COM error
// information, tagged with the entry point's class and interface.

#include <windows.h>
#include <comdef.h>
#include <oleauto.h>

#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "grel/grel.h"

namespace quorxml::com {

// The description an IErrorInfo carries, as narrow text; empty without one.
inline std::string DescriptionOf(IErrorInfo* info) {
  if (info == nullptr) return std::string();
  BSTR description = nullptr;
  info->GetDescription(&description);
  std::string text = GrelBSTR(description).ToString();
  SysFreeString(description);
  return text;
}

// Publishes the error information, even if building its text fails: the
// HRESULT still reaches the caller.
template <class Describe>
HRESULT Fail(HRESULT status, REFCLSID clsid, REFIID iid, Describe describe) noexcept {
  try {
    GrelSetErrorInfo(describe(), clsid, iid);
  } catch (...) {
    GrelSetErrorInfo(std::string(), clsid, iid);
  }
  return status;
}

template <class Body>
HRESULT CatchLadder(REFCLSID clsid, REFIID iid, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const _com_error& e) {
    return Fail(e.Error(), clsid, iid, [&] {
      IErrorInfo* info = e.ErrorInfo();  // a reference of our own
      std::string text = DescriptionOf(info);
      if (info) info->Release();
      return text;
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
// description it left, so the client sees the HRESULT the failure began with.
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

}  // namespace quorxml::com

#endif  // QUORXML_COM_LADDER_H_
