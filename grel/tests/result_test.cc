/*
 * Checks how a failure's status and description are built, recorded and raised again.
 * GrelSetErrorInfo puts a description on the thread, SetLastError copies it with a status into the
 * thread's m_lastError, and later GrelResult objects are copied from that record or consult it.
 * Both the error information and the record outlive a test, so tests that depend on an empty
 * thread clear it first. The last tests cover the helpers that raise or build a GrelResult for
 * null pointers and refused interfaces.
 */
#include "grel/result.h"

#include <oaidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "grel/checks.h"
#include "grel/error_info.h"

namespace {

void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

std::wstring TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return L"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::wstring description(text, SysStringLen(text));
  SysFreeString(text);
  info->Release();
  return description;
}

TEST(GrelResult, EveryBareFailureIsDescribed) {
  const HRESULT statuses[] = {E_POINTER, E_UNEXPECTED, E_OUTOFMEMORY,
                              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                              static_cast<HRESULT>(0xA0041234)};
  for (HRESULT status : statuses) {
    SCOPED_TRACE(status);
    GrelResult result(status);
    EXPECT_EQ(result.m_status, status);
    EXPECT_FALSE(result.Description().empty());
  }
  // A status without a known text is described by its number, so the digits have to appear in the
  // message.
  EXPECT_NE(GrelResult(static_cast<HRESULT>(0xA0041234)).Description().find("0xA0041234"),
            std::string::npos);
}

TEST(GrelResult, DefaultIsASuccess) { EXPECT_EQ(GrelResult().m_status, S_OK); }

TEST(GrelResult, CompleteMessageIsKeptThroughCopiesAndThrows) {
  try {
    GrelResult original(E_UNEXPECTED, "Unable to find element kids.", LastDescription::Complete);
    // Throws a copy of a named object, so the message has to survive both the copy and the throw.
    throw GrelResult(original);
  } catch (const GrelResult& caught) {
    EXPECT_EQ(caught.m_status, E_UNEXPECTED);
    EXPECT_EQ(caught.Description(), "Unable to find element kids.");
  }
}

TEST(SetLastError, RecordsTheFailedCallsErrorInformationAndLeavesIt) {
  ASSERT_EQ(GrelSetErrorInfo("Failed to find end of element name", GUID_NULL, GUID_NULL), S_OK);
  GrelResult::SetLastError(E_UNEXPECTED);
  EXPECT_EQ(GrelResult::m_lastError.m_status, E_UNEXPECTED);
  EXPECT_EQ(GrelResult::m_lastError.Description(), "Failed to find end of element name");
  // Proves that recording put the error information back for the caller to find. Taking it here
  // also leaves the thread empty for the next test.
  EXPECT_EQ(TakeErrorDescription(), L"Failed to find end of element name");
}

TEST(SetLastError, WithoutErrorInformationRecordsTheFrameworksText) {
  // An error object left by an earlier test would otherwise be recorded as this failure's
  // description.
  ClearErrorInfo();
  GrelResult::SetLastError(E_INVALIDARG);
  EXPECT_EQ(GrelResult::m_lastError.m_status, E_INVALIDARG);
  EXPECT_EQ(GrelResult::m_lastError.Description(), GrelResult(E_INVALIDARG).Description());
}

TEST(SetLastError, ReRaiseCarriesStatusAndDescription) {
  ASSERT_EQ(GrelSetErrorInfo("child failed", GUID_NULL, GUID_NULL), S_OK);
  try {
    GrelResult::SetLastError(E_ACCESSDENIED);
    // The record is copied into the exception, so a later SetLastError on this thread cannot
    // change what the handler sees.
    throw GrelResult(GrelResult::m_lastError);
  } catch (const GrelResult& caught) {
    EXPECT_EQ(caught.m_status, E_ACCESSDENIED);
    EXPECT_EQ(caught.Description(), "child failed");
  }
  ClearErrorInfo();
}

TEST(SetLastError, RecordedActionTakesTheRecordedDescriptionOfTheSameStatusOnly) {
  ASSERT_EQ(GrelSetErrorInfo("from the callee", GUID_NULL, GUID_NULL), S_OK);
  GrelResult::SetLastError(DISP_E_EXCEPTION);
  // With the thread's error object gone, the description found below can come from the record
  // alone.
  ClearErrorInfo();
  EXPECT_EQ(GrelResult(DISP_E_EXCEPTION, "", LastDescription::Recorded).Description(),
            "from the callee");
  // The record holds DISP_E_EXCEPTION, so a failure with E_FAIL must not borrow its text and falls
  // back to the description of a bare E_FAIL.
  EXPECT_EQ(GrelResult(E_FAIL, "", LastDescription::Recorded).Description(),
            GrelResult(E_FAIL).Description());
  EXPECT_EQ(GrelResult(DISP_E_EXCEPTION, "own", LastDescription::Complete).Description(), "own");
}

// Two threads record different failures at the same time; each reads back
// its own, and the main thread's record is untouched.
TEST(SetLastError, EachThreadHasItsOwnRecord) {
  ClearErrorInfo();
  GrelResult::SetLastError(E_POINTER);
  // Copied before the workers start, so that a record shared by mistake would show as a difference
  // at the end.
  const std::string mainDescription = GrelResult::m_lastError.Description();

  std::mutex mutex;
  std::condition_variable allRecorded;
  int recorded = 0;
  struct Seen {
    HRESULT status = S_OK;
    std::string description;
  } seen[2];
  // A null message means that the thread has no error information, so its record gets the
  // framework's text for the status.
  auto worker = [&](int index, HRESULT status, const char* message) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (message != nullptr) GrelSetErrorInfo(message, GUID_NULL, GUID_NULL);
    GrelResult::SetLastError(status);
    {
      std::unique_lock<std::mutex> lock(mutex);
      ++recorded;
      allRecorded.notify_all();
      // Neither thread reads its record until both have written. Without this wait one could
      // finish before the other began, and a record shared between them would go unnoticed. The
      // second to arrive finds the count at 2 and passes straight through; its notification wakes
      // the first.
      allRecorded.wait(lock, [&] { return recorded == 2; });
    }
    // The threads write different elements, so no lock is needed, and the main thread reads them
    // after both joins.
    seen[index] = {GrelResult::m_lastError.m_status, GrelResult::m_lastError.Description()};
    CoUninitialize();
  };
  std::thread first(worker, 0, E_UNEXPECTED, "first thread's failure");
  std::thread second(worker, 1, E_OUTOFMEMORY, nullptr);
  first.join();
  second.join();

  EXPECT_EQ(seen[0].status, E_UNEXPECTED);
  EXPECT_EQ(seen[0].description, "first thread's failure");
  EXPECT_EQ(seen[1].status, E_OUTOFMEMORY);
  EXPECT_EQ(seen[1].description, GrelResult(E_OUTOFMEMORY).Description());
  EXPECT_EQ(GrelResult::m_lastError.m_status, E_POINTER);
  EXPECT_EQ(GrelResult::m_lastError.Description(), mainDescription);
}

TEST(CheckNullDereference, ThrowsForNullOnly) {
  try {
    CheckNullDereference(nullptr);
    // Reached when nothing was thrown; without it the test would pass silently, because the checks
    // sit in the handler.
    ADD_FAILURE() << "no exception";
  } catch (const GrelResult& caught) {
    EXPECT_EQ(caught.m_status, E_POINTER);
    EXPECT_FALSE(caught.Description().empty());
  }
  // Any live COM object would do; this one is easy to create and needs no class of its own.
  ICreateErrorInfo* object = nullptr;
  ASSERT_EQ(CreateErrorInfo(&object), S_OK);
  EXPECT_NO_THROW(CheckNullDereference(object));
  object->Release();
}

TEST(QueryInterfaceFailure, KeepsTheStatusAndNamesTheInterface) {
  GrelResult failure = QueryInterfaceFailure(E_NOINTERFACE, IID_IDispatch);
  EXPECT_EQ(failure.m_status, E_NOINTERFACE);
  // The text form of IID_IDispatch, which the message must contain so that a reader can tell which
  // interface was refused.
  EXPECT_NE(failure.Description().find("{00020400-0000-0000-C000-000000000046}"), std::string::npos)
      << failure.Description();
  // An object that answered S_OK without an interface still fails.
  EXPECT_EQ(QueryInterfaceFailure(S_OK, IID_IDispatch).m_status, E_NOINTERFACE);
}

}  // namespace
