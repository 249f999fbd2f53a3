// A COM client built from a release archive's header and GUIDs alone. It
// runs beside QuorXML.dll with the archive's sample manifest and nothing in
// the registry, creates the factory by ProgID and prints a tree it built.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "QuorXML.h"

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
      status = 0;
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
