// The module's entry points, each handing over to the module object.

#include "module/haldoverine_module.h"
#include "platform/system/module_loader.h"

HV_MODULE_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  return _AtlModule.DllMain(hInstance, dwReason, lpReserved);
}

HV_MODULE_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

HV_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

HV_MODULE_EXPORT HRESULT DllRegisterServer() { return _AtlModule.DllRegisterServer(TRUE); }

HV_MODULE_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.DllUnregisterServer(TRUE); }
