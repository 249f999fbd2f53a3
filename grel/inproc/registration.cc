// Registration is driven by the table: each record gives the entries of its
// class under HKEY_CLASSES_ROOT, and the module's embedded type library is
// registered with them.
//
// On 64-bit Windows the 32-bit and the 64-bit build of one server can be
// registered side by side: class keys live in each process's own registry
// view, while ProgID keys and the type library's version key are shared by
// both. So unregistering one build keeps the shared keys as long as the other
// view still registers the class, and removes only its own platform's entry
// of the type library.
//
// Per-user registration (DllInstall with "user") writes the same entries
// under HKEY_CURRENT_USER\Software\Classes: the process's HKEY_CLASSES_ROOT
// is pointed there for the duration, so the system's type-library
// registration lands in the user's hive too. A hive may keep one class key
// for both views (Wine's user classes do): there the later registration
// takes the key over, and unregistering it gives the key back to the other
// build, which the type library's entry for the other platform names, and
// keeps the ProgIDs.
#include <windows.h>
#include <oleauto.h>

#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grel/bstr.h"
#include "grel/factory_data.h"
#include "grel/ladder.h"
#include "module_state.h"

namespace {

using Grel::internal::Registration;

HRESULT FromWin32(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  HKEY* Receive() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// Narrow texts of the table are UTF-8, like every narrow text of the
// framework.
std::wstring Wide(const char* text) {
  if (text == nullptr) return std::wstring();
  Grel::GrelBSTR converted{std::string(text)};
  BSTR wide = converted;
  return std::wstring(wide, SysStringLen(wide));
}

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Creates HKEY_CLASSES_ROOT\path and sets one string value of it; a null
// `value` creates the key only.
HRESULT WriteKey(const std::wstring& path, const wchar_t* name, const std::wstring* value) {
  RegistryKey key;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, key.Receive(), nullptr);
  if (rc != ERROR_SUCCESS) return FromWin32(rc);
  if (value == nullptr) return S_OK;
  DWORD bytes = static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t));
  return FromWin32(RegSetValueExW(key.Get(), name, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value->c_str()), bytes));
}

// Deletes HKEY_CLASSES_ROOT\path with everything below it; a key that does
// not exist is already gone.
HRESULT DeleteTree(const std::wstring& path) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return S_OK;
  return FromWin32(rc);
}

bool KeyExists(const std::wstring& path) {
  RegistryKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) ==
         ERROR_SUCCESS;
}

// Whether the ProgID key names `clsid` as its class: a ProgID that another
// server has taken over since is not ours to remove.
bool ProgIdBelongsTo(const std::wstring& progId, const std::wstring& clsid) {
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (progId + L"\\CLSID").c_str(), 0, KEY_QUERY_VALUE,
                    key.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t value[64] = {};
  DWORD type = 0;
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                       &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  return _wcsicmp(value, clsid.c_str()) == 0;
}

HRESULT ModulePath(HINSTANCE module, std::wstring* path) {
  if (module == nullptr) return E_UNEXPECTED;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    if (length < buffer.size()) {
      path->assign(buffer.data(), length);
      return S_OK;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Keeps the first failure of a sequence of steps that all run.
void Note(HRESULT* first, HRESULT hr) {
  if (FAILED(hr) && SUCCEEDED(*first)) *first = hr;
}

// One value to write: `name` null is the key's default value; `value` null
// creates the key only.
struct Entry {
  std::wstring path;
  const wchar_t* name;
  std::optional<std::wstring> value;
};

std::vector<Entry> ClassEntries(const CGrelFactoryData& record, const std::wstring& modulePath) {
  const std::wstring clsid = GuidText(*record.m_clsid);
  const std::wstring description = Wide(record.m_description);
  const std::wstring progId = Wide(record.m_progId);
  const std::wstring independentProgId = Wide(record.m_versionIndependentProgId);
  const std::wstring classKey = L"CLSID\\" + clsid;

  std::vector<Entry> entries;
  if (!progId.empty()) {
    entries.push_back({progId, nullptr, description});
    entries.push_back({progId + L"\\CLSID", nullptr, clsid});
  }
  if (!independentProgId.empty()) {
    entries.push_back({independentProgId, nullptr, description});
    entries.push_back({independentProgId + L"\\CLSID", nullptr, clsid});
    if (!progId.empty()) entries.push_back({independentProgId + L"\\CurVer", nullptr, progId});
  }
  entries.push_back({classKey, nullptr, description});
  if (!progId.empty()) entries.push_back({classKey + L"\\ProgID", nullptr, progId});
  if (!independentProgId.empty()) {
    entries.push_back({classKey + L"\\VersionIndependentProgID", nullptr, independentProgId});
  }
  entries.push_back({classKey + L"\\Programmable", nullptr, std::nullopt});
  entries.push_back({classKey + L"\\InprocServer32", nullptr, modulePath});
  entries.push_back({classKey + L"\\InprocServer32", L"ThreadingModel", std::wstring(L"Apartment")});
  if (record.m_libid != nullptr) {
    entries.push_back({classKey + L"\\TypeLib", nullptr, GuidText(*record.m_libid)});
  }
  return entries;
}

HRESULT WriteClassEntries(const CGrelFactoryData& record, const std::wstring& modulePath) {
  // The class key is written afresh: nothing of an earlier registration of
  // the same class (another path, a stale subkey) survives.
  HRESULT hr = DeleteTree(L"CLSID\\" + GuidText(*record.m_clsid));
  for (const Entry& entry : ClassEntries(record, modulePath)) {
    if (FAILED(hr)) break;
    hr = WriteKey(entry.path, entry.name, entry.value ? &*entry.value : nullptr);
  }
  return hr;
}

// Whether the registry view of the other architecture still registers
// `clsid` with an in-process server. A 64-bit process looks into the 32-bit
// view and a 32-bit one into the 64-bit view; where there is no other view
// (32-bit Windows), the flag is ignored and this process's own view, from
// which the class was just removed, answers.
//
// The other view is looked for in the hive being registered: a key opened
// with a view flag does not follow HKEY_CLASSES_ROOT's redirection to the
// user's hive, so per-user registration names that hive itself.
HKEY g_userClasses = nullptr;

bool OtherViewRegisters(const std::wstring& clsid) {
  const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  RegistryKey key;
  return RegOpenKeyExW(g_userClasses != nullptr ? g_userClasses : HKEY_CLASSES_ROOT,
                       (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), 0,
                       KEY_QUERY_VALUE | otherView, key.Receive()) == ERROR_SUCCESS;
}

// `otherServer`: the other build of this server, where it is still
// registered in this hive (see OtherBuildsServer), else empty.
HRESULT RemoveClassEntries(const CGrelFactoryData& record, const std::wstring& otherServer) {
  const std::wstring clsid = GuidText(*record.m_clsid);
  HRESULT first = S_OK;
  const bool seenFromTheOtherView = OtherViewRegisters(clsid);
  Note(&first, DeleteTree(L"CLSID\\" + clsid));
  // The ProgIDs are shared by both views: the other build still needs them.
  if (OtherViewRegisters(clsid)) return first;
  if (seenFromTheOtherView && !otherServer.empty()) {
    // The other view's class key went with this one's: the hive keeps one
    // class key for both views (the user's classes under Wine), which the
    // later registration had taken over. It goes back to the build that is
    // still registered, and the ProgIDs stay.
    Note(&first, WriteClassEntries(record, otherServer));
    return first;
  }
  for (const char* name : {record.m_progId, record.m_versionIndependentProgId}) {
    const std::wstring progId = Wide(name);
    if (!progId.empty() && ProgIdBelongsTo(progId, clsid)) Note(&first, DeleteTree(progId));
  }
  return first;
}

bool HasTypeLibrary(const Registration& registration) {
  for (int i = 0; i < registration.count; ++i) {
    if (registration.table[i].m_clsid != nullptr && registration.table[i].m_libid != nullptr) {
      return true;
    }
  }
  return false;
}

// The keys that registration writes for the library's interfaces.
std::vector<std::wstring> InterfaceKeys(ITypeLib* library) {
  std::vector<std::wstring> keys;
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind = TKIND_MAX;
    if (FAILED(library->GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attributes))) {
      keys.push_back(L"Interface\\" + GuidText(attributes->guid));
      info->ReleaseTypeAttr(attributes);
    }
    info->Release();
  }
  return keys;
}

// Per-user registration writes nothing in the machine's classes. The
// system's type-library registration writes the interface keys of both
// registry views, and under Wine a key opened with a view flag does not
// follow HKEY_CLASSES_ROOT's redirection to the user's hive: those land in
// the machine's classes. Whatever interface key of the library appears
// there during a per-user registration is removed again; the user's hive
// holds its own.
class MachineInterfaceKeys {
 public:
  explicit MachineInterfaceKeys(const std::vector<std::wstring>& keys) {
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      for (const std::wstring& key : keys) {
        if (!Exists(view, key)) m_absent.push_back({view, key});
      }
    }
  }
  void RemoveNewOnes() const {
    for (const auto& [view, key] : m_absent) {
      if (Exists(view, key)) DeleteInView(view, L"Software\\Classes\\" + key);
    }
  }

 private:
  // Every path is given whole, with the view: Wine applies a 32-bit
  // process's redirection again to a subkey opened from a key of the 64-bit
  // view, so RegDeleteTree on such a key would miss it.
  static void DeleteInView(REGSAM view, const std::wstring& path) {
    std::vector<std::wstring> children;
    {
      RegistryKey key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) return;
      for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, length);
      }
    }
    for (const std::wstring& child : children) DeleteInView(view, path + L"\\" + child);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
  }

  static bool Exists(REGSAM view, const std::wstring& key) {
    RegistryKey opened;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, KEY_READ | view,
                         opened.Receive()) == ERROR_SUCCESS;
  }

  std::vector<std::pair<REGSAM, std::wstring>> m_absent;
};

HRESULT RegisterTypeLibrary(const std::wstring& modulePath) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  std::optional<MachineInterfaceKeys> machine;
  if (g_userClasses != nullptr) machine.emplace(InterfaceKeys(library));
  // Registered under the module's path as InprocServer32 names it, rather
  // than whatever form the loader resolved it to.
  std::wstring path = modulePath;
  hr = RegisterTypeLib(library, &path[0], nullptr);
  if (machine) machine->RemoveNewOnes();
  library->Release();
  return hr;
}

// The keys of the type library's entries for the two platforms, in the
// form registration writes them (the version in hexadecimal).
struct LibraryEntries {
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  SYSKIND syskind;
  std::wstring own;    // this platform's
  std::wstring other;  // the other platform's
};

HRESULT ReadLibraryEntries(const std::wstring& modulePath, LibraryEntries* entries) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (SUCCEEDED(hr)) {
    wchar_t versionAndLocale[32];
    std::swprintf(versionAndLocale, 32, L"\\%x.%x\\%lx\\", attributes->wMajorVerNum,
                  attributes->wMinorVerNum, static_cast<unsigned long>(attributes->lcid));
    const std::wstring locale = L"TypeLib\\" + GuidText(attributes->guid) + versionAndLocale;
    const bool win64 = attributes->syskind == SYS_WIN64;
    *entries = LibraryEntries{attributes->guid,
                              attributes->wMajorVerNum,
                              attributes->wMinorVerNum,
                              attributes->lcid,
                              attributes->syskind,
                              locale + (win64 ? L"win64" : L"win32"),
                              locale + (win64 ? L"win32" : L"win64")};
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return hr;
}

// The server file of the other build (32-bit beside 64-bit) when it is
// registered in this hive too, else empty: the type library's entry for the
// other platform names it, and that key is shared by both views in every
// hive. Without a type library there is no such evidence.
std::wstring OtherBuildsServer(const Registration& registration, const std::wstring& modulePath) {
  if (!HasTypeLibrary(registration)) return std::wstring();
  LibraryEntries entries{};
  if (FAILED(ReadLibraryEntries(modulePath, &entries))) return std::wstring();
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, entries.other.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  std::vector<wchar_t> value(MAX_PATH + 1);
  for (;;) {
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
    const LONG rc =
        RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (rc == ERROR_MORE_DATA) {
      value.resize(value.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::wstring();
    std::wstring path(value.data(), bytes / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    if (path.empty() || _wcsicmp(path.c_str(), modulePath.c_str()) == 0) return std::wstring();
    return path;
  }
}

HRESULT UnregisterTypeLibrary(const std::wstring& modulePath) {
  LibraryEntries entries{};
  HRESULT hr = ReadLibraryEntries(modulePath, &entries);
  if (FAILED(hr)) return hr;
  // A library that is not registered for this platform is already
  // unregistered.
  if (!KeyExists(entries.own)) return S_OK;
  // The other build still serves the library: the system's unregistration
  // would also remove the interface keys, which both builds share, so only
  // this platform's entry goes.
  if (KeyExists(entries.other)) return DeleteTree(entries.own);
  return UnRegisterTypeLib(entries.libid, entries.major, entries.minor, entries.lcid, entries.syskind);
}

HRESULT UnregisterAllOf(const Registration& registration, const std::wstring& modulePath) {
  HRESULT first = S_OK;
  // Asked before anything is removed: the type library's entries go last.
  const std::wstring otherServer = OtherBuildsServer(registration, modulePath);
  for (int i = 0; i < registration.count; ++i) {
    if (registration.table[i].m_clsid != nullptr) {
      Note(&first, RemoveClassEntries(registration.table[i], otherServer));
    }
  }
  if (HasTypeLibrary(registration)) Note(&first, UnregisterTypeLibrary(modulePath));
  return first;
}

}  // namespace

HRESULT CGrelFactoryData::RegisterAll() {
  // Registration runs in the exports: nothing may leave it but an HRESULT.
  return CatchLadder(GUID_NULL, GUID_NULL, [] {
    const Registration registration = Grel::internal::GetRegistration();
    if (registration.table == nullptr) return E_UNEXPECTED;
    std::wstring modulePath;
    HRESULT hr = ModulePath(registration.module, &modulePath);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < registration.count && SUCCEEDED(hr); ++i) {
      if (registration.table[i].m_clsid != nullptr) {
        hr = WriteClassEntries(registration.table[i], modulePath);
      }
    }
    if (SUCCEEDED(hr) && HasTypeLibrary(registration)) hr = RegisterTypeLibrary(modulePath);
    // Half a registration is worse than none: a class whose entries exist
    // but whose type library does not fails only later, in a client.
    if (FAILED(hr)) UnregisterAllOf(registration, modulePath);
    return hr;
  });
}

HRESULT CGrelFactoryData::UnregisterAll() {
  // Registration runs in the exports: nothing may leave it but an HRESULT.
  return CatchLadder(GUID_NULL, GUID_NULL, [] {
    const Registration registration = Grel::internal::GetRegistration();
    if (registration.table == nullptr) return E_UNEXPECTED;
    std::wstring modulePath;
    HRESULT hr = ModulePath(registration.module, &modulePath);
    if (FAILED(hr)) return hr;
    return UnregisterAllOf(registration, modulePath);
  });
}

namespace {

// Points this process's HKEY_CLASSES_ROOT at HKEY_CURRENT_USER\Software\Classes
// while it lives.
class UserClassesRoot {
 public:
  UserClassesRoot() {
    m_status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, m_classes.Receive(),
                               nullptr);
    if (m_status == ERROR_SUCCESS) m_status = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes.Get());
    if (m_status == ERROR_SUCCESS) g_userClasses = m_classes.Get();
  }
  UserClassesRoot(const UserClassesRoot&) = delete;
  UserClassesRoot& operator=(const UserClassesRoot&) = delete;
  ~UserClassesRoot() {
    if (m_status != ERROR_SUCCESS) return;
    g_userClasses = nullptr;
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  }
  HRESULT Status() const { return FromWin32(m_status); }

 private:
  RegistryKey m_classes;
  LONG m_status;
};

bool IsUserCommand(LPCWSTR cmdLine) {
  return cmdLine != nullptr && _wcsicmp(cmdLine, L"user") == 0;
}

}  // namespace

HRESULT CGrelFactoryData::InstallAll(BOOL install, LPCWSTR cmdLine) {
  // regsvr32 /i without /n has already called DllRegisterServer (or
  // DllUnregisterServer) and passes what follows /i:, here nothing.
  if (cmdLine == nullptr || *cmdLine == L'\0') return S_OK;
  if (!IsUserCommand(cmdLine)) return E_INVALIDARG;
  return CatchLadder(GUID_NULL, GUID_NULL, [install] {
    UserClassesRoot root;
    if (FAILED(root.Status())) return root.Status();
    return install ? RegisterAll() : UnregisterAll();
  });
}
