// A COM client built from a release archive's header and GUIDs alone. It
// runs beside QuorXML.dll with the archive's sample manifest and nothing in
// the registry, creates the factory by ProgID and prints a tree it built;
// then a thread of the multithreaded apartment adds an attribute through a
// proxy (the manifest names the marshaler of the dual interfaces), and the
// tree is printed again.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "QuorXML.h"

namespace {

struct Crossing {
  IStream* stream = nullptr;
  HRESULT result = E_FAIL;
};

DWORD WINAPI AddThroughProxy(void* parameter) {
  Crossing* crossing = static_cast<Crossing*>(parameter);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  IQuorElement2* element = nullptr;
  crossing->result =
      CoGetInterfaceAndReleaseStream(crossing->stream, IID_IQuorElement2, reinterpret_cast<void**>(&element));
  if (SUCCEEDED(crossing->result)) {
    BSTR name = SysAllocString(L"crossed");
    BSTR value = SysAllocString(L"yes");
    crossing->result = element->AddAttribute(name, value);
    SysFreeString(value);
    SysFreeString(name);
    element->Release();
  }
  CoUninitialize();
  return 0;
}

// Runs AddThroughProxy on `element` in a thread of its own, answering its
// calls here meanwhile.
HRESULT CrossApartments(IQuorElement* root) {
  IQuorElement2* element = nullptr;
  HRESULT hr = root->QueryInterface(IID_IQuorElement2, reinterpret_cast<void**>(&element));
  if (FAILED(hr)) return hr;
  Crossing crossing;
  hr = CoMarshalInterThreadInterfaceInStream(IID_IQuorElement2, element, &crossing.stream);
  element->Release();
  if (FAILED(hr)) return hr;
  HANDLE thread = CreateThread(nullptr, 0, &AddThroughProxy, &crossing, 0, nullptr);
  if (thread == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken != WAIT_OBJECT_0 + 1) {
      CloseHandle(thread);
      return E_FAIL;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  CloseHandle(thread);
  return crossing.result;
}

}  // namespace

int main() {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int status = 1;
  CLSID clsid;
  IQuorXMLFactory* factory = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(L"QuorXML.QuorXMLFactory", &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory,
                                 reinterpret_cast<void**>(&factory)))) {
    BSTR name = SysAllocString(L"Packaged");
    BSTR attribute = SysAllocString(L"from");
    BSTR value = SysAllocString(L"archive");
    IQuorElement* root = nullptr;
    IQuorSaver* saver = nullptr;
    BSTR text = nullptr;
    if (SUCCEEDED(factory->CreateRootElement(name, &root)) &&
        SUCCEEDED(root->QueryInterface(IID_IQuorSaver, reinterpret_cast<void**>(&saver))) &&
        SUCCEEDED(saver->AddAttribute(attribute, value)) && SUCCEEDED(root->Persist(&text))) {
      std::printf("%ls\n", text);
      SysFreeString(text);
      text = nullptr;
      const HRESULT crossed = CrossApartments(root);
      if (SUCCEEDED(crossed) && SUCCEEDED(root->Persist(&text))) {
        std::printf("%ls\n", text);
        status = 0;
      } else {
        std::printf("marshaling to another apartment failed: 0x%08lx\n", static_cast<unsigned long>(crossed));
      }
    }
    SysFreeString(text);
    if (saver) saver->Release();
    if (root) root->Release();
    SysFreeString(value);
    SysFreeString(attribute);
    SysFreeString(name);
    factory->Release();
  } else {
    std::printf("the factory cannot be created\n");
  }
  CoUninitialize();
  return status;
}
