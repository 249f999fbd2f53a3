#ifndef GREL_RESULT_H_
#define GREL_RESULT_H_

#include <windows.h>

#include <string>

namespace Grel {

// What the message handed to a GrelResult stands for.
struct LastDescription {
  enum Action {
    // The message is the whole description.
    Complete = 0,
    // The message is empty and the description is the one that
    // GrelResult::SetLastError has just recorded for the same status on this
    // thread; a failed call is re-raised with what its callee reported.
    Recorded = 1,
  };
};

// The exception that carries a failure through the COM server to the catch
// clause of the entry point, which returns m_status as the HRESULT and
// publishes Description() as the thread's error information.
class GrelResult {
 public:
  // A success, with no description.
  GrelResult() noexcept;
  // A bare status, described by the framework's text for it.
  explicit GrelResult(HRESULT status);
  GrelResult(HRESULT status, std::string message, LastDescription::Action action);
  GrelResult(const GrelResult& other);
  GrelResult& operator=(const GrelResult& other);
  virtual ~GrelResult();

  const std::string& Description() const noexcept { return m_description; }

  // Records a failed status on the calling thread, with the description that
  // the failed call left as the thread's COM error information (left in
  // place), or the framework's text for the status when there is none. The
  // caller then throws a copy of m_lastError.
  static void SetLastError(HRESULT status) noexcept;

  // What SetLastError recorded last on this thread. Each thread has its own
  // record, made on first use and freed when the thread ends. (A reference:
  // with MinGW's emulated thread-local storage a thread_local object whose
  // destructor does anything can be destroyed after its storage is freed.)
  static thread_local GrelResult& m_lastError;

  HRESULT m_status;

 private:
  std::string m_description;
};

}  // namespace Grel

using Grel::GrelResult;
using Grel::LastDescription;

#endif  // GREL_RESULT_H_
