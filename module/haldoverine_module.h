#pragma once
// The module object: the lock count, the object map's class factories, and
// the module's own parts of loading and of registration.

#include "module/haldoverine_ids.h"
#include "platform/com/atlmodule.h"

class CHALDOVERINEModule : public CAtlDllModuleT<CHALDOVERINEModule> {
 public:
  DECLARE_LIBID(LIBID_HALDOVERINELib)

  BOOL DllMain(DWORD dwReason, LPVOID lpReserved);
  HRESULT DllCanUnloadNow();
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE);
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE);
};

extern CHALDOVERINEModule _AtlModule;
