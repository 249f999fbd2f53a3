/*
 * Implements the COM object that the framework's tests create, whose behaviour is steered and
 * observed through static state. Reset clears the script, the event log and the live count;
 * CreateObject then follows the script, and the framework's calls to FinalConstruct and
 * FinalRelease follow it too. Construction, set-up, teardown and destruction each append to the
 * log, so a test can compare the whole life of an object as one string.
 */
#include "test_object.h"

#include <new>

#include "grel/result.h"

// {4C3782AA-6EC3-4420-AC0D-CF9F27994BDA}
const CLSID CLSID_TestObject = {0x4c3782aa, 0x6ec3, 0x4420, {0xac, 0x0d, 0xcf, 0x9f, 0x27, 0x99, 0x4b, 0xda}};
// {742EE3E9-4E29-4C0E-ADB9-CB040887449E}
const IID IID_ITestCounter = {0x742ee3e9, 0x4e29, 0x4c0e, {0xad, 0xb9, 0xcb, 0x04, 0x08, 0x87, 0x44, 0x9e}};
// {0C4F2B06-8018-4672-A0C4-CF1EC87AFB06}
const IID IID_ITestLabel = {0x0c4f2b06, 0x8018, 0x4672, {0xa0, 0xc4, 0xcf, 0x1e, 0xc8, 0x7a, 0xfb, 0x06}};

CTestObject::Script CTestObject::script;
std::string CTestObject::events;
int CTestObject::alive = 0;

// Call it while no object is alive: the count restarts at 0, and an object destroyed afterwards
// would take it to -1.
void CTestObject::Reset() {
  script = Script();
  events.clear();
  alive = 0;
}

HRESULT CTestObject::CreateObject(CGrelUnknown** ppObj) {
  if (ppObj == nullptr) return E_POINTER;
  if (script.createThrows) throw std::bad_alloc();
  // A scripted failure leaves *ppObj unwritten. A success code other than S_OK is not passed on:
  // creation goes ahead and returns S_OK.
  if (FAILED(script.createResult)) return script.createResult;
  *ppObj = script.createNothing ? nullptr : new CGrelObject<CTestObject>;
  return S_OK;
}

HRESULT CTestObject::CreateUnscripted(CGrelUnknown** ppObj) { return GrelCreateObject<CTestObject>(ppObj); }

CTestObject* CTestObject::New() { return GrelNewObject<CTestObject>(); }

CTestObject::CTestObject() {
  ++alive;
  events += "construct;";
}

CTestObject::~CTestObject() {
  --alive;
  events += "destroy;";
}

// ITestCounter reports errors, ITestLabel does not.
const GrelInterfaceEntry CTestObject::kInterfaces[] = {
    {&IID_ITestCounter, &GrelInterfaceOf<CTestObject, ITestCounter>, true},
    {&IID_ITestLabel, &GrelInterfaceOf<CTestObject, ITestLabel>, false},
    {&IID_ISupportErrorInfo, &GrelInterfaceOf<CTestObject, ISupportErrorInfo>, false},
};

HRESULT CTestObject::FinalConstruct() {
  // Logged before the script is consulted, so a refused set-up still shows in the log. A scripted
  // throw wins over a scripted result.
  events += "final-construct;";
  if (script.finalConstructThrows) {
    throw GrelResult(E_INVALIDARG, "set-up refused", LastDescription::Complete);
  }
  return script.finalConstructResult;
}

void CTestObject::FinalRelease() {
  events += "final-release;";
  // Takes the count up and back down while the object is being torn down. That Release must not
  // start a second teardown.
  if (script.touchDuringTeardown) {
    AddRef();
    Release();
  }
}

HRESULT STDMETHODCALLTYPE CTestObject::Increment(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = ++m_counter;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestObject::Current(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_counter;
  return S_OK;
}
