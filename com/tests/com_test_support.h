#ifndef QUORXML_COM_TESTS_COM_TEST_SUPPORT_H_
#define QUORXML_COM_TESTS_COM_TEST_SUPPORT_H_

// What the COM server's test clients share: owned interface references and
// BSTRs, the thread's error information read back, the server's own
// DllCanUnloadNow, and a test base that runs every test in a single-threaded
// apartment and ends it by checking that no object or lock of the server is
// left alive.
//
// The clients know the server only as COM does: through the class
// identifiers and interfaces of its type library and through the exports of
// the module that COM loaded. They never link it.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuorXML.h"

namespace quorxml::comtest {

// The module name under which COM loads the server.
inline constexpr wchar_t kServerModule[] = L"QuorXML.dll";

// The platform the server and its type library are built for, and the key
// under TypeLib\{...}\1.0\0 that registration writes for it.
inline constexpr SYSKIND kServerSyskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
inline constexpr const wchar_t* kServerSyskindKey = sizeof(void*) == 8 ? L"win64" : L"win32";

// The framework's description of a bare E_POINTER.
inline constexpr char kInvalidPointer[] = "Invalid pointer.";

// The worked example: 135 bytes, and the text of its child group.
inline constexpr char kSceneText[] =
    "<Scene Title=\"A \\\"quoted\\\" \\<b\\>\" file=\"C:\\\\tmp\\/x\" units=\"mm\"><Light/><group>"
    "<shape kind=\"sphere\"/></group><shape kind=\"box\"/></Scene>";
inline constexpr char kGroupText[] = "<group><shape kind=\"sphere\"/></group>";

// One owned reference on an interface.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  // Takes over a reference the caller holds.
  explicit Ref(T* adopted) noexcept : m_p(adopted) {}
  Ref(const Ref& other) noexcept : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~Ref() { Reset(); }

  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  // The slot for an out-parameter; what the holder had is released first.
  T** Out() noexcept {
    Reset();
    return &m_p;
  }
  void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }
  void Reset() noexcept {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  T* Detach() noexcept { return std::exchange(m_p, nullptr); }

 private:
  T* m_p = nullptr;
};

// One owned BSTR.
class Bstr {
 public:
  Bstr() noexcept = default;
  explicit Bstr(const std::wstring& text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : m_b(std::exchange(other.m_b, nullptr)) {}
  ~Bstr() { SysFreeString(m_b); }

  // For [in] arguments; the holder keeps it.
  operator BSTR() const noexcept { return m_b; }
  // The slot for an [out] BSTR; what the holder had is freed first.
  BSTR* Out() noexcept;
  bool IsNull() const noexcept { return m_b == nullptr; }

  std::wstring Wide() const { return std::wstring(m_b, SysStringLen(m_b)); }
  // The text as UTF-8, for comparisons with literals and for messages.
  std::string Text() const;

 private:
  BSTR m_b = nullptr;
};

// A BSTR of UTF-8 text (the tests' literals).
Bstr B(const std::string& utf8);
std::wstring Widen(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// "0x8000FFFF": HRESULTs compared as text read well in a failure.
std::string Hex(HRESULT status);
#define EXPECT_HR(expected, expression) EXPECT_EQ(::quorxml::comtest::Hex(expected), ::quorxml::comtest::Hex(expression))
#define ASSERT_HR(expected, expression) ASSERT_EQ(::quorxml::comtest::Hex(expected), ::quorxml::comtest::Hex(expression))

std::string GuidText(REFGUID guid);

// The thread's COM error information, taken off the thread.
struct ErrorRecord {
  bool present = false;
  std::string description;
  GUID iid = GUID_NULL;
  std::string source;
};
ErrorRecord TakeError();
void ClearError();

// A call's HRESULT with the error information it left. The thread's error
// information is cleared first, so nothing stale is read.
struct Outcome {
  HRESULT status = S_OK;
  ErrorRecord error;
};
Outcome Attempt(const std::function<HRESULT()>& call);

// The call failed with `status`, and its error information holds
// `description`.
::testing::AssertionResult FailedWith(const Outcome& outcome, HRESULT status, const std::string& description);
// What error information gives as the source for `clsid`: a class of the
// server by its version-independent ProgID, empty for GUID_NULL.
std::string SourceOf(REFCLSID clsid);
// The error information names the class `clsid` (as its source, see
// SourceOf) and the interface `iid`.
::testing::AssertionResult ReportedBy(const Outcome& outcome, REFCLSID clsid, REFIID iid);

// DllCanUnloadNow of the server module loaded in this process; S_OK when it
// is not loaded, since then nothing of it can be alive either.
HRESULT ServerCanUnloadNow();

// Each test runs in a single-threaded apartment and ends with every object
// and lock of the server gone. Interface references that a test holds must
// be locals of the test body (released before TearDown).
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Creation and calls that a test needs to succeed; each failure is reported
// as a test failure and yields an empty result.
Ref<IQuorXMLFactory> NewFactory();
Ref<IQuorElement> NewRoot(IQuorXMLFactory* factory, const std::wstring& name);
Ref<IQuorElement> Restore(IQuorXMLFactory* factory, const std::string& text);
// A QuorElement created through its class object: unnamed and empty.
Ref<IQuorElement> NewUnnamedElement();

template <class To>
Ref<To> Query(IUnknown* from, REFIID iid) {
  Ref<To> to;
  if (from == nullptr) {
    ADD_FAILURE() << "QueryInterface on a null pointer";
    return to;
  }
  const HRESULT hr = from->QueryInterface(iid, to.OutVoid());
  if (FAILED(hr)) ADD_FAILURE() << "QueryInterface for " << GuidText(iid) << " failed with " << Hex(hr);
  return to;
}
// The object's identity: its IUnknown.
Ref<IUnknown> Identity(IUnknown* object);

std::string NameOf(IQuorElement* element);
std::wstring WideNameOf(IQuorElement* element);
std::string PersistOf(IQuorElement* element);
std::string PersistOf(IUnknown* anyInterface);
std::string AttributeOf(IQuorLoader* loader, const std::string& name);
Ref<IQuorLoader> ChildOf(IQuorLoader* loader, const std::string& name);
Ref<IQuorSaver> AddChild(IQuorSaver* saver, const std::string& name);
void AddAttribute(IQuorSaver* saver, const std::string& name, const std::string& value);

// IDispatch as a script engine calls it.
DISPID IdOf(IDispatch* dispatch, const wchar_t* name);

// A VARIANT freed at the end of its scope.
struct Variant : VARIANT {
  Variant() { VariantInit(this); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(this); }
};

struct ExcepInfo : EXCEPINFO {
  ExcepInfo() : EXCEPINFO() {}
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
  ~ExcepInfo() {
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
  }
};

// Invokes member `id` with `flags` and arguments given in call order; a
// property put passes its one argument as DISPID_PROPERTYPUT.
HRESULT InvokeWith(IDispatch* dispatch, DISPID id, WORD flags, std::vector<VARIANT> arguments, VARIANT* result,
                   EXCEPINFO* exception = nullptr);
// The same with DISPATCH_METHOD.
HRESULT InvokeMethod(IDispatch* dispatch, DISPID id, std::vector<VARIANT> arguments, VARIANT* result,
                     EXCEPINFO* exception);
// A VT_BSTR argument borrowing `text`.
VARIANT StringArgument(BSTR text);

// What one apartment of FirstFillFromManyApartments saw.
struct FirstFill {
  HRESULT initialise = E_FAIL;
  HRESULT elementLookup = E_FAIL;
  HRESULT factoryLookup = E_FAIL;
  DISPID elementId = DISPID_UNKNOWN;
  DISPID factoryId = DISPID_UNKNOWN;
  HRESULT invoke = E_FAIL;
  std::wstring name;
};
// `threads` apartments, each with a factory and an element named t0, t1,
// ... of its own, make their first IDispatch calls at the same moment, once
// `beforeTheCalls` has run on this thread. The threads end with the
// process, not before.
std::vector<FirstFill> FirstFillFromManyApartments(int threads,
                                                   const std::function<void()>& beforeTheCalls = [] {});
// Each apartment found LoadElement (3), RestoreElement (2) and its element's
// name through IDispatch.
void ExpectEveryApartmentFilled(const std::vector<FirstFill>& results);

// The worked example built through the saver role, children added in the
// order shape, Light, group.
Ref<IQuorElement> BuildScene(IQuorXMLFactory* factory);

// Waits for `thread`, which sets `done` when it has finished its calls,
// while this single-threaded apartment keeps answering the calls that
// `thread` makes to it through proxies.
void JoinPumping(std::thread& thread, HANDLE done);

}  // namespace quorxml::comtest

#endif  // QUORXML_COM_TESTS_COM_TEST_SUPPORT_H_
