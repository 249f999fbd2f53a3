// Registration of a table whose class has no type library; registration of
// the type library needs a module that embeds one, and is exercised with the
// COM server.
#include "grel/factory_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_object.h"

namespace {

// {5532DD11-F046-461E-90B9-FFCE815BD77A}: a type library this program lacks.
const GUID kMissingLibrary = {0x5532dd11, 0xf046, 0x461e, {0x90, 0xb9, 0xff, 0xce, 0x81, 0x5b, 0xd7, 0x7a}};

// The text form takes 38 characters with its braces and one for the terminator, so 40 is enough
// for any GUID.
std::wstring GuidText(const GUID& guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Any failure to open counts as absent, so a key that exists but may not be read also gives false.
bool Exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A null name reads the key's default value. The size is passed in bytes, not characters. A
// missing value, one that is not REG_SZ and one too long for the buffer all give nullopt, so a
// comparison with the expected text fails for each.
std::optional<std::wstring> Value(const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t value[1024];
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

// A null module handle means the running executable. The returned length leaves out the
// terminator, so it serves directly as the string's length.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// These two convert character by character, which holds for the ASCII identifiers and key names
// used here but not for text in general.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Each test registers a class of its own, with a fresh class identifier and
// ProgIDs made from it: tests run in parallel and share the prefix's
// registry. The table is module data, as a server's is, so that the module
// can be found from its address.
CLSID g_clsid;
// The table keeps pointers into these two strings, so they have to outlive its use and stay
// unchanged while it is enabled.
std::string g_progId;
std::string g_independentProgId;
CGrelFactoryData g_table[1];

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateGuid(&g_clsid), S_OK);
    m_classText = GuidText(g_clsid);
    m_classKey = L"CLSID\\" + m_classText;
    // Skips the opening brace and takes the first eight digits: a class {5532DD11-...} gets
    // GrelTest.Object5532DD11, and the versioned name adds .1 to it.
    g_independentProgId = "GrelTest.Object" + Narrow(m_classText.substr(1, 8));
    g_progId = g_independentProgId + ".1";
    // Filled after both strings have their final values, because assigning to them can move their
    // buffers. Writing the whole record also undoes a library identifier that an earlier test put
    // there.
    g_table[0] = {&g_clsid, &CTestObject::CreateObject, "Grel Test Object", g_progId.c_str(),
                  g_independentProgId.c_str(), nullptr, 0, 0};
    CGrelFactoryData::EnableFactoryComponents(nullptr, g_table, 1);
  }
  void TearDown() override {
    CGrelFactoryData::UnregisterAll();
    // Sweeps up what unregistration leaves on purpose, such as a ProgID that now names another
    // class. Keys that are already gone make the call fail, which is ignored.
    for (const std::wstring& key : WrittenKeys()) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  }

  // The keys that registration writes for this class, apart from those below the class key, which
  // go with it. Tests use the list both to check for absence and to clean up.
  std::vector<std::wstring> WrittenKeys() const {
    const std::wstring progId = Wide(g_progId), independent = Wide(g_independentProgId);
    return {progId, progId + L"\\CLSID", independent, independent + L"\\CLSID",
            independent + L"\\CurVer", m_classKey};
  }

  std::wstring m_classText;
  std::wstring m_classKey;
};

TEST_F(RegistrationTest, WritesTheEntriesOfEachClass) {
  ASSERT_EQ(CGrelFactoryData::RegisterAll(), S_OK);
  const std::wstring progId = Wide(g_progId), independent = Wide(g_independentProgId);
  // A null name stands for the key's default value, as in Value.
  struct Expected {
    std::wstring path;
    const wchar_t* name;
    std::wstring value;
  };
  const Expected entries[] = {
      {progId, nullptr, L"Grel Test Object"},
      {progId + L"\\CLSID", nullptr, m_classText},
      {independent, nullptr, L"Grel Test Object"},
      {independent + L"\\CLSID", nullptr, m_classText},
      {independent + L"\\CurVer", nullptr, progId},
      {m_classKey, nullptr, L"Grel Test Object"},
      {m_classKey + L"\\ProgID", nullptr, progId},
      {m_classKey + L"\\VersionIndependentProgID", nullptr, independent},
      // The table was enabled without a module handle: the module is the
      // one that holds the table, this program.
      {m_classKey + L"\\InprocServer32", nullptr, ProgramPath()},
      {m_classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
  };
  for (const Expected& entry : entries) {
    SCOPED_TRACE(Narrow(entry.path));
    EXPECT_EQ(Value(entry.path, entry.name), entry.value);
  }
  // This key is checked for presence alone. TypeLib has to be absent because the table names no
  // type library for the class.
  EXPECT_TRUE(Exists(m_classKey + L"\\Programmable"));
  EXPECT_FALSE(Exists(m_classKey + L"\\TypeLib"));
}

TEST_F(RegistrationTest, RegistrationReplacesTheWholeClassKey) {
  // Plants a subkey that registration itself does not write. It would survive if registration
  // merely added its entries to an existing class key, so its absence afterwards shows that the
  // old key was removed first.
  HKEY stale = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (m_classKey + L"\\LocalServer32").c_str(), 0, nullptr,
                            0, KEY_WRITE, nullptr, &stale, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stale);
  ASSERT_EQ(CGrelFactoryData::RegisterAll(), S_OK);
  EXPECT_FALSE(Exists(m_classKey + L"\\LocalServer32"));
  EXPECT_TRUE(Exists(m_classKey + L"\\InprocServer32"));
}

TEST_F(RegistrationTest, UnregistrationRemovesTheEntriesButNotTheClassRoot) {
  ASSERT_EQ(CGrelFactoryData::RegisterAll(), S_OK);
  ASSERT_EQ(CGrelFactoryData::UnregisterAll(), S_OK);
  for (const std::wstring& key : WrittenKeys()) EXPECT_FALSE(Exists(key)) << Narrow(key);
  // The CLSID key is the parent of every registered class on the machine, so removing one class
  // must stop below it.
  EXPECT_TRUE(Exists(L"CLSID"));
  // Unregistering what is not registered is no failure.
  EXPECT_EQ(CGrelFactoryData::UnregisterAll(), S_OK);
}

TEST_F(RegistrationTest, UnregistrationKeepsAProgIdThatAnotherClassTookOver) {
  ASSERT_EQ(CGrelFactoryData::RegisterAll(), S_OK);
  const std::wstring other = L"{0C4F2B06-8018-4672-A0C4-CF1EC87AFB07}";
  const std::wstring independent = Wide(g_independentProgId);
  // Points the version-independent ProgID at another class, as a later registration would. The
  // size is in bytes and includes the terminator: 38 characters and one more make 78 bytes.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, (independent + L"\\CLSID").c_str(), nullptr, REG_SZ,
                            other.c_str(), static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // Leaving the foreign ProgID alone is not an error. The versioned ProgID still names this class,
  // so it goes together with the class key.
  ASSERT_EQ(CGrelFactoryData::UnregisterAll(), S_OK);
  EXPECT_EQ(Value(independent + L"\\CLSID"), other);
  EXPECT_FALSE(Exists(Wide(g_progId)));
  EXPECT_FALSE(Exists(m_classKey));
}

TEST_F(RegistrationTest, FailedRegistrationLeavesNothingBehind) {
  // Registering the type library is bound to fail, since this program embeds none. Entries written
  // before that step have to be taken back, which the loop below checks.
  g_table[0].m_libid = &kMissingLibrary;
  CGrelFactoryData::EnableFactoryComponents(nullptr, g_table, 1);
  EXPECT_TRUE(FAILED(CGrelFactoryData::RegisterAll()));
  for (const std::wstring& key : WrittenKeys()) EXPECT_FALSE(Exists(key)) << Narrow(key);
}

TEST(RegistrationWithoutTable, FailsCleanly) {
  CGrelFactoryData::EnableFactoryComponents(nullptr, nullptr, 0);
  EXPECT_EQ(CGrelFactoryData::RegisterAll(), E_UNEXPECTED);
  // Having no table is an error even for unregistration, whereas a table whose classes are not
  // registered gives S_OK.
  EXPECT_EQ(CGrelFactoryData::UnregisterAll(), E_UNEXPECTED);
  void* out = nullptr;
  EXPECT_EQ(CGrelFactoryData::GetClassObject(CLSID_TestObject, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
