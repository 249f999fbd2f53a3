#include "grel/result.h"

#include <oaidl.h>
#include <oleauto.h>

#include <new>
#include <utility>

#include "grel/bstr.h"
#include "status_text.h"

namespace Grel {
namespace {

// The description of the thread's current COM error information, or empty.
// GetErrorInfo takes the error object off the thread; it is put back, so
// that recording a failure does not change what a client later reads.
std::string ThreadErrorDescription() {
  IErrorInfo* info = nullptr;
  if (::GetErrorInfo(0, &info) != S_OK || info == nullptr) return std::string();
  BSTR description = nullptr;
  HRESULT hr = info->GetDescription(&description);
  ::SetErrorInfo(0, info);
  info->Release();
  if (FAILED(hr)) return std::string();
  std::string text;
  try {
    text = GrelBSTR(description).ToString();
  } catch (...) {
    SysFreeString(description);
    throw;
  }
  SysFreeString(description);
  return text;
}

// The per-thread records of SetLastError live in fiber-local storage, whose
// callback frees each at the end of its thread.
void WINAPI FreeRecord(void* record) { delete static_cast<GrelResult*>(record); }

class RecordSlot {
 public:
  RecordSlot() noexcept : m_index(FlsAlloc(&FreeRecord)) {}
  RecordSlot(const RecordSlot&) = delete;
  RecordSlot& operator=(const RecordSlot&) = delete;
  ~RecordSlot() {
    // A DLL that is unloaded must not leave its callback behind for the
    // threads that outlive it; freeing the slot frees every thread's record.
    // When the process is ending instead, the slot stays: its other threads
    // were stopped wherever they were, perhaps holding the heap's lock, and a
    // later static destructor may still record a failure.
    if (m_index != FLS_OUT_OF_INDEXES && !InMainProgram() && !ProcessEnding()) FlsFree(m_index);
  }

  void Hold(GrelResult* record) noexcept {
    // Without a slot the record is never freed, which is better than none.
    if (m_index != FLS_OUT_OF_INDEXES) FlsSetValue(m_index, record);
  }

 private:
  static bool InMainProgram() noexcept {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&FreeRecord), &self) &&
           self == GetModuleHandleW(nullptr);
  }

  static bool ProcessEnding() noexcept {
    using Query = BOOLEAN(NTAPI*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
    return query != nullptr && query() != FALSE;
  }

  DWORD m_index;
};

GrelResult& ThreadRecord() noexcept {
  static RecordSlot slot;
  // Should even this small allocation fail, the thread shares a record that
  // lives as long as the module; no memory is then left to report anything
  // better anyway.
  static GrelResult shortOfMemory;
  GrelResult* record = new (std::nothrow) GrelResult();
  if (record == nullptr) return shortOfMemory;
  slot.Hold(record);
  return *record;
}

}  // namespace

thread_local GrelResult& GrelResult::m_lastError = ThreadRecord();

GrelResult::GrelResult() noexcept : m_status(S_OK) {}

GrelResult::GrelResult(HRESULT status)
    : m_status(status), m_description(internal::StatusText(status)) {}

GrelResult::GrelResult(HRESULT status, std::string message, LastDescription::Action action)
    : m_status(status) {
  if (action == LastDescription::Recorded && m_lastError.m_status == status) {
    m_description = m_lastError.m_description;
  } else if (!message.empty() || action == LastDescription::Complete) {
    m_description = std::move(message);
  } else {
    m_description = internal::StatusText(status);
  }
}

GrelResult::GrelResult(const GrelResult& other) = default;
GrelResult& GrelResult::operator=(const GrelResult& other) = default;
GrelResult::~GrelResult() = default;

void GrelResult::SetLastError(HRESULT status) noexcept {
  // The status is recorded first and whatever happens: a re-raise must
  // carry it even if no memory is left for the description.
  m_lastError.m_status = status;
  m_lastError.m_description.clear();
  try {
    std::string description = ThreadErrorDescription();
    if (description.empty()) description = internal::StatusText(status);
    m_lastError.m_description = std::move(description);
  } catch (...) {
  }
}

}  // namespace Grel
