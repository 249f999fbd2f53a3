#include "module_state.h"

#include "grel/error_info.h"

namespace Grel::internal {
namespace {

// Constant initialised, so usable from DllMain before any constructor runs.
SRWLOCK g_registrationLock = SRWLOCK_INIT;
Registration g_registration;

LONG volatile g_objects = 0;
LONG volatile g_locks = 0;

// Error information names a class of the table by its version-independent
// ProgID (the name scripts create it by), else by its ProgID.
const char* ProgIdOf(REFCLSID clsid) noexcept {
  const CGrelFactoryData* record = FindRecord(GetRegistration(), clsid);
  if (record == nullptr) return nullptr;
  if (record->m_versionIndependentProgId != nullptr && *record->m_versionIndependentProgId != '\0') {
    return record->m_versionIndependentProgId;
  }
  if (record->m_progId != nullptr && *record->m_progId != '\0') return record->m_progId;
  return nullptr;
}

}  // namespace

void SetRegistration(HINSTANCE module, const CGrelFactoryData* table, int count) noexcept {
  if (table == nullptr || count < 0) {
    table = nullptr;
    count = 0;
  }
  if (module == nullptr && table != nullptr) {
    HMODULE found = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(table), &found)) {
      module = found;
    }
  }
  AcquireSRWLockExclusive(&g_registrationLock);
  // A later call without a handle (an export called before DllMain ran,
  // racing with it) must not lose one that an earlier call supplied.
  if (module != nullptr) g_registration.module = module;
  g_registration.table = table;
  g_registration.count = count;
  ReleaseSRWLockExclusive(&g_registrationLock);
  GrelSetClassNamer(&ProgIdOf);
}

Registration GetRegistration() noexcept {
  AcquireSRWLockShared(&g_registrationLock);
  Registration registration = g_registration;
  ReleaseSRWLockShared(&g_registrationLock);
  return registration;
}

const CGrelFactoryData* FindRecord(const Registration& registration, REFCLSID clsid) noexcept {
  for (int i = 0; i < registration.count; ++i) {
    const CGrelFactoryData& record = registration.table[i];
    if (record.m_clsid != nullptr && IsEqualCLSID(*record.m_clsid, clsid)) return &record;
  }
  return nullptr;
}

void ObjectCreated() noexcept { InterlockedIncrement(&g_objects); }

void ObjectDestroyed() noexcept { InterlockedDecrement(&g_objects); }

void Lock() noexcept { InterlockedIncrement(&g_locks); }

bool Unlock() noexcept {
  // Never below zero: an unbalanced unlock from a client must not hide a
  // later lock from CanUnloadNow.
  LONG locks = g_locks;
  while (locks > 0) {
    LONG seen = InterlockedCompareExchange(&g_locks, locks - 1, locks);
    if (seen == locks) return true;
    locks = seen;
  }
  return false;
}

bool InUse() noexcept {
  return InterlockedCompareExchange(&g_objects, 0, 0) != 0 ||
         InterlockedCompareExchange(&g_locks, 0, 0) != 0;
}

}  // namespace Grel::internal
