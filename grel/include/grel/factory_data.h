#ifndef GREL_FACTORY_DATA_H_
#define GREL_FACTORY_DATA_H_

#include <windows.h>
#include <unknwn.h>

class CGrelUnknown;

// One COM class of a server module. A server describes its classes in a
// constant table of these, initialised without code, e.g.
//
//   CGrelFactoryData g_table[] = {
//       {&CLSID_Thing, &CThing::CreateObject, "Thing", "Lib.Thing.1", "Lib.Thing",
//        &LIBID_Lib, 0, 0},
//   };
//
// hands it over once with EnableFactoryComponents, and answers its four
// exports with the static operations below.
struct CGrelFactoryData {
  // Allocates and constructs one object with no reference yet and stores it
  // in *ppObj.
  using CreateFunction = HRESULT (*)(CGrelUnknown** ppObj);

  const CLSID* m_clsid;
  CreateFunction m_create;
  const char* m_description;
  const char* m_progId;
  const char* m_versionIndependentProgId;
  // The type library embedded in the module (resource TYPELIB 1), which
  // registration registers with the classes; null if there is none.
  const GUID* m_libid;
  // Reserved; 0.
  LONG m_reserved1;
  LONG m_reserved2;

  // Makes `table` the module's classes. `module` is the module's handle as
  // DllMain receives it; null means the module that holds `table`. Calling
  // it again with the same table is harmless, from any thread.
  static void EnableFactoryComponents(HINSTANCE module, const CGrelFactoryData* table, int count);

  // DllGetClassObject: a class object for `rclsid` implementing IClassFactory,
  // which creates instances through the record's creation function and does
  // not support aggregation.
  static HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

  // DllCanUnloadNow: S_OK while no object, class object included, and no
  // lock from IClassFactory::LockServer exists; S_FALSE otherwise.
  static HRESULT CanUnloadNow();

  // DllRegisterServer: writes each class's registry entries under
  // HKEY_CLASSES_ROOT (ProgIDs, CLSID key with InprocServer32, apartment
  // threaded) and registers the module's type library. A failure removes
  // what was written.
  static HRESULT RegisterAll();

  // DllUnregisterServer: removes the entries again (HKEY_CLASSES_ROOT\CLSID
  // itself stays) and unregisters the type library. Where the other
  // architecture's registry view still registers a class (the 32-bit and
  // 64-bit builds side by side), its ProgIDs, the interface keys and the
  // other platform's type library entry stay.
  static HRESULT UnregisterAll();

  // DllInstall: `cmdLine` "user" (any case) registers (`install` TRUE) or
  // unregisters the same entries as RegisterAll and UnregisterAll under
  // HKEY_CURRENT_USER\Software\Classes, for the calling user alone, and
  // writes nothing machine-wide. An empty or null `cmdLine` does nothing and
  // succeeds (regsvr32 /i has already called the machine-wide export); any
  // other command line fails with E_INVALIDARG. The process's
  // HKEY_CLASSES_ROOT points to the user's hive while it runs.
  static HRESULT InstallAll(BOOL install, LPCWSTR cmdLine);
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(CGrelFactoryData) == 8 * 4, "a record is eight 32-bit fields");
#endif

#endif  // GREL_FACTORY_DATA_H_
