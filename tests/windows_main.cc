// The main function of every GoogleTest program of the Windows build.
//
// On Windows GoogleTest keeps its per-thread values (the result reporter, the
// trace stack) with a watcher thread for each thread that has any: it waits
// for that thread to end and then frees them. For the main thread that wait
// never ends, so the watcher is still blocked in it when the process exits,
// and Wine ends it by killing it. Under load Wine 8 sometimes crashes the
// whole process in that kill (a second signal reaches the dying thread after
// its thread data is gone) or leaves it hanging, after every test has passed.
//
// So the tests run on a thread of their own. When it ends, its watcher wakes
// and ends normally; main waits for that, and for any other thread a test
// left behind, before the process exits with nothing left to kill.

#include <windows.h>
#include <process.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Run {
  int argc;
  char** argv;
  int result;
};

unsigned __stdcall RunTests(void* context) {
  Run& run = *static_cast<Run*>(context);
  testing::InitGoogleTest(&run.argc, run.argv);
  run.result = RUN_ALL_TESTS();
  return 0;
}

// Waits, for at most `budget` milliseconds in all, until the calling thread
// is the only one of this process. Threads that are still there then (a
// thread pool's idle worker) are left to the process exit as before.
void AwaitOtherThreads(DWORD budget) {
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  const ULONGLONG deadline = GetTickCount64() + budget;
  for (;;) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    HANDLE other = nullptr;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more && other == nullptr;
         more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) {
        other = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID);
      }
    }
    CloseHandle(snapshot);
    if (other == nullptr) return;
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD outcome = WaitForSingleObject(other, wait);
    CloseHandle(other);
    if (outcome != WAIT_OBJECT_0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Run run = {argc, argv, 1};
  const auto tests = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunTests, &run, 0, nullptr));
  if (tests == nullptr) {
    std::perror("starting the test thread");
    return 1;
  }
  WaitForSingleObject(tests, INFINITE);
  CloseHandle(tests);
  AwaitOtherThreads(2000);
  std::fflush(nullptr);
  return run.result;
}
