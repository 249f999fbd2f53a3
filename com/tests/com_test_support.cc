/*
 * Gives COM tests their plumbing: string conversion, capture of error information, creation and
 * reading of server objects, late-bound calls, and multi-apartment runs. Helpers that create or
 * read objects record a non-fatal test failure when a call fails and still return, mostly with an
 * empty result, and many accept a null pointer quietly, so one broken step is reported once
 * instead of cascading. Error checks work on an outcome captured right after a call, because COM
 * keeps error information per thread. Each fixture test runs in its own single-threaded apartment
 * and must release its server objects before teardown, which asks the server whether it could
 * unload.
 */
#include "com_test_support.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace quorxml::comtest {

// sizeof counts the terminating NUL of the array, hence the minus one.
static_assert(sizeof kSceneText - 1 == 135, "the worked example is 135 bytes");

Bstr::Bstr(const std::wstring& text)
    : m_b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

// Frees the held string first, so one object can receive several results in turn without leaking.
// After a call that writes nothing the string is null, not the previous value. Any pointer taken
// from the old string is dead once this returns.
BSTR* Bstr::Out() noexcept {
  SysFreeString(m_b);
  m_b = nullptr;
  return &m_b;
}

std::string Bstr::Text() const { return Utf8(Wide()); }

std::wstring Widen(const std::string& utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // This first call only measures. Because the length is passed explicitly, embedded NULs survive
  // and the count includes no terminator: the two bytes of "é" give a count of 1.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // Same measure-then-fill pattern as Widen. The last two arguments have to be null for CP_UTF8,
  // or the call fails.
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], count, nullptr, nullptr);
  return narrow;
}

Bstr B(const std::string& utf8) { return Bstr(Widen(utf8)); }

// The cast makes the signed status match %lX, so E_FAIL prints as 0x80004005: ten characters and a
// NUL, within the 16 available.
std::string Hex(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
  return text;
}

std::string GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters and a NUL, so 40 is enough.
  wchar_t text[40] = L"";
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

ErrorRecord TakeError() {
  ErrorRecord record;
  IErrorInfo* raw = nullptr;
  // Fetching the error object also clears it from the thread, so a second call in a row finds
  // nothing and returns a record with present unset.
  if (GetErrorInfo(0, &raw) != S_OK || raw == nullptr) return record;
  Ref<IErrorInfo> info(raw);
  record.present = true;
  Bstr description;
  // A getter that fails leaves its field at the default while present stays true, so a partial
  // record can still be told from none.
  if (SUCCEEDED(info->GetDescription(description.Out()))) record.description = description.Text();
  Bstr source;
  if (SUCCEEDED(info->GetSource(source.Out()))) record.source = source.Text();
  info->GetGUID(&record.iid);
  return record;
}

void ClearError() { SetErrorInfo(0, nullptr); }

Outcome Attempt(const std::function<HRESULT()>& call) {
  // Without this, a call that sets no error information would be credited with a record left by an
  // earlier one.
  ClearError();
  Outcome outcome;
  outcome.status = call();
  outcome.error = TakeError();
  return outcome;
}

::testing::AssertionResult FailedWith(const Outcome& outcome, HRESULT status, const std::string& description) {
  // Status is compared first, then presence, then the exact description, so the message names the
  // first thing that differs.
  if (outcome.status != status) {
    return ::testing::AssertionFailure() << "returned " << Hex(outcome.status) << ", expected " << Hex(status)
                                         << " (description \"" << outcome.error.description << "\")";
  }
  if (!outcome.error.present) {
    return ::testing::AssertionFailure() << "returned " << Hex(status) << " but set no error information";
  }
  if (outcome.error.description != description) {
    return ::testing::AssertionFailure() << "description \"" << outcome.error.description << "\", expected \""
                                         << description << "\"";
  }
  return ::testing::AssertionSuccess();
}

std::string SourceOf(REFCLSID clsid) {
  if (IsEqualGUID(clsid, CLSID_QuorElement)) return "QuorXML.QuorElement";
  if (IsEqualGUID(clsid, CLSID_QuorXMLFactory)) return "QuorXML.QuorXMLFactory";
  // An unlisted class id falls back to its GUID text, which keeps a mismatch message readable;
  // GUID_NULL stands for an empty source.
  return IsEqualGUID(clsid, GUID_NULL) ? std::string() : GuidText(clsid);
}

::testing::AssertionResult ReportedBy(const Outcome& outcome, REFCLSID clsid, REFIID iid) {
  if (!outcome.error.present) return ::testing::AssertionFailure() << "no error information";
  const std::string source = SourceOf(clsid);
  if (!IsEqualGUID(outcome.error.iid, iid) || outcome.error.source != source) {
    return ::testing::AssertionFailure() << "error information from " << outcome.error.source << " / "
                                         << GuidText(outcome.error.iid) << ", expected " << source << " / "
                                         << GuidText(iid);
  }
  return ::testing::AssertionSuccess();
}

HRESULT ServerCanUnloadNow() {
  HMODULE module = GetModuleHandleW(kServerModule);
  // A module that is not loaded has no objects left, which counts as ready to unload. The handle
  // lookup adds no reference, so it does not itself keep the server loaded.
  if (module == nullptr) return S_OK;
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  if (canUnload == nullptr) {
    ADD_FAILURE() << "the server exports no DllCanUnloadNow";
    return E_FAIL;
  }
  return canUnload();
}

void ComTest::SetUp() { ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void ComTest::TearDown() {
  // This has to come before CoUninitialize, which can unload the server and would make the check
  // pass with nothing to ask. Locals of a test body are gone by now, but references held in
  // fixture members are not unless the test released them.
  EXPECT_HR(S_OK, ServerCanUnloadNow()) << "an object or a lock of the server outlived the test";
  CoUninitialize();
}

Ref<IQuorXMLFactory> NewFactory() {
  Ref<IQuorXMLFactory> factory;
  const HRESULT hr =
      CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory, factory.OutVoid());
  if (FAILED(hr)) ADD_FAILURE() << "creating QuorXMLFactory failed with " << Hex(hr);
  return factory;
}

Ref<IQuorElement> NewRoot(IQuorXMLFactory* factory, const std::wstring& name) {
  Ref<IQuorElement> root;
  // A null factory comes from a creation failure already reported, so no second failure is added.
  if (factory == nullptr) return root;
  const HRESULT hr = factory->CreateRootElement(Bstr(name), root.Out());
  if (FAILED(hr)) ADD_FAILURE() << "CreateRootElement(\"" << Utf8(name) << "\") failed with " << Hex(hr);
  return root;
}

Ref<IQuorElement> Restore(IQuorXMLFactory* factory, const std::string& text) {
  Ref<IQuorElement> root;
  if (factory == nullptr) return root;
  // The temporary string lives until the end of the full expression, so it stays valid for the
  // whole call.
  const HRESULT hr = factory->RestoreElement(B(text), root.Out());
  if (FAILED(hr)) ADD_FAILURE() << "RestoreElement(\"" << text << "\") failed with " << Hex(hr);
  return root;
}

// Creates the element directly from its class id, bypassing the factory, so no name is given to it
// here.
Ref<IQuorElement> NewUnnamedElement() {
  Ref<IQuorElement> element;
  const HRESULT hr =
      CoCreateInstance(CLSID_QuorElement, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorElement, element.OutVoid());
  if (FAILED(hr)) ADD_FAILURE() << "creating QuorElement failed with " << Hex(hr);
  return element;
}

// COM requires an object to return the same IUnknown pointer whichever interface is asked, so
// comparing two of these results tells whether two pointers belong to one object.
Ref<IUnknown> Identity(IUnknown* object) { return Query<IUnknown>(object, IID_IUnknown); }

std::wstring WideNameOf(IQuorElement* element) {
  Bstr name;
  if (element == nullptr) return std::wstring();
  const HRESULT hr = element->GetName(name.Out());
  if (FAILED(hr)) ADD_FAILURE() << "GetName failed with " << Hex(hr);
  return name.Wide();
}

std::string NameOf(IQuorElement* element) { return Utf8(WideNameOf(element)); }

std::string PersistOf(IQuorElement* element) {
  Bstr text;
  if (element == nullptr) return std::string();
  const HRESULT hr = element->Persist(text.Out());
  if (FAILED(hr)) ADD_FAILURE() << "Persist failed with " << Hex(hr);
  return text.Text();
}

std::string PersistOf(IUnknown* anyInterface) {
  // The reference is held in a local so that the pointer passed on stays valid while the text is
  // produced.
  Ref<IQuorElement> element = Query<IQuorElement>(anyInterface, IID_IQuorElement);
  return PersistOf(element.get());
}

std::string AttributeOf(IQuorLoader* loader, const std::string& name) {
  Bstr value;
  if (loader == nullptr) return std::string();
  const HRESULT hr = loader->GetAttribute(B(name), value.Out());
  if (FAILED(hr)) ADD_FAILURE() << "GetAttribute(\"" << name << "\") failed with " << Hex(hr);
  return value.Text();
}

Ref<IQuorLoader> ChildOf(IQuorLoader* loader, const std::string& name) {
  Ref<IQuorLoader> child;
  if (loader == nullptr) return child;
  const HRESULT hr = loader->GetElement(B(name), child.Out());
  if (FAILED(hr)) ADD_FAILURE() << "GetElement(\"" << name << "\") failed with " << Hex(hr);
  return child;
}

Ref<IQuorSaver> AddChild(IQuorSaver* saver, const std::string& name) {
  Ref<IQuorSaver> child;
  if (saver == nullptr) return child;
  const HRESULT hr = saver->AddElement(B(name), child.Out());
  if (FAILED(hr)) ADD_FAILURE() << "AddElement(\"" << name << "\") failed with " << Hex(hr);
  return child;
}

void AddAttribute(IQuorSaver* saver, const std::string& name, const std::string& value) {
  if (saver == nullptr) return;
  const HRESULT hr = saver->AddAttribute(B(name), B(value));
  if (FAILED(hr)) ADD_FAILURE() << "AddAttribute(\"" << name << "\") failed with " << Hex(hr);
}

// Builds a Scene root with three attributes and the children shape (box), Light and group, the
// last holding a shape (sphere). The tree is written through the saver interface of the same
// object that is returned through its element interface.
Ref<IQuorElement> BuildScene(IQuorXMLFactory* factory) {
  Ref<IQuorElement> root = NewRoot(factory, L"Scene");
  Ref<IQuorSaver> scene = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  AddAttribute(scene.get(), "units", "mm");
  AddAttribute(scene.get(), "Title", "A \"quoted\" <b>");
  AddAttribute(scene.get(), "file", "C:\\tmp/x");
  // The unnamed child reference survives until the semicolon, which keeps the raw pointer valid
  // during the nested call.
  AddAttribute(AddChild(scene.get(), "shape").get(), "kind", "box");
  AddChild(scene.get(), "Light");
  Ref<IQuorSaver> group = AddChild(scene.get(), "group");
  AddAttribute(AddChild(group.get(), "shape").get(), "kind", "sphere");
  return root;
}

DISPID IdOf(IDispatch* dispatch, const wchar_t* name) {
  // The parameter type is not const although the names are only input, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) ADD_FAILURE() << "GetIDsOfNames(" << Utf8(name) << ") failed with " << Hex(hr);
  return id;
}

HRESULT InvokeWith(IDispatch* dispatch, DISPID id, WORD flags, std::vector<VARIANT> arguments, VARIANT* result,
                   EXCEPINFO* exception) {
  // DISPPARAMS lists arguments last to first, so callers pass natural order and (a, b) is sent as
  // b, a. The copies are bitwise: strings and interfaces inside still belong to the caller, who
  // must keep them alive during the call and free them afterwards.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS parameters = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                           static_cast<UINT>(reversed.size()), 0};
  DISPID named = DISPID_PROPERTYPUT;
  // A property put must label its new value with DISPID_PROPERTYPUT, and named arguments come
  // first in the array. After the reversal that is the caller's last argument, so a put needs at
  // least one argument, with the value placed last.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    parameters.rgdispidNamedArgs = &named;
    parameters.cNamedArgs = 1;
  }
  UINT argumentError = 0;
  return dispatch->Invoke(id, IID_NULL, 0, flags, &parameters, result, exception, &argumentError);
}

HRESULT InvokeMethod(IDispatch* dispatch, DISPID id, std::vector<VARIANT> arguments, VARIANT* result,
                     EXCEPINFO* exception) {
  return InvokeWith(dispatch, id, DISPATCH_METHOD, std::move(arguments), result, exception);
}

// The variant borrows the string and takes no copy. Do not clear it with VariantClear, which would
// free a string that its owner will free again.
VARIANT StringArgument(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

std::vector<FirstFill> FirstFillFromManyApartments(int threads, const std::function<void()>& beforeTheCalls) {
  struct Shared {
    // Sized before any thread starts and never resized, so each thread can write its own slot
    // without a lock.
    explicit Shared(int n) : results(static_cast<std::size_t>(n)) {}
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<FirstFill> results;
  };
  // The detached threads outlive this function, so each holds a share of the state instead of
  // referring to the caller's stack.
  auto shared = std::make_shared<Shared>(threads);
  // What a thread's end does to the server is the Apartments tests' subject
  // (com_objects_test.cc); these wait here until the process ends.
  static const HANDLE park = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int t = 0; t < threads; ++t) {
    std::thread([shared, t] {
      FirstFill& r = shared->results[static_cast<std::size_t>(t)];
      r.initialise = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        // The inner block releases these references before CoUninitialize ends the apartment they
        // belong to.
        Ref<IQuorXMLFactory> factory;
        Ref<IQuorElement> element;
        if (SUCCEEDED(r.initialise) &&
            SUCCEEDED(CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory,
                                       factory.OutVoid()))) {
          factory->CreateRootElement(Bstr(L"t" + std::to_wstring(t)), element.Out());
        }
        // Counted even when creation failed; otherwise the starting thread would wait forever. The
        // gate then holds everyone until all have objects, so the lookups below start close
        // together.
        shared->ready.fetch_add(1);
        while (!shared->go.load()) std::this_thread::yield();
        if (element && factory) {
          LPOLESTR elementName[] = {const_cast<LPOLESTR>(L"LoadElement")};
          LPOLESTR factoryName[] = {const_cast<LPOLESTR>(L"RestoreElement")};
          r.elementLookup = element->GetIDsOfNames(IID_NULL, elementName, 1, 0, &r.elementId);
          r.factoryLookup = factory->GetIDsOfNames(IID_NULL, factoryName, 1, 0, &r.factoryId);
          Variant name;
          DISPPARAMS none = {nullptr, nullptr, 0, 0};
          r.invoke = element->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &name, nullptr, nullptr);
          if (name.vt == VT_BSTR) r.name.assign(name.bstrVal, SysStringLen(name.bstrVal));
        }
      }
      if (SUCCEEDED(r.initialise)) CoUninitialize();
      // Comes after the thread's last write to its slot, so once the count is complete the caller
      // can copy the results without a race.
      shared->done.fetch_add(1);
      WaitForSingleObject(park, INFINITE);
    }).detach();
  }
  while (shared->ready.load() < threads) std::this_thread::yield();
  // Runs while every thread is spinning at the gate, after the objects are created and before any
  // lookup.
  beforeTheCalls();
  shared->go.store(true);
  while (shared->done.load() < threads) std::this_thread::yield();
  return shared->results;
}

void ExpectEveryApartmentFilled(const std::vector<FirstFill>& results) {
  for (std::size_t t = 0; t < results.size(); ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    const FirstFill& r = results[t];
    EXPECT_HR(S_OK, r.initialise);
    EXPECT_HR(S_OK, r.elementLookup);
    EXPECT_HR(S_OK, r.factoryLookup);
    // The ids are those looked up for LoadElement on the element and RestoreElement on the
    // factory.
    EXPECT_EQ(3, r.elementId);
    EXPECT_EQ(2, r.factoryId);
    EXPECT_HR(S_OK, r.invoke);
    // Each root was named after its thread, so thread 2 must read back t2; another name would mean
    // that calls crossed between apartments.
    EXPECT_EQ(L"t" + std::to_wstring(t), r.name);
  }
}

// Waits for `thread` while this single-threaded apartment keeps answering
// calls made to it.
void JoinPumping(std::thread& thread, HANDLE done) {
  for (;;) {
    // With one handle, WAIT_OBJECT_0 means `done` was signalled and the next value means a message
    // arrived. The 30 seconds apply to each wait and start again after every message.
    const DWORD woken = MsgWaitForMultipleObjects(1, &done, FALSE, 30000, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken != WAIT_OBJECT_0 + 1) {
      ADD_FAILURE() << "the client thread did not finish";
      break;
    }
    // The queue is drained completely because the wait wakes for new input, not for messages
    // already seen and left behind.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // No messages are pumped here, so the thread must signal `done` only after its last call into
  // this apartment.
  thread.join();
}

}  // namespace quorxml::comtest
