// quorxml_reg_listing DLL OUTPUT ROOT: writes, as a .reg file, the registry
// entries that the server's own DllRegisterServer makes: its class table's
// keys and those of its type library and interfaces. The build runs it
// under Wine on the freshly linked QuorXML.dll, so the listing comes from
// the same registration code and table as regsvr32's, and cannot drift.
//
// The registration runs with this process's HKEY_CLASSES_ROOT pointed at a
// private scratch key (the way per-user registration redirects it), which
// is read back and deleted; nothing of it stays in the registry (for a
// 64-bit server see ListOtherView). Every
// occurrence of the DLL's folder in the values becomes [QUORXML_DIR], which
// an installer replaces with the folder it installs QuorXML.dll into. ROOT
// is the key the listing is written under, for instance
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes (machine-wide) or
// HKEY_CURRENT_USER\Software\Classes (for one user).
#include <windows.h>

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

// Appends KEY (called PATH in the listing) and everything below it, values
// and subkeys in case-blind name order; false for a value of a type the
// listing cannot hold.
//
// The keys right below ROOT that hold no value of their own (CLSID,
// Interface, TypeLib) are there on every system and are left out, so that
// no installer takes them for keys of its own to remove.
bool List(HKEY key, const std::wstring& path, int depth, const std::wstring& folder,
          std::wstring* out) {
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
      std::fwprintf(stderr, L"%ls: value %ls has type %lu\n", path.c_str(), name,
                    static_cast<unsigned long>(type));
      return false;
    }
    values.emplace_back(std::wstring(name, nameLength), text);
  }
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  if (depth > 1 || !values.empty()) {
    *out += L"[" + path + L"]\r\n";
    for (const auto& [name, text] : values) {
      *out += (name.empty() ? std::wstring(L"@") : Quoted(name)) + L"=" + text + L"\r\n";
    }
    *out += L"\r\n";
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
    if (!List(subkey.Get(), path + L"\\" + name, depth + 1, folder, out)) return false;
  }
  return true;
}

// A 64-bit server's type library registers its interfaces in the 32-bit
// registry view too, so that 32-bit clients can marshal them; that write
// names the view and passes the redirected HKEY_CLASSES_ROOT by. What it
// wrote for the interfaces found in the scratch key is listed under
// Wow6432Node, where the 32-bit view lies, and removed again.
bool ListOtherView(HKEY scratch, const std::wstring& root, const std::wstring& folder,
                   std::wstring* out) {
  Key interfaces;
  if (RegOpenKeyExW(scratch, L"Interface", 0, KEY_READ, interfaces.Receive()) != ERROR_SUCCESS) {
    return true;
  }
  std::vector<std::wstring> iids;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    LONG rc = RegEnumKeyExW(interfaces.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return false;
    iids.emplace_back(name, length);
  }
  std::sort(iids.begin(), iids.end(), LessNoCase);
  for (const std::wstring& iid : iids) {
    const std::wstring path = L"Interface\\" + iid;
    {
      Key key;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                        key.Receive()) != ERROR_SUCCESS) {
        continue;
      }
      if (!List(key.Get(), root + L"\\Wow6432Node\\" + path, 3, folder, out)) return false;
      RegDeleteTreeW(key.Get(), nullptr);
    }
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), KEY_WOW64_32KEY, 0);
  }
  return true;
}

int Fail(const wchar_t* what, long code) {
  std::fwprintf(stderr, L"quorxml_reg_listing: %ls (0x%08lx)\n", what, static_cast<unsigned long>(code));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fwprintf(stderr, L"usage: quorxml_reg_listing DLL OUTPUT ROOT\n");
    return 2;
  }
  const std::wstring dllPath = WindowsPath(argv[1]);
  const std::wstring outputPath = WindowsPath(argv[2]);
  const std::wstring root = argv[3];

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
  rc = RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch.Get());
  if (rc != ERROR_SUCCESS) return Fail(L"cannot redirect HKEY_CLASSES_ROOT", rc);
  HRESULT hr = registerServer();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);

  std::wstring listing = L"Windows Registry Editor Version 5.00\r\n\r\n";
  bool listed = false;
  if (SUCCEEDED(hr)) {
    // The scratch key stands for ROOT, which has no values.
    listed = List(scratch.Get(), root, 0, folder, &listing);
    if (listed && sizeof(void*) == 8) listed = ListOtherView(scratch.Get(), root, folder, &listing);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  if (FAILED(hr)) return Fail(L"DllRegisterServer failed", hr);
  if (!listed) return Fail(L"cannot read back the registration", 0);

  // The listing is ASCII: names, GUIDs and the placeholder.
  std::string bytes;
  for (wchar_t c : listing) {
    if (c > 0x7f) return Fail(L"a registry value is not ASCII", c);
    bytes += static_cast<char>(c);
  }
  FILE* file = _wfopen(outputPath.c_str(), L"wb");
  if (file == nullptr) return Fail(L"cannot write the listing", errno);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) return Fail(L"cannot write the listing", errno);
  return 0;
}
