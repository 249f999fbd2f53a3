#ifndef GREL_INPROC_MODULE_STATE_H_
#define GREL_INPROC_MODULE_STATE_H_

#include <windows.h>

#include "grel/factory_data.h"

namespace Grel::internal {

// What EnableFactoryComponents was given, as one consistent snapshot.
struct Registration {
  HINSTANCE module = nullptr;
  const CGrelFactoryData* table = nullptr;
  int count = 0;
};

void SetRegistration(HINSTANCE module, const CGrelFactoryData* table, int count) noexcept;
Registration GetRegistration() noexcept;

// The record of the table for `clsid`, or null.
const CGrelFactoryData* FindRecord(const Registration& registration, REFCLSID clsid) noexcept;

// Live objects (instances and class objects) and server locks: while either
// is non-zero the module must stay loaded.
void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void Lock() noexcept;
// False if there was no lock to take back.
bool Unlock() noexcept;
bool InUse() noexcept;

}  // namespace Grel::internal

#endif  // GREL_INPROC_MODULE_STATE_H_
