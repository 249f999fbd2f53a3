// quorxml_reg_listing DLL OWN SHARED ROOT: writes, as two .reg files, the
// registry entries that the server's own DllRegisterServer makes: its class
// table's keys and those of its type library and interfaces. The build runs
// it under Wine on the freshly linked QuorXML.dll, so the listings come from
// the same registration code and table as regsvr32's, and cannot drift.
//
// On 64-bit Windows the 32-bit and the 64-bit build each keep their own
// CLSID and Interface keys, in their own registry view, while the ProgIDs
// and the type library's keys are one key for both views. OWN gets the keys
// that only this build writes: its CLSID and Interface keys and its
// platform's entry of the type library (TypeLib\{...}\1.0\0\win32 or
// win64). SHARED gets the keys that both builds write alike, byte for byte
// the same in both: the ProgIDs, the version-independent ProgIDs and the
// rest of the type library's keys. An installer removes OWN with its build
// and SHARED with the last build.
//
// The registration runs with this process's HKEY_CLASSES_ROOT pointed at a
// private scratch key (the way per-user registration redirects it), which
// is read back and deleted; nothing of it stays in the registry (for a
// 64-bit server see RemoveFromTheOtherView). Every occurrence of the DLL's
// folder in the values becomes [QUORXML_DIR], which an installer replaces
// with the folder it installs QuorXML.dll into. ROOT is the key the
// listings are written under, for instance
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes (machine-wide) or
// HKEY_CURRENT_USER\Software\Classes (for one user).
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t kScratch[] = L"Software\\QuorXML registration listing";
const wchar_t kPlaceholder[] = L"[QUORXML_DIR]";

class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  HKEY* Receive() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// Arguments given as Unix paths (the build passes them so) name Wine's Z:
// drive.
std::wstring WindowsPath(std::wstring path) {
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

// A string as .reg files write it: backslashes and quotes escaped.
std::wstring Quoted(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

std::wstring WithPlaceholder(std::wstring value, const std::wstring& folder) {
  for (size_t at = value.find(folder); at != std::wstring::npos;
       at = value.find(folder, at + std::wcslen(kPlaceholder))) {
    value.replace(at, folder.size(), kPlaceholder);
  }
  return value;
}

// One key of the registration as the listings write it: its path below
// ROOT, split into names, and its values as .reg lines.
struct ListedKey {
  std::vector<std::wstring> names;
  std::vector<std::wstring> lines;
};

bool Is(const std::wstring& name, const wchar_t* expected) { return _wcsicmp(name.c_str(), expected) == 0; }

// Whether a key belongs to this build alone: its CLSID and Interface keys,
// which each registry view keeps apart, and its platform's entry of the type
// library, TypeLib\{libid}\version\locale\win32 or win64, which regsvr32 /u
// removes alone while the other build is still registered.
bool OwnKey(const std::vector<std::wstring>& names) {
  if (Is(names[0], L"CLSID") || Is(names[0], L"Interface")) return true;
  return Is(names[0], L"TypeLib") && names.size() >= 5;
}

// Appends KEY (called NAMES below ROOT) and everything below it, values
// and subkeys in case-blind name order; false for a value of a type the
// listing cannot hold.
bool Collect(HKEY key, const std::vector<std::wstring>& names, const std::wstring& folder,
             std::vector<ListedKey>* out) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    DWORD bytes = 0;
    LONG rc = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return false;
    std::vector<BYTE> data(bytes + sizeof(wchar_t));
    nameLength = 16384;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &bytes) !=
        ERROR_SUCCESS) {
      return false;
    }
    std::wstring text;
    if (type == REG_SZ) {
      text.assign(reinterpret_cast<const wchar_t*>(data.data()), bytes / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      text = Quoted(WithPlaceholder(text, folder));
    } else if (type == REG_DWORD && bytes == 4) {
      DWORD number;
      std::memcpy(&number, data.data(), 4);
      wchar_t digits[16];
      std::swprintf(digits, 16, L"dword:%08lx", static_cast<unsigned long>(number));
      text = digits;
    } else {
      std::fwprintf(stderr, L"%ls: value %ls has type %lu\n", names.empty() ? L"(root)" : names.back().c_str(),
                    name, static_cast<unsigned long>(type));
      return false;
    }
    values.emplace_back(std::wstring(name, nameLength), text);
  }
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  if (!names.empty()) {
    ListedKey listed{names, {}};
    for (const auto& [name, text] : values) {
      listed.lines.push_back((name.empty() ? std::wstring(L"@") : Quoted(name)) + L"=" + text);
    }
    out->push_back(std::move(listed));
  }

  std::vector<std::wstring> subkeys;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return false;
    subkeys.emplace_back(name, length);
  }
  std::sort(subkeys.begin(), subkeys.end(), LessNoCase);
  for (const std::wstring& name : subkeys) {
    Key subkey;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, subkey.Receive()) != ERROR_SUCCESS) return false;
    std::vector<std::wstring> below = names;
    below.push_back(name);
    if (!Collect(subkey.Get(), below, folder, out)) return false;
  }
  return true;
}

// The listing of the keys that `own` selects (this build's, or the shared
// ones). The keys right below ROOT that hold no value of their own (CLSID,
// Interface, TypeLib) are there on every system and are left out, so that
// no installer takes them for keys of its own to remove.
std::wstring Listing(const std::vector<ListedKey>& keys, const std::wstring& root, bool own) {
  std::wstring listing = L"Windows Registry Editor Version 5.00\r\n\r\n";
  for (const ListedKey& key : keys) {
    if (OwnKey(key.names) != own) continue;
    if (key.names.size() == 1 && key.lines.empty()) continue;
    std::wstring path = root;
    for (const std::wstring& name : key.names) path += L"\\" + name;
    listing += L"[" + path + L"]\r\n";
    for (const std::wstring& line : key.lines) listing += line + L"\r\n";
    listing += L"\r\n";
  }
  return listing;
}

// The interface keys of the server's type library.
std::vector<std::wstring> InterfaceKeys(const std::wstring& dllPath) {
  std::vector<std::wstring> keys;
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLibEx(dllPath.c_str(), REGKIND_NONE, &library))) return keys;
  for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
    TYPEKIND kind = TKIND_MAX;
    if (FAILED(library->GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attributes))) {
      wchar_t text[40];
      StringFromGUID2(attributes->guid, text, 40);
      keys.push_back(std::wstring(L"Interface\\") + text);
      info->ReleaseTypeAttr(attributes);
    }
    info->Release();
  }
  library->Release();
  return keys;
}

// A 64-bit server's type library registers its interfaces in the 32-bit
// registry view too; that write names the view and so passes the
// redirected HKEY_CLASSES_ROOT by, into the machine's classes. The listings
// leave it out: the 32-bit view's interface keys are the 32-bit build's own,
// and 32-bit processes cannot load the 64-bit server anyway. What the
// registration wrote there is removed again; an interface key that was
// there before it (another registration's) stays.
class OtherView {
 public:
  explicit OtherView(std::vector<std::wstring> keys) : m_keys(std::move(keys)) {
    for (const std::wstring& key : m_keys) m_before.push_back(Exists(key));
  }
  void RemoveWhatWasWritten() const {
    for (size_t i = 0; i < m_keys.size(); ++i) {
      if (m_before[i] || !Exists(m_keys[i])) continue;
      {
        Key key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, m_keys[i].c_str(), 0, KEY_ALL_ACCESS | kView, key.Receive()) ==
            ERROR_SUCCESS) {
          RegDeleteTreeW(key.Get(), nullptr);
        }
      }
      RegDeleteKeyExW(HKEY_CLASSES_ROOT, m_keys[i].c_str(), kView, 0);
    }
  }

 private:
  static constexpr REGSAM kView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  static bool Exists(const std::wstring& path) {
    Key key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kView, key.Receive()) == ERROR_SUCCESS;
  }
  std::vector<std::wstring> m_keys;
  std::vector<bool> m_before;
};

int Fail(const wchar_t* what, long code) {
  std::fwprintf(stderr, L"quorxml_reg_listing: %ls (0x%08lx)\n", what, static_cast<unsigned long>(code));
  return 1;
}

bool WriteListing(const std::wstring& listing, const std::wstring& outputPath) {
  // The listing is ASCII: names, GUIDs and the placeholder.
  std::string bytes;
  for (wchar_t c : listing) {
    if (c > 0x7f) {
      Fail(L"a registry value is not ASCII", c);
      return false;
    }
    bytes += static_cast<char>(c);
  }
  FILE* file = _wfopen(outputPath.c_str(), L"wb");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    Fail(L"cannot write the listing", errno);
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fwprintf(stderr, L"usage: quorxml_reg_listing DLL OWN SHARED ROOT\n");
    return 2;
  }
  const std::wstring dllPath = WindowsPath(argv[1]);
  const std::wstring ownPath = WindowsPath(argv[2]);
  const std::wstring sharedPath = WindowsPath(argv[3]);
  const std::wstring root = argv[4];

  HMODULE module = LoadLibraryW(dllPath.c_str());
  if (module == nullptr) return Fail(L"cannot load the server", GetLastError());
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto registerServer = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  if (registerServer == nullptr) return Fail(L"the server exports no DllRegisterServer", GetLastError());
  // The folder as registration writes it: the module's own path.
  wchar_t loaded[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, loaded, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return Fail(L"no path of the server", GetLastError());
  std::wstring folder(loaded, length);
  folder.erase(folder.find_last_of(L'\\'));

  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  Key scratch;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, scratch.Receive(), nullptr);
  if (rc != ERROR_SUCCESS) return Fail(L"cannot create the scratch key", rc);
  const OtherView otherView(InterfaceKeys(std::wstring(loaded, length)));
  rc = RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch.Get());
  if (rc != ERROR_SUCCESS) return Fail(L"cannot redirect HKEY_CLASSES_ROOT", rc);
  HRESULT hr = registerServer();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  otherView.RemoveWhatWasWritten();

  std::vector<ListedKey> keys;
  // The scratch key stands for ROOT, which has no values.
  const bool listed = SUCCEEDED(hr) && Collect(scratch.Get(), {}, folder, &keys);
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  if (FAILED(hr)) return Fail(L"DllRegisterServer failed", hr);
  if (!listed) return Fail(L"cannot read back the registration", 0);
  if (!WriteListing(Listing(keys, root, true), ownPath)) return 1;
  if (!WriteListing(Listing(keys, root, false), sharedPath)) return 1;
  return 0;
}
