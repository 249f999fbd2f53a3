#ifndef GREL_TESTS_TEST_OBJECT_H_
#define GREL_TESTS_TEST_OBJECT_H_

#include <windows.h>
#include <unknwn.h>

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
// scripts and observes.
class CTestObject : public CGrelUnknown, public ITestCounter, public ITestLabel {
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
  static HRESULT CreateObject(CGrelUnknown** ppObj);

  GREL_FORWARD_IUNKNOWN()
  HRESULT STDMETHODCALLTYPE DelegatedQueryInterface(REFIID riid, void** ppv) override;
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  HRESULT STDMETHODCALLTYPE Increment(LONG* value) override;
  HRESULT STDMETHODCALLTYPE Current(LONG* value) override;

  // What InterfaceSupportsErrorInfo would answer, from the same table as
  // QueryInterface.
  static HRESULT SupportsErrorInfo(REFIID riid);

 private:
  CTestObject();
  ~CTestObject() override;

  static const GrelInterfaceEntry kInterfaces[];

  LONG m_counter = 0;
};

#endif  // GREL_TESTS_TEST_OBJECT_H_
