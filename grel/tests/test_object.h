#ifndef GREL_TESTS_TEST_OBJECT_H_
#define GREL_TESTS_TEST_OBJECT_H_

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "grel/inproc.h"

extern const CLSID CLSID_TestObject;
extern const IID IID_ITestCounter;
extern const IID IID_ITestLabel;

struct ITestCounter : public IUnknown {
  // Adds one to the object's counter and returns the new value.
  virtual HRESULT STDMETHODCALLTYPE Increment(LONG* value) = 0;
};

struct ITestLabel : public IUnknown {
  // The object's counter, as seen through another interface.
  virtual HRESULT STDMETHODCALLTYPE Current(LONG* value) = 0;
};

// A small COM class on the framework, whose creation and teardown a test
// scripts and observes. It is made as CGrelObject<CTestObject>, which
// answers QueryInterface and ISupportErrorInfo from its table.
class CTestObject : public CGrelUnknown, public ITestCounter, public ITestLabel, public ISupportErrorInfo {
 public:
  // What the next creation does.
  struct Script {
    HRESULT createResult = S_OK;
    bool createThrows = false;
    bool createNothing = false;
    HRESULT finalConstructResult = S_OK;
    bool finalConstructThrows = false;
    // FinalRelease takes a reference to the object and drops it again.
    bool touchDuringTeardown = false;
  };
  static Script script;
  // What happened, in order: "construct", "final-release", "destroy".
  static std::string events;
  static int alive;

  static void Reset();
  // The scripted creation function of the class's record.
  static HRESULT CreateObject(CGrelUnknown** ppObj);
  // The framework's own: GrelCreateObject and GrelNewObject, made here
  // where the table is defined.
  static HRESULT CreateUnscripted(CGrelUnknown** ppObj);
  static CTestObject* New();

  GREL_FORWARD_IUNKNOWN()
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  HRESULT STDMETHODCALLTYPE Increment(LONG* value) override;
  HRESULT STDMETHODCALLTYPE Current(LONG* value) override;

 protected:
  CTestObject();
  ~CTestObject() override;

  static const GrelInterfaceEntry kInterfaces[];

 private:
  LONG m_counter = 0;
};

#endif  // GREL_TESTS_TEST_OBJECT_H_
