// Registration as clients see it: the registry entries, the exports, what
// unregistering removes and registering brings back, and IDispatch while the
// type library is not registered.
//
// These tests unregister the server that every other client relies on, so
// they run after all of them and one at a time (see CMakeLists.txt); each
// leaves the server registered, even when it fails.

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using ServerFunction = HRESULT(STDAPICALLTYPE*)();

std::wstring RegistryForm(REFGUID guid) { return Widen(GuidText(guid)); }

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A string value of HKEY_CLASSES_ROOT\path; `name` null is the default value.
std::optional<std::wstring> ReadString(const std::wstring& path, const wchar_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  wchar_t value[1024] = {};
  DWORD type = 0;
  DWORD bytes = sizeof value - sizeof(wchar_t);
  const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(value);
}

std::string Show(const std::optional<std::wstring>& value) { return value ? Utf8(*value) : "(none)"; }

// The server module, loaded by path from the programs' folder, as COM loads
// it through InprocServer32.
class ServerModule {
 public:
  ServerModule() : m_module(LoadLibraryW(kServerModule)) {}
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;
  ~ServerModule() {
    if (m_module) FreeLibrary(m_module);
  }
  HMODULE get() const { return m_module; }
  std::wstring Path() const {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(m_module, path, MAX_PATH);
    return path;
  }
  ServerFunction Export(const char* name) const {
    return reinterpret_cast<ServerFunction>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }
  HRESULT Register() const { return Export("DllRegisterServer")(); }
  HRESULT Unregister() const { return Export("DllUnregisterServer")(); }

 private:
  HMODULE m_module;
};

// Runs the test with the module loaded, and makes sure the server is
// registered again at the end whatever the test did.
class Registered : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_NE(nullptr, m_server.get()) << "cannot load " << Utf8(kServerModule);
  }
  void TearDown() override {
    if (m_server.get()) {
      EXPECT_HR(S_OK, m_server.Register());
    }
    ComTest::TearDown();
  }
  ServerModule m_server;
};

using Registration = Registered;
using Unregistered = Registered;

struct ClassEntries {
  const CLSID* clsid;
  const char* description;
  const wchar_t* progId;
  const wchar_t* independentProgId;
};

const ClassEntries kClasses[] = {
    {&CLSID_QuorElement, "Quor Element", L"QuorXML.QuorElement.1", L"QuorXML.QuorElement"},
    {&CLSID_QuorXMLFactory, "Quor XMLFactory", L"QuorXML.QuorXMLFactory.1", L"QuorXML.QuorXMLFactory"},
};

void ExpectRegistered(const std::wstring& serverPath) {
  const std::wstring libid = RegistryForm(LIBID_QuorXMLLib);
  for (const ClassEntries& c : kClasses) {
    SCOPED_TRACE(c.description);
    const std::wstring clsid = RegistryForm(*c.clsid);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring progId = c.progId;
    const std::wstring independent = c.independentProgId;
    EXPECT_EQ(c.description, Show(ReadString(progId)));
    EXPECT_EQ(Utf8(clsid), Show(ReadString(progId + L"\\CLSID")));
    EXPECT_EQ(c.description, Show(ReadString(independent)));
    EXPECT_EQ(Utf8(clsid), Show(ReadString(independent + L"\\CLSID")));
    EXPECT_EQ(Utf8(progId), Show(ReadString(independent + L"\\CurVer")));
    EXPECT_EQ(c.description, Show(ReadString(classKey)));
    EXPECT_EQ(Utf8(progId), Show(ReadString(classKey + L"\\ProgID")));
    EXPECT_EQ(Utf8(independent), Show(ReadString(classKey + L"\\VersionIndependentProgID")));
    EXPECT_TRUE(KeyExists(classKey + L"\\Programmable"));
    const std::optional<std::wstring> path = ReadString(classKey + L"\\InprocServer32");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(0, _wcsicmp(serverPath.c_str(), path->c_str())) << Utf8(*path) << " is not " << Utf8(serverPath);
    EXPECT_EQ("Apartment", Show(ReadString(classKey + L"\\InprocServer32", L"ThreadingModel")));
    EXPECT_EQ(Utf8(libid), Show(ReadString(classKey + L"\\TypeLib")));

    // COM resolves both ProgIDs, the version-independent one through CurVer.
    CLSID resolved = GUID_NULL;
    EXPECT_HR(S_OK, CLSIDFromProgID(c.independentProgId, &resolved));
    EXPECT_EQ(GuidText(*c.clsid), GuidText(resolved));
    LPOLESTR named = nullptr;
    ASSERT_HR(S_OK, ProgIDFromCLSID(*c.clsid, &named));
    EXPECT_EQ(Utf8(progId), Utf8(named));
    CoTaskMemFree(named);
  }

  // The type library, registered from the server module.
  const std::wstring libraryKey = L"TypeLib\\" + libid + L"\\1.0";
  EXPECT_EQ("QuorXMLLib", Show(ReadString(libraryKey)));
  const std::optional<std::wstring> libraryPath = ReadString(libraryKey + L"\\0\\" + kServerSyskindKey);
  ASSERT_TRUE(libraryPath.has_value());
  EXPECT_EQ(0, _wcsicmp(serverPath.c_str(), libraryPath->c_str()))
      << Utf8(*libraryPath) << " is not " << Utf8(serverPath);
  Ref<ITypeLib> library;
  EXPECT_HR(S_OK, LoadRegTypeLib(LIBID_QuorXMLLib, 1, 0, 0, library.Out()));
  // The dual interfaces are known to OLE Automation's marshaller.
  for (const IID* iid : {&IID_IQuorElement, &IID_IQuorXMLFactory, &IID_IQuorXMLFactory2}) {
    EXPECT_EQ(Utf8(libid), Show(ReadString(L"Interface\\" + RegistryForm(*iid) + L"\\TypeLib")));
  }
}

void ExpectUnregistered() {
  for (const ClassEntries& c : kClasses) {
    SCOPED_TRACE(c.description);
    const std::wstring progId = c.progId;
    const std::wstring independent = c.independentProgId;
    EXPECT_FALSE(KeyExists(progId));
    EXPECT_FALSE(KeyExists(independent));
    EXPECT_FALSE(KeyExists(L"CLSID\\" + RegistryForm(*c.clsid)));
    CLSID resolved = GUID_NULL;
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(c.progId, &resolved));
    Ref<IUnknown> object;
    EXPECT_HR(REGDB_E_CLASSNOTREG,
              CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.OutVoid()));
  }
  EXPECT_TRUE(KeyExists(L"CLSID")) << "HKEY_CLASSES_ROOT\\CLSID itself stays";
  EXPECT_FALSE(KeyExists(L"TypeLib\\" + RegistryForm(LIBID_QuorXMLLib)));
  Ref<ITypeLib> library;
  EXPECT_HR(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_QuorXMLLib, 1, 0, 0, library.Out()));
}

TEST_F(Registration, EntriesAfterRegistering) { ExpectRegistered(m_server.Path()); }

// The registry scripts the module carries (resources REGISTRY 101 and 102)
// are read by no code of the server: registration is driven by the table.
// A client's tool may still read them, so they must say what registration
// writes: the same keys, the same values, %MODULE% standing for the
// server's path. Only the class's description differs, as it always has:
// the scripts name it "<class> Class", the table as its record says.
struct ScriptKey {
  std::string flag;  // "NoRemove", "ForceRemove" or empty
  std::map<std::string, std::string> values;  // "" is the default value
};
// Keys by path below HKEY_CLASSES_ROOT, in lower case, as the registry
// compares them.
using KeyTree = std::map<std::string, ScriptKey>;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The registrar script format as the two scripts use it: nested keys in
// braces, `s` before a string value, `val` before a named value, the flags
// before a key's name, names and values bare or in single quotes.
class ScriptReader {
 public:
  explicit ScriptReader(std::string text) : m_text(std::move(text)) {}

  KeyTree Read() {
    KeyTree tree;
    EXPECT_EQ("HKCR", Next());
    EXPECT_EQ("{", Next());
    Keys("", tree);
    EXPECT_EQ("", Next()) << "text after the closing brace";
    return tree;
  }

 private:
  void Keys(const std::string& parent, KeyTree& tree) {
    for (std::string token = Next(); token != "}"; token = Next()) {
      if (token.empty()) {
        ADD_FAILURE() << "the script ends inside " << parent;
        return;
      }
      if (token == "val") {
        const std::string name = Next();
        EXPECT_EQ("=", Next());
        EXPECT_EQ("s", Next());
        tree[Lower(parent)].values[name] = Next();
        continue;
      }
      std::string flag;
      if (token == "NoRemove" || token == "ForceRemove") {
        flag = token;
        token = Next();
      }
      const std::string path = parent.empty() ? token : parent + "\\" + token;
      ScriptKey& key = tree[Lower(path)];
      key.flag = flag;
      if (Peek() == "=") {
        Next();
        EXPECT_EQ("s", Next()) << path;
        key.values[""] = Next();
      }
      if (Peek() == "{") {
        Next();
        Keys(path, tree);
      }
    }
  }

  std::string Peek() {
    const std::size_t at = m_at;
    std::string token = Next();
    m_at = at;
    return token;
  }

  std::string Next() {
    while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    if (m_at == m_text.size()) return "";
    const char c = m_text[m_at];
    if (c == '=') return std::string(1, m_text[m_at++]);
    if (c == '\'') {
      const std::size_t end = m_text.find('\'', m_at + 1);
      if (end == std::string::npos) {
        ADD_FAILURE() << "an unterminated quote";
        m_at = m_text.size();
        return "";
      }
      std::string quoted = m_text.substr(m_at + 1, end - m_at - 1);
      m_at = end + 1;
      return quoted;
    }
    // A brace stands alone; a key named by a class identifier in registry
    // form holds two.
    const std::size_t begin = m_at;
    while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
           std::strchr("='", m_text[m_at]) == nullptr) {
      ++m_at;
    }
    return m_text.substr(begin, m_at - begin);
  }

  std::string m_text;
  std::size_t m_at = 0;
};

std::string ResourceText(HMODULE module, int id) {
  HRSRC found = FindResourceExW(module, L"REGISTRY", MAKEINTRESOURCEW(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (found == nullptr) return "";
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// What the registry holds at HKEY_CLASSES_ROOT\path and below, in `tree`.
void ReadRegistry(const std::string& path, KeyTree& tree) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ScriptKey& entry = tree[Lower(path)];
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(Utf8(std::wstring(name, length)));
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
        ERROR_SUCCESS) {
      break;
    }
    entry.values[Utf8(std::wstring(name, nameLength))] = type == REG_SZ ? Utf8(value) : "(not a string)";
  }
  RegCloseKey(key);
  for (const std::string& subkey : subkeys) ReadRegistry(path + "\\" + subkey, tree);
}

TEST_F(Registration, ScriptsSayWhatTheTableWrites) {
  struct Script {
    int resource;
    const ClassEntries& entries;
    const char* scriptDescription;
  };
  const Script scripts[] = {{101, kClasses[0], "QuorElement Class"}, {102, kClasses[1], "QuorXMLFactory Class"}};
  const std::string serverPath = Lower(Utf8(m_server.Path()));
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.scriptDescription);
    const std::string text = ResourceText(m_server.get(), s.resource);
    ASSERT_FALSE(text.empty());
    KeyTree script = ScriptReader(text).Read();
    const std::string classKey = "CLSID\\" + GuidText(*s.entries.clsid);

    // CLSID stays; the class key is written afresh, and so is Programmable,
    // an empty key.
    const std::map<std::string, std::string> flags = {
        {"clsid", "NoRemove"}, {Lower(classKey), "ForceRemove"}, {Lower(classKey + "\\Programmable"), "ForceRemove"}};
    for (const auto& [path, key] : script) {
      const auto flagged = flags.find(path);
      EXPECT_EQ(flagged == flags.end() ? "" : flagged->second, key.flag) << path;
    }

    // What registration wrote below the keys the script owns.
    KeyTree written;
    written["clsid"] = script["clsid"];
    for (const std::string& root : {Utf8(s.entries.progId), Utf8(s.entries.independentProgId), classKey}) {
      ReadRegistry(root, written);
    }
    for (auto& [path, key] : script) {
      key.flag.clear();
      for (auto& [name, value] : key.values) {
        if (value == s.scriptDescription) value = s.entries.description;
        if (value == "%MODULE%") value = serverPath;
      }
    }
    for (auto& [path, key] : written) {
      key.flag.clear();
      for (auto& [name, value] : key.values) {
        if (Lower(value) == serverPath) value = serverPath;
      }
    }
    EXPECT_EQ(script.size(), written.size());
    for (const auto& [path, key] : script) {
      const auto found = written.find(path);
      if (found == written.end()) {
        ADD_FAILURE() << "registration does not write " << path;
        continue;
      }
      EXPECT_EQ(key.values, found->second.values) << path;
    }
    for (const auto& [path, key] : written) {
      EXPECT_TRUE(script.count(path)) << "the script does not hold " << path;
    }
  }
}

TEST_F(Registration, ExportsByNameAndOrdinal) {
  const char* const names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                               "DllInstall"};
  for (int ordinal = 1; ordinal <= 5; ++ordinal) {
    SCOPED_TRACE(names[ordinal - 1]);
    FARPROC byName = GetProcAddress(m_server.get(), names[ordinal - 1]);
    FARPROC byOrdinal = GetProcAddress(m_server.get(), MAKEINTRESOURCEA(ordinal));
    EXPECT_NE(nullptr, byName);
    EXPECT_EQ(byName, byOrdinal);
  }
  EXPECT_EQ(nullptr, GetProcAddress(m_server.get(), MAKEINTRESOURCEA(6)));
  for (const char* hidden : {"DllMain", "DllMain@12", "_DllGetClassObject@12", "DllGetClassObject@12"}) {
    EXPECT_EQ(nullptr, GetProcAddress(m_server.get(), hidden)) << hidden;
  }
}

TEST_F(Registration, UnregisterRemovesAndRegisterRestores) {
  // An object created before keeps working without the registry.
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);

  ASSERT_HR(S_OK, m_server.Unregister());
  ExpectUnregistered();
  Ref<IQuorElement> root = NewRoot(factory.get(), L"still");
  EXPECT_EQ("<still/>", PersistOf(root.get()));
  // Unregistering what is not registered is no failure.
  EXPECT_HR(S_OK, m_server.Unregister());
  ExpectUnregistered();

  ASSERT_HR(S_OK, m_server.Register());
  ExpectRegistered(m_server.Path());
  EXPECT_TRUE(NewFactory());
}

TEST_F(Registration, RegisteringAgainWritesTheClassKeysAfresh) {
  const std::wstring classKey = L"CLSID\\" + RegistryForm(CLSID_QuorXMLFactory);
  HKEY stale = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\Stale").c_str(), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &stale, nullptr));
  RegCloseKey(stale);
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), nullptr,
                                           REG_SZ, L"C:\\elsewhere\\old.dll", sizeof L"C:\\elsewhere\\old.dll"));

  ASSERT_HR(S_OK, m_server.Register());
  EXPECT_FALSE(KeyExists(classKey + L"\\Stale"));
  ExpectRegistered(m_server.Path());
  // Twice is as once.
  ASSERT_HR(S_OK, m_server.Register());
  ExpectRegistered(m_server.Path());
}

// Everything registration writes, as "path", "path\\[name]=value" lines,
// below the server's own keys of one classes hive (HKEY_LOCAL_MACHINE's or
// the user's Software\\Classes), in this process's registry view.
using KeySet = std::set<std::string>;

void Collect(HKEY parent, const std::wstring& path, KeySet* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out->insert(Utf8(path));
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[1024] = {};
    DWORD type = 0;
    DWORD bytes = sizeof data - sizeof(wchar_t);
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
        ERROR_SUCCESS) {
      break;
    }
    out->insert(Utf8(path + L"\\[" + name + L"]=") + (type == REG_SZ ? Utf8(data) : "type " + std::to_string(type)));
  }
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) Collect(parent, path + L"\\" + child, out);
}

KeySet ServerKeys(HKEY hive) {
  HKEY classes = nullptr;
  KeySet keys;
  if (RegOpenKeyExW(hive, L"Software\\Classes", 0, KEY_READ, &classes) != ERROR_SUCCESS) return keys;
  for (const ClassEntries& c : kClasses) {
    Collect(classes, c.progId, &keys);
    Collect(classes, c.independentProgId, &keys);
    Collect(classes, L"CLSID\\" + RegistryForm(*c.clsid), &keys);
  }
  Collect(classes, L"TypeLib\\" + RegistryForm(LIBID_QuorXMLLib), &keys);
  for (const IID* iid : {&IID_IQuorElement, &IID_IQuorLoader, &IID_IQuorSaver, &IID_IQuorXMLFactory,
                         &IID_IQuorElement2, &IID_IQuorNames, &IID_IQuorElement3, &IID_IQuorXMLFactory2}) {
    Collect(classes, L"Interface\\" + RegistryForm(*iid), &keys);
  }
  RegCloseKey(classes);
  return keys;
}

std::string Lines(const KeySet& keys) {
  std::string text;
  for (const std::string& line : keys) text += line + "\n";
  return text.empty() ? "(nothing)\n" : text;
}

// Runs the system's regsvr32 of this process's architecture with
// `arguments`; its exit code, or -1 if it could not be started.
long RunRegsvr32(const std::wstring& arguments) {
  wchar_t system[MAX_PATH] = L"";
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(system) + L"\\regsvr32.exe\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

using InstallFunction = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

// regsvr32 /n /i:user writes for the user alone exactly what machine-wide
// registration writes, under HKEY_CURRENT_USER\Software\Classes, and nothing
// under HKEY_LOCAL_MACHINE; /u /n /i:user removes all of it. (Windows merges
// the user's classes into HKEY_CLASSES_ROOT, so the objects are then
// created; Wine does not, so the keys are the evidence here.)
TEST_F(Registration, PerUserWritesTheMachineEntriesForTheUserAlone) {
  const KeySet machine = ServerKeys(HKEY_LOCAL_MACHINE);
  ASSERT_FALSE(machine.empty());
  ASSERT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_CURRENT_USER))) << "the user's hive starts empty";
  ASSERT_HR(S_OK, m_server.Unregister());
  ASSERT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_LOCAL_MACHINE)));

  const std::wstring quoted = L"\"" + m_server.Path() + L"\"";
  ASSERT_EQ(0, RunRegsvr32(L"/s /n /i:user " + quoted));
  EXPECT_EQ(Lines(machine), Lines(ServerKeys(HKEY_CURRENT_USER)));
  EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_LOCAL_MACHINE)));
  // HKEY_CLASSES_ROOT is this process's own again.
  EXPECT_FALSE(KeyExists(L"CLSID\\" + RegistryForm(CLSID_QuorXMLFactory)));

  ASSERT_EQ(0, RunRegsvr32(L"/s /u /n /i:user " + quoted));
  EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_CURRENT_USER)));
  EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_LOCAL_MACHINE)));
}

// DllInstall itself: "user" in any case; no command line is what regsvr32 /i
// passes after the machine-wide export ran, and adds nothing; anything else
// is refused before anything is written.
TEST_F(Registration, DllInstallCommandLines) {
  const auto install = reinterpret_cast<InstallFunction>(reinterpret_cast<void*>(m_server.Export("DllInstall")));
  ASSERT_NE(nullptr, install);
  const KeySet machine = ServerKeys(HKEY_LOCAL_MACHINE);
  struct Case {
    BOOL install;
    const wchar_t* commandLine;
    HRESULT expected;
  };
  const Case cases[] = {
      {TRUE, nullptr, S_OK},           {TRUE, L"", S_OK},         {FALSE, L"", S_OK},
      {TRUE, L"machine", E_INVALIDARG}, {TRUE, L"users", E_INVALIDARG}, {FALSE, L"x", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine ? Utf8(c.commandLine) : "(null)");
    EXPECT_HR(c.expected, install(c.install, c.commandLine));
    EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_CURRENT_USER)));
    EXPECT_EQ(Lines(machine), Lines(ServerKeys(HKEY_LOCAL_MACHINE)));
  }
  EXPECT_HR(S_OK, install(TRUE, L"USER"));
  EXPECT_EQ(Lines(machine), Lines(ServerKeys(HKEY_CURRENT_USER)));
  EXPECT_HR(S_OK, install(FALSE, L"User"));
  EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_CURRENT_USER)));
  EXPECT_EQ(Lines(machine), Lines(ServerKeys(HKEY_LOCAL_MACHINE)));
}

// Whether `hive`\Software\Classes\`path` exists, looked up in the hive
// itself rather than through HKEY_CLASSES_ROOT.
bool ClassesKeyExists(HKEY hive, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, (L"Software\\Classes\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Per-user registration points this process's HKEY_CLASSES_ROOT at the
// user's classes while it runs; once DllInstall returns, whatever it did,
// HKEY_CLASSES_ROOT is the machine's view again: a key that only the
// machine's classes hold opens through it, and a key created through it
// lands there and not in the user's hive. A separate regsvr32 process
// would hide a redirection left in place; this looks in the process that
// called DllInstall.
TEST_F(Registration, DllInstallLeavesTheClassesRootAsItWas) {
  const auto install = reinterpret_cast<InstallFunction>(reinterpret_cast<void*>(m_server.Export("DllInstall")));
  ASSERT_NE(nullptr, install);
  const std::wstring machineOnly = L"QuorXML.Test.MachineOnly";
  const std::wstring created = L"QuorXML.Test.CreatedThroughTheRoot";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + machineOnly).c_str(), 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  struct Step {
    const char* label;
    BOOL install;
    const wchar_t* commandLine;
    HRESULT expected;
  };
  const Step steps[] = {
      {"register for the user", TRUE, L"user", S_OK},
      {"register for the user again", TRUE, L"user", S_OK},
      {"unregister for the user", FALSE, L"user", S_OK},
      {"unregister for the user again", FALSE, L"user", S_OK},
      {"a refused command line", TRUE, L"machine", E_INVALIDARG},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    EXPECT_HR(step.expected, install(step.install, step.commandLine));
    EXPECT_TRUE(KeyExists(machineOnly)) << "the machine's classes are not seen through HKEY_CLASSES_ROOT";
    key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, created.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_TRUE(ClassesKeyExists(HKEY_LOCAL_MACHINE, created));
    EXPECT_FALSE(ClassesKeyExists(HKEY_CURRENT_USER, created)) << "a key made through HKEY_CLASSES_ROOT went to the user";
    RegDeleteTreeW(HKEY_CLASSES_ROOT, created.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + created).c_str());
  }
  EXPECT_EQ("(nothing)\n", Lines(ServerKeys(HKEY_CURRENT_USER)));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + machineOnly).c_str());
}

// With the type library unregistered, the type-information holders load
// the one embedded in the server's own file: IDispatch keeps working, for
// objects that already used it and for new ones, and so do the interfaces'
// own methods.
TEST_F(Unregistered, DispatchServesTheEmbeddedLibrary) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> element = NewRoot(factory.get(), L"e");
  ASSERT_TRUE(factory && element);
  ASSERT_HR(S_OK, m_server.Unregister());
  Ref<ITypeLib> registered;
  ASSERT_HR(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_QuorXMLLib, 1, 0, 0, registered.Out()));

  const std::pair<IDispatch*, const IID*> cases[] = {{factory.get(), &IID_IQuorXMLFactory2},
                                                     {element.get(), &IID_IQuorElement3}};
  for (const auto& [dispatch, iid] : cases) {
    SCOPED_TRACE(GuidText(*iid));
    UINT count = 0;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);

    Ref<ITypeInfo> info;
    ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, 0, info.Out()));
    TYPEATTR* attributes = nullptr;
    ASSERT_HR(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(GuidText(*iid), GuidText(attributes->guid));
    info->ReleaseTypeAttr(attributes);
    // From the library QuorXMLLib 1.0 that the server file holds.
    Ref<ITypeLib> library;
    UINT index = 0;
    ASSERT_HR(S_OK, info->GetContainingTypeLib(library.Out(), &index));
    TLIBATTR* libraryAttributes = nullptr;
    ASSERT_HR(S_OK, library->GetLibAttr(&libraryAttributes));
    EXPECT_EQ(GuidText(LIBID_QuorXMLLib), GuidText(libraryAttributes->guid));
    EXPECT_EQ(1u, libraryAttributes->wMajorVerNum);
    EXPECT_EQ(0u, libraryAttributes->wMinorVerNum);
    library->ReleaseTLibAttr(libraryAttributes);

    LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetName"), const_cast<LPOLESTR>(L"RestoreElement")};
    DISPID id = 77;
    const bool isFactory = dispatch == static_cast<IDispatch*>(factory.get());
    EXPECT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, &names[isFactory ? 1 : 0], 1, 0, &id));
    EXPECT_EQ(isFactory ? 2 : 1, id);
  }
  // Invoke through the embedded library.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_HR(S_OK, element->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(L"e", std::wstring(result.bstrVal));
  VariantClear(&result);

  // Through their virtual tables the methods need no type library.
  Ref<IQuorElement> made = NewRoot(factory.get(), L"made");
  AddAttribute(Query<IQuorSaver>(made.get(), IID_IQuorSaver).get(), "k", "v");
  EXPECT_EQ("<made k=\"v\"/>", PersistOf(made.get()));
}

// The first fill from the server's file is as safe against concurrent first
// calls as the one from the registry.
TEST_F(Unregistered, ConcurrentFirstFillFromTheServersFile) {
  Ref<IQuorXMLFactory> keepLoaded = NewFactory();
  ASSERT_TRUE(keepLoaded);
  // The objects are created while the server is registered; their first
  // IDispatch calls come after.
  HRESULT unregistered = E_FAIL;
  const std::vector<FirstFill> results =
      FirstFillFromManyApartments(8, [&] { unregistered = m_server.Unregister(); });
  ASSERT_HR(S_OK, unregistered);
  ExpectEveryApartmentFilled(results);
  LPOLESTR create[] = {const_cast<LPOLESTR>(L"CreateRootElement")};
  DISPID id = 0;
  EXPECT_HR(S_OK, keepLoaded->GetIDsOfNames(IID_NULL, create, 1, 0, &id));
  EXPECT_EQ(1, id);
}

// Each class has its own holder, filled once: the element's, filled while
// the library was registered, keeps its type information; the factory's,
// first filled after unregistering, is filled from the server's file, with
// the same type information the registered library gives.
TEST_F(Unregistered, EachClassFillsItsOwnHolder) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> element = NewRoot(factory.get(), L"e");
  ASSERT_TRUE(factory && element);
  Ref<ITypeInfo> before;
  ASSERT_HR(S_OK, element->GetTypeInfo(0, 0, before.Out()));

  ASSERT_HR(S_OK, m_server.Unregister());
  Ref<ITypeInfo> after;
  ASSERT_HR(S_OK, element->GetTypeInfo(0, 0, after.Out()));
  EXPECT_EQ(before.get(), after.get());
  // A second element shares the holder of its class.
  Ref<IQuorElement> another = NewRoot(factory.get(), L"another");
  Ref<ITypeInfo> shared;
  EXPECT_HR(S_OK, another->GetTypeInfo(0, 0, shared.Out()));
  EXPECT_EQ(before.get(), shared.get());
  LPOLESTR create[] = {const_cast<LPOLESTR>(L"CreateRootElement")};
  DISPID id = 0;
  EXPECT_HR(S_OK, factory->GetIDsOfNames(IID_NULL, create, 1, 0, &id));
  EXPECT_EQ(1, id);

  ASSERT_HR(S_OK, m_server.Register());
  EXPECT_HR(S_OK, factory->GetIDsOfNames(IID_NULL, create, 1, 0, &id));
  EXPECT_EQ(1, id);
}

}  // namespace
}  // namespace quorxml::comtest
