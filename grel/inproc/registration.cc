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
// registration lands in the user's hive too.
#include <windows.h>
#include <oleauto.h>

#include <cwchar>
#include <new>
#include <optional>
#include <string>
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

HRESULT RemoveClassEntries(const CGrelFactoryData& record) {
  const std::wstring clsid = GuidText(*record.m_clsid);
  HRESULT first = S_OK;
  Note(&first, DeleteTree(L"CLSID\\" + clsid));
  // The ProgIDs are shared by both views: the other build still needs them.
  if (OtherViewRegisters(clsid)) return first;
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

HRESULT RegisterTypeLibrary(const std::wstring& modulePath) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  // Registered under the module's path as InprocServer32 names it, rather
  // than whatever form the loader resolved it to.
  std::wstring path = modulePath;
  hr = RegisterTypeLib(library, &path[0], nullptr);
  library->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary(const std::wstring& modulePath) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (SUCCEEDED(hr)) {
    // A library that is not registered for this platform is already
    // unregistered; the keys are what registration writes, the version in
    // hexadecimal.
    wchar_t versionAndLocale[32];
    std::swprintf(versionAndLocale, 32, L"\\%x.%x\\%lx\\", attributes->wMajorVerNum,
                  attributes->wMinorVerNum, static_cast<unsigned long>(attributes->lcid));
    const std::wstring locale = L"TypeLib\\" + GuidText(attributes->guid) + versionAndLocale;
    const bool win64 = attributes->syskind == SYS_WIN64;
    const std::wstring own = locale + (win64 ? L"win64" : L"win32");
    const std::wstring other = locale + (win64 ? L"win32" : L"win64");
    if (KeyExists(own)) {
      if (KeyExists(other)) {
        // The other build still serves the library: the system's
        // unregistration would also remove the interface keys, which both
        // builds share, so only this platform's entry goes.
        hr = DeleteTree(own);
      } else {
        hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                               attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
      }
    }
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return hr;
}

HRESULT UnregisterAllOf(const Registration& registration, const std::wstring& modulePath) {
  HRESULT first = S_OK;
  for (int i = 0; i < registration.count; ++i) {
    if (registration.table[i].m_clsid != nullptr) {
      Note(&first, RemoveClassEntries(registration.table[i]));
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
