#include "module/haldoverine_module.h"

BOOL CHALDOVERINEModule::DllMain(DWORD dwReason, LPVOID lpReserved) {
  return CAtlDllModuleT<CHALDOVERINEModule>::DllMain(dwReason, lpReserved);
}

HRESULT CHALDOVERINEModule::DllCanUnloadNow() { return CAtlDllModuleT<CHALDOVERINEModule>::DllCanUnloadNow(); }

HRESULT CHALDOVERINEModule::DllRegisterServer(BOOL bRegTypeLib) {
  return CAtlDllModuleT<CHALDOVERINEModule>::DllRegisterServer(bRegTypeLib);
}

HRESULT CHALDOVERINEModule::DllUnregisterServer(BOOL bUnRegTypeLib) {
  return CAtlDllModuleT<CHALDOVERINEModule>::DllUnregisterServer(bUnRegTypeLib);
}
