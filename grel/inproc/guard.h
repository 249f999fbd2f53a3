#ifndef GREL_INPROC_GUARD_H_
#define GREL_INPROC_GUARD_H_

#include <windows.h>

#include <exception>
#include <new>

#include "grel/checks.h"
#include "grel/error_info.h"
#include "grel/result.h"

namespace Grel::internal {

// Runs `body`, which returns an HRESULT, so that no exception leaves the
// framework's own COM methods: code of the server (creation functions,
// hooks, QueryInterface tables) runs inside them.
template <typename Body>
HRESULT Guarded(Body body, REFCLSID clsid, REFIID iid) noexcept {
  try {
    return body();
  } catch (const GrelResult& result) {
    GrelSetErrorInfo(result.Description(), clsid, iid);
    return FAILED(result.m_status) ? result.m_status : E_FAIL;
  } catch (const std::bad_alloc& e) {
    GrelSetErrorInfo(e.what(), clsid, iid);
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    GrelSetErrorInfo(e.what(), clsid, iid);
    return E_FAIL;
  } catch (...) {
    DiagnoseEntryToGenericCatch();
    GrelSetErrorInfo("Internal Error", clsid, iid);
    return E_FAIL;
  }
}

}  // namespace Grel::internal

#endif  // GREL_INPROC_GUARD_H_
