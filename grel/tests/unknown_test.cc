/*
 * Follows reference counting, interface queries and creation from the first reference to
 * destruction, using the scripted test object. Create makes an object with no reference and passes
 * it to GrelCreateInstanceImpl, which runs its set-up and returns it with its first one; Query
 * adds further references that the test has to release. The fixture checks before and after each
 * test that the module could be unloaded, so a leaked reference fails the test that caused it.
 * Tests of failed creation set the script before they create.
 */
#include "grel/unknown.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include "grel/factory_data.h"
#include "grel/result.h"
#include "test_object.h"

namespace {

// A marker that is not null and is not dereferenced: it tells an out parameter that was left alone
// from one that was set to null.
void* const kUntouched = reinterpret_cast<void*>(0x1234);

class CGrelUnknownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestObject::Reset();
    // A leftover from an earlier test stops this one here, before it can blame its own object.
    ASSERT_EQ(CGrelFactoryData::CanUnloadNow(), S_OK);
  }
  void TearDown() override {
    // Whatever a test did, it left no object and no reference behind.
    EXPECT_EQ(CTestObject::alive, 0);
    // Complements the live count: this asks the framework's own bookkeeping rather than the test
    // object's.
    EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_OK);
  }

  // The server's own creation: creation function, then the framework.
  static IUnknown* Create() {
    CGrelUnknown* obj = nullptr;
    EXPECT_EQ(CTestObject::CreateObject(&obj), S_OK);
    void* identity = kUntouched;
    EXPECT_EQ(GrelCreateInstanceImpl(obj, &identity), S_OK);
    // The identity handed out is the object's CGrelUnknown address, not that of one of its
    // interfaces.
    EXPECT_EQ(identity, static_cast<void*>(obj));
    return static_cast<IUnknown*>(identity);
  }

  template <typename Itf>
  static Itf* Query(IUnknown* from, REFIID iid) {
    // The cast from void* is valid just when iid is the identifier of Itf, so callers must pass a
    // matching pair. The reference that comes with the result is the caller's.
    void* itf = nullptr;
    EXPECT_EQ(from->QueryInterface(iid, &itf), S_OK);
    return static_cast<Itf*>(itf);
  }
};

TEST_F(CGrelUnknownTest, AllInterfacesShareOneCountAndTheLastReleaseDestroys) {
  IUnknown* identity = Create();
  auto* counter = Query<ITestCounter>(identity, IID_ITestCounter);
  auto* label = Query<ITestLabel>(counter, IID_ITestLabel);
  // Creation gave 1 and the two queries made it 3, so this is the fourth. The next call drops one
  // through a different interface and gets 3, which shows that the count is shared.
  EXPECT_EQ(label->AddRef(), 4u);
  EXPECT_EQ(counter->Release(), 3u);

  LONG value = 0;
  ASSERT_EQ(counter->Increment(&value), S_OK);
  // Reads through one interface what was incremented through the other; both have to reach the
  // same object's counter.
  ASSERT_EQ(label->Current(&value), S_OK);
  EXPECT_EQ(value, 1);

  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);
  // The identity pointer goes first: the object must live on while another interface holds a
  // reference. The three releases take the count from 3 to 0.
  identity->Release();
  label->Release();
  EXPECT_EQ(CTestObject::alive, 1);
  counter->Release();
  EXPECT_EQ(CTestObject::alive, 0);
  EXPECT_EQ(CTestObject::events, "construct;final-construct;final-release;destroy;");
}

TEST_F(CGrelUnknownTest, EveryInterfaceAnswersTheSameIdentity) {
  IUnknown* identity = Create();
  auto* counter = Query<ITestCounter>(identity, IID_ITestCounter);
  auto* label = Query<ITestLabel>(identity, IID_ITestLabel);
  // Each interface carries its own IUnknown base at its own address, so the pointers differ until
  // they are queried. COM requires the same answer to IID_IUnknown from all of them, since that is
  // how clients compare objects.
  for (IUnknown* from : {identity, static_cast<IUnknown*>(counter), static_cast<IUnknown*>(label)}) {
    IUnknown* answered = Query<IUnknown>(from, IID_IUnknown);
    EXPECT_EQ(answered, identity);
    answered->Release();
  }
  label->Release();
  counter->Release();
  identity->Release();
}

TEST_F(CGrelUnknownTest, RefusedQueryHandsOutNothing) {
  IUnknown* identity = Create();
  void* itf = kUntouched;
  EXPECT_EQ(identity->QueryInterface(IID_IDispatch, &itf), E_NOINTERFACE);
  // A refused query must overwrite the marker with null, so a caller that ignores the status does
  // not use a stale pointer.
  EXPECT_EQ(itf, nullptr);
  EXPECT_EQ(identity->QueryInterface(IID_ITestCounter, nullptr), E_POINTER);
  // Reaching zero at once shows that neither refused query took a reference.
  EXPECT_EQ(identity->Release(), 0u);
}

// The class's one interface table answers QueryInterface and, through the
// object's ISupportErrorInfo, whether an interface reports errors; an
// identifier it lacks is neither.
TEST_F(CGrelUnknownTest, OneTableAnswersQueryInterfaceAndErrorInfoSupport) {
  IUnknown* identity = Create();
  auto* support = Query<ISupportErrorInfo>(identity, IID_ISupportErrorInfo);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestCounter), S_OK);
  // In the table, but its entry is marked as not reporting errors. The answer is S_FALSE, the same
  // as for an identifier that is absent.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestLabel), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
  // QueryInterface answers IUnknown although the table has no entry for it, so here it counts as
  // not reporting errors.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  support->Release();
  void* itf = kUntouched;
  EXPECT_EQ(identity->QueryInterface(IID_IDispatch, &itf), E_NOINTERFACE);
  EXPECT_EQ(itf, nullptr);
  EXPECT_EQ(identity->QueryInterface(IID_ITestLabel, &itf), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(itf), static_cast<IUnknown*>(static_cast<ITestLabel*>(
                                             Query<ITestLabel>(identity, IID_ITestLabel))));
  // Two references to release: one from the query whose result is in itf, one from the query made
  // inside the comparison.
  static_cast<IUnknown*>(itf)->Release();
  static_cast<IUnknown*>(itf)->Release();
  EXPECT_EQ(identity->Release(), 0u);
}

// The framework's creation for the server's own use: the object comes with
// its one reference, or the failure is raised and nothing is left.
TEST_F(CGrelUnknownTest, NewObjectHoldsItsOneReference) {
  CTestObject* object = CTestObject::New();
  EXPECT_EQ(CTestObject::events, "construct;final-construct;");
  // A result of 0 proves that New handed over exactly one reference.
  EXPECT_EQ(static_cast<ITestCounter*>(object)->Release(), 0u);
  EXPECT_EQ(CTestObject::events, "construct;final-construct;final-release;destroy;");
}

TEST_F(CGrelUnknownTest, NewObjectRaisesAFailedSetUp) {
  CTestObject::script.finalConstructResult = E_ACCESSDENIED;
  // Starts as a success, so the check below also fails when nothing is thrown.
  HRESULT raised = S_OK;
  try {
    CTestObject::New();
  } catch (const GrelResult& failure) {
    raised = failure.m_status;
  }
  EXPECT_EQ(raised, E_ACCESSDENIED);
  // An object whose set-up failed still goes through its final release before it is destroyed, so
  // FinalRelease has to cope with an incomplete set-up.
  EXPECT_EQ(CTestObject::events, "construct;final-construct;final-release;destroy;");
}

TEST_F(CGrelUnknownTest, CreationFunctionOfTheTable) {
  // The missing out pointer is refused without leaving an object behind.
  EXPECT_EQ(CTestObject::CreateUnscripted(nullptr), E_POINTER);
  EXPECT_EQ(CTestObject::alive, 0);
  CGrelUnknown* obj = nullptr;
  ASSERT_EQ(CTestObject::CreateUnscripted(&obj), S_OK);
  // No reference yet: the framework gives it its first.
  void* identity = kUntouched;
  ASSERT_EQ(GrelCreateInstanceImpl(obj, &identity), S_OK);
  EXPECT_EQ(identity, static_cast<void*>(obj));
  EXPECT_EQ(static_cast<IUnknown*>(identity)->Release(), 0u);
}

TEST_F(CGrelUnknownTest, FinishQIWithNothingFound) {
  void* itf = kUntouched;
  EXPECT_EQ(FinishQI(nullptr, &itf), E_NOINTERFACE);
  EXPECT_EQ(itf, nullptr);
  EXPECT_EQ(FinishQI(nullptr, nullptr), E_POINTER);
}

TEST_F(CGrelUnknownTest, ReferenceTakenDuringTeardownDoesNotDestroyTwice) {
  // Set before Create, though it takes effect in FinalRelease. A second teardown would show as
  // repeated entries in the log.
  CTestObject::script.touchDuringTeardown = true;
  IUnknown* identity = Create();
  identity->Release();
  EXPECT_EQ(CTestObject::events, "construct;final-construct;final-release;destroy;");
}

// A way for set-up to fail and the status that creation has to return for it.
struct FailedSetUp {
  const char* name;
  bool throws;
  HRESULT result;
  HRESULT expected;
};

// Found by the test framework through its argument's type; failure messages then show the case's
// name instead of the bytes of the struct.
void PrintTo(const FailedSetUp& value, std::ostream* os) { *os << value.name; }

class FailedCreationTest : public CGrelUnknownTest,
                           public ::testing::WithParamInterface<FailedSetUp> {};

TEST_P(FailedCreationTest, DestroysTheObjectAndLeavesTheOutParameter) {
  CTestObject::script.finalConstructThrows = GetParam().throws;
  CTestObject::script.finalConstructResult = GetParam().result;
  // Makes sure that a description found afterwards comes from this creation.
  SetErrorInfo(0, nullptr);
  CGrelUnknown* obj = nullptr;
  ASSERT_EQ(CTestObject::CreateObject(&obj), S_OK);
  void* identity = kUntouched;
  EXPECT_EQ(GrelCreateInstanceImpl(obj, &identity), GetParam().expected);
  // Failed creation leaves the out parameter as it was, unlike a refused QueryInterface, which
  // sets it to null.
  EXPECT_EQ(identity, kUntouched);
  EXPECT_EQ(CTestObject::events, "construct;final-construct;final-release;destroy;");
  // A thrown failure is turned into error information that carries its message; for a returned
  // status nothing is claimed about error information.
  if (GetParam().throws) {
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_STREQ(description, L"set-up refused");
    SysFreeString(description);
    info->Release();
  }
}

// The throwing case scripts a result of S_OK, so the expected E_INVALIDARG can come from the
// exception alone. The last argument makes the case names part of the test names.
INSTANTIATE_TEST_SUITE_P(Cases, FailedCreationTest,
                         ::testing::Values(FailedSetUp{"Fails", false, E_ACCESSDENIED, E_ACCESSDENIED},
                                           FailedSetUp{"Throws", true, S_OK, E_INVALIDARG}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CGrelUnknownTest, CreationWithoutAnOutParameterDestroysTheObject) {
  CGrelUnknown* obj = nullptr;
  ASSERT_EQ(CTestObject::CreateObject(&obj), S_OK);
  // The creation call owns the object even when it fails, so obj must not be used after this line.
  EXPECT_EQ(GrelCreateInstanceImpl(obj, nullptr), E_POINTER);
  EXPECT_EQ(CTestObject::alive, 0);
}

}  // namespace
