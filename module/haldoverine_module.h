#pragma once
// The module object: the lock count, the object map's class factories, and
// the module's own parts of loading and of registration.

#include "platform/com/atlmodule.h"
#include "resources/haldoverine_ids.h"
#include "resources/resource_module.h"

class CHALDOVERINEModule : public CAtlDllModuleT<CHALDOVERINEModule> {
 public:
  DECLARE_LIBID(LIBID_HALDOVERINELib)

  // The module's resources are there before anything can ask for them.
  CHALDOVERINEModule();

  // hInstance is the handle the loader gives the module's DllMain.
  BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
  HRESULT DllCanUnloadNow();
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE);
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE);
};

extern CHALDOVERINEModule _AtlModule;
