/*
 * Exercises the class objects that CGrelFactoryData hands out for a table with a single class:
 * creating instances, keeping the module loaded by reference or by lock, and refusing bad
 * requests. The table, the lock count and the records of CTestObject are shared by the tests, so
 * the fixture sets them up before each one and checks afterwards that no object, reference or lock
 * is left. Two parameterised suites cover the refusals, one for getting the class object and one
 * for creating an instance from it.
 */
#include "grel/factory_data.h"

#include <gtest/gtest.h>

#include "test_object.h"

namespace {

// {F2403E41-D0D4-4A5A-B547-1B4E680FABF3}: in no table.
const CLSID kUnknownClass = {0xf2403e41, 0xd0d4, 0x4a5a, {0xb5, 0x47, 0x1b, 0x4e, 0x68, 0x0f, 0xab, 0xf3}};

constexpr char kNone[] = "";
// The expected event log of an object that was made and then given up; the steps must appear in
// exactly this order.
constexpr char kMadeAndDestroyed[] = "construct;final-construct;final-release;destroy;";

const CGrelFactoryData kTable[] = {
    {&CLSID_TestObject, &CTestObject::CreateObject, "Grel Test Object", "GrelTest.TestObject.1",
     "GrelTest.TestObject", nullptr, 0, 0},
};

class ClassObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestObject::Reset();
    // The 1 is the number of rows in kTable and must change with it.
    CGrelFactoryData::EnableFactoryComponents(nullptr, kTable, 1);
    // Stops here if something still holds the module, so that a leftover from an earlier test is
    // not blamed on this one.
    ASSERT_EQ(CGrelFactoryData::CanUnloadNow(), S_OK);
  }
  // Each test must have released its class objects and instances and undone its locks by now.
  void TearDown() override {
    EXPECT_EQ(CTestObject::alive, 0);
    EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_OK);
  }

  // The caller owns the returned reference and must release it. EXPECT is used because ASSERT
  // cannot return from a function with a result.
  static IClassFactory* ClassObject() {
    void* factory = nullptr;
    EXPECT_EQ(CGrelFactoryData::GetClassObject(CLSID_TestObject, IID_IClassFactory, &factory), S_OK);
    return static_cast<IClassFactory*>(factory);
  }
};

TEST_F(ClassObjectTest, CreatesWorkingInstances) {
  IClassFactory* factory = ClassObject();
  ASSERT_NE(factory, nullptr);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestCounter, &first), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &second), S_OK);
  // Released while both instances live, to show that they do not depend on the class object they
  // came from.
  factory->Release();
  EXPECT_EQ(CTestObject::alive, 2);

  // The plain cast is right because this pointer was requested as IID_ITestCounter.
  auto* counter = static_cast<ITestCounter*>(first);
  LONG value = 0;
  ASSERT_EQ(counter->Increment(&value), S_OK);
  EXPECT_EQ(value, 1);
  // The class object holds no reference of its own: the client's is the only one.
  EXPECT_EQ(counter->Release(), 0u);
  EXPECT_EQ(static_cast<IUnknown*>(second)->Release(), 0u);
}

TEST_F(ClassObjectTest, HeldClassObjectKeepsTheModuleLoaded) {
  IClassFactory* factory = ClassObject();
  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);
  factory->Release();
}

// Each class object is released before the check, so only the lock count can keep the module
// loaded. The unlocks go through newly fetched class objects, which shows that the count belongs
// to the module and not to one class object. It runs 2, 1, 0, stays 0 at the refused unlock, then
// goes to 1 and back to 0.
TEST_F(ClassObjectTest, LockServerKeepsTheModuleLoadedWithoutAnyReference) {
  IClassFactory* factory = ClassObject();
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);

  factory = ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);

  factory = ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // One unlock too many is refused and must not hide the next lock.
  EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
  // Had the refused unlock taken the count to -1, this lock would only bring it back to 0 and the
  // check below would see S_OK.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);
  factory = ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
}

struct ClassObjectRequest {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
  bool nullOut;
  HRESULT expected;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const ClassObjectRequest& value, std::ostream* os) { *os << value.name; }

class ClassObjectRequestTest : public ClassObjectTest,
                               public ::testing::WithParamInterface<ClassObjectRequest> {};

TEST_P(ClassObjectRequestTest, IsRefusedWithNothingHandedOut) {
  // A non-null marker that is never dereferenced: the test passes only if the call itself
  // overwrites it with null.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(CGrelFactoryData::GetClassObject(*GetParam().clsid, *GetParam().iid,
                                             GetParam().nullOut ? nullptr : &out),
            GetParam().expected);
  if (!GetParam().nullOut) {
    EXPECT_EQ(out, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassObjectRequestTest,
    ::testing::Values(
        ClassObjectRequest{"UnknownClass", &kUnknownClass, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
        ClassObjectRequest{"InstanceInterface", &CLSID_TestObject, &IID_ITestCounter, false, E_NOINTERFACE},
        ClassObjectRequest{"NullOut", &CLSID_TestObject, &IID_IClassFactory, true, E_POINTER}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailedInstance {
  const char* name;
  bool aggregate;
  const IID* iid;
  CTestObject::Script script;
  HRESULT expected;
  // What became of the object: none made, or made and destroyed again.
  const char* events;
};

void PrintTo(const FailedInstance& value, std::ostream* os) { *os << value.name; }

// Starts from a default script and applies one change, so a case states only what differs. A
// lambda passed here must capture nothing, as it becomes a plain function pointer.
CTestObject::Script Scripted(void (*change)(CTestObject::Script&)) {
  CTestObject::Script script;
  change(script);
  return script;
}

class FailedInstanceTest : public ClassObjectTest,
                           public ::testing::WithParamInterface<FailedInstance> {};

TEST_P(FailedInstanceTest, LeavesNoObjectAndNoReference) {
  // Set after SetUp has called Reset and before CreateInstance runs the script.
  CTestObject::script = GetParam().script;
  IClassFactory* factory = ClassObject();
  void* out = reinterpret_cast<void*>(0x1234);
  // The class object doubles as the outer object for aggregation, since a non-null IUnknown is all
  // the case needs.
  EXPECT_EQ(factory->CreateInstance(GetParam().aggregate ? factory : nullptr, *GetParam().iid, &out),
            GetParam().expected);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CTestObject::alive, 0);
  EXPECT_EQ(CTestObject::events, GetParam().events);
  // The class object is still usable, and is the last thing holding the module.
  EXPECT_EQ(CGrelFactoryData::CanUnloadNow(), S_FALSE);
  // A count of 0 shows that the failed creation left no extra reference on the class object.
  EXPECT_EQ(factory->Release(), 0u);
}

// The object exists only where creation succeeds and a later step fails: an interface it lacks, or
// a failing set-up. Both must still run the whole clean-up. Creation that throws is expected as
// E_OUTOFMEMORY, and creation that yields no object as E_UNEXPECTED.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedInstanceTest,
    ::testing::Values(
        FailedInstance{"Aggregation", true, &IID_IUnknown, {}, CLASS_E_NOAGGREGATION, kNone},
        FailedInstance{"UnsupportedInterface", false, &IID_IDispatch, {}, E_NOINTERFACE, kMadeAndDestroyed},
        FailedInstance{"CreationFails", false, &IID_IUnknown,
                       Scripted([](CTestObject::Script& s) { s.createResult = E_OUTOFMEMORY; }),
                       E_OUTOFMEMORY, kNone},
        FailedInstance{"CreationThrows", false, &IID_IUnknown,
                       Scripted([](CTestObject::Script& s) { s.createThrows = true; }), E_OUTOFMEMORY, kNone},
        FailedInstance{"CreationGivesNothing", false, &IID_IUnknown,
                       Scripted([](CTestObject::Script& s) { s.createNothing = true; }), E_UNEXPECTED, kNone},
        FailedInstance{"SetUpFails", false, &IID_ITestCounter,
                       Scripted([](CTestObject::Script& s) { s.finalConstructResult = E_ACCESSDENIED; }),
                       E_ACCESSDENIED, kMadeAndDestroyed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
