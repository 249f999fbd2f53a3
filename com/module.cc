// The server module: the registration table of its two classes and the
// exports through which COM loads, asks and registers it: the four of every
// in-process server, and DllInstall for registration by a user without
// administrator rights (regsvr32 /n /i:user).

#include <windows.h>

#include "QuorXML.h"
#include "com/element.h"
#include "com/factory.h"
#include "grel/inproc.h"

namespace {

using quorxml::com::CQuorElement;
using quorxml::com::CQuorXMLFactory;

// Constant data: no code runs to fill it. Registration is driven by this
// table, so each class key's default value is the description here.
const CGrelFactoryData kFactoryTable[] = {
    {&CLSID_QuorElement, &CQuorElement::CreateObject, "Quor Element", "QuorXML.QuorElement.1",
     "QuorXML.QuorElement", &LIBID_QuorXMLLib, 0, 0},
    {&CLSID_QuorXMLFactory, &CQuorXMLFactory::CreateObject, "Quor XMLFactory", "QuorXML.QuorXMLFactory.1",
     "QuorXML.QuorXMLFactory", &LIBID_QuorXMLLib, 0, 0},
};
const int kFactoryCount = 2;

// Set once the table has been handed to the framework; never cleared. Two
// first calls racing can at worst hand it over twice, which is harmless.
volatile BYTE g_enabled = 0;

void EnsureEnabled() {
  if (g_enabled == 0) {
    g_enabled = 1;
    CGrelFactoryData::EnableFactoryComponents(nullptr, kFactoryTable, kFactoryCount);
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_enabled = 1;
    CGrelFactoryData::EnableFactoryComponents(module, kFactoryTable, kFactoryCount);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  EnsureEnabled();
  return CGrelFactoryData::GetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  EnsureEnabled();
  return CGrelFactoryData::CanUnloadNow();
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  EnsureEnabled();
  return CGrelFactoryData::RegisterAll();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  EnsureEnabled();
  return CGrelFactoryData::UnregisterAll();
}

extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine) {
  EnsureEnabled();
  return CGrelFactoryData::InstallAll(install, cmdLine);
}
