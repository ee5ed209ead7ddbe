#pragma once
// The module object: the lock count, the object map's class factories, and
// the module's own parts of loading and of registration.

#include "module/haldoverine_ids.h"
#include "platform/com/atlmodule.h"

// The registry script of the module's own keys: the band's class, the
// browser's list of helpers, its toolbar button.
inline constexpr UINT IDR_HALDOVERINE = 101;
// The module's name as a string resource.
inline constexpr UINT IDS_PROJNAME = 100;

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
