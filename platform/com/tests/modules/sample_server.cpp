// A module for the loader's tests: an in-process server with the five entry
// points, one class in its object map and a registry script of its own. It
// links the platform and nothing else, as the system's module does.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/atlcom.h"
#include "platform/com/tests/sample_server.h"
#include "platform/system/module_loader.h"
#include "platform/system/version.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/keyboard.h"

using namespace sample_server;

namespace {

// Provides a loadable server that leaves a record of its own loading and unloading. Trace appends
// events to an environment variable, which outlasts the library's statics: with "construct"
// already there, "attach" makes it "construct attach". Static construction records the module's
// path and registers the registry script, DllMain then keeps the instance, and the standard entry
// points pass their work to the module object. The remaining exports hand the recorded values to
// the caller and control a keyboard hook.
void Trace(const char* event) {
  const char* before = std::getenv(kTraceVariable);
  std::string trace = before != nullptr ? before : "";
  if (!trace.empty()) trace += ' ';
  trace += event;
  setenv(kTraceVariable, trace.c_str(), 1);
}

class CSampleServerModule : public CAtlDllModuleT<CSampleServerModule> {};
CSampleServerModule _AtlModule;

// Must stay above g_life: statics of one file are built in order of definition, and Life's
// constructor assigns to this string.
std::string g_constructedAs;

// Runs after the module object is built and before it goes.
struct Life {
  Life() {
    Trace("construct");
    std::vector<char> path(4096);
    const DWORD n = GetModuleFileNameA(platform::system::ModuleBeingLoaded(), path.data(),
                                       static_cast<DWORD>(path.size()));
    g_constructedAs.assign(path.data(), n);
    platform::com::RegisterRegistryResource(platform::system::ModuleBeingLoaded(), kRegistryResource,
                                            std::string("HKCR { ForceRemove '") + kRegisteredKey +
                                                "' = s '%MODULE%' }");
    if (const char* greeting = std::getenv(kGreetingVariable)) {
      MessageBoxA(nullptr, greeting, kGreetingCaption, MB_OK);
    }
  }
  ~Life() { Trace("destruct"); }
};
Life g_life;

HINSTANCE g_dllMainInstance = nullptr;
HHOOK g_hook = nullptr;
int g_keysHeard = 0;

LRESULT KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  // Counts presses and not releases, so pressing and letting go of a key adds one. Codes other
  // than HC_ACTION are passed on uncounted.
  if (code == HC_ACTION && (lParam & KF_UP_BIT) == 0) ++g_keysHeard;
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

class CSampleThing : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CSampleThing, &CLSID_SampleThing>,
                     public ISampleThing {
 public:
  // The class itself registers nothing. The module's script does that for the whole server.
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CSampleThing)
    COM_INTERFACE_ENTRY(ISampleThing)
  END_COM_MAP()
  STDMETHODIMP Answer(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = 42;
    return S_OK;
  }
};

}  // namespace

// Puts the class into the object map, where the module's DllGetClassObject looks it up.
OBJECT_ENTRY_AUTO(CLSID_SampleThing, CSampleThing)

HV_MODULE_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    Trace("attach");
    g_dllMainInstance = hInstance;
    const char* answer = std::getenv(kAttachVariable);
    // The refusal comes after the event and the instance are recorded but before the module object
    // sees the attach. An unset variable or another value lets loading go on.
    if (answer != nullptr && std::string(answer) == "refuse") return FALSE;
  } else if (dwReason == DLL_PROCESS_DETACH) {
    Trace("detach");
  }
  return _AtlModule.DllMain(dwReason, lpReserved);
}

HV_MODULE_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

HV_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

HV_MODULE_EXPORT HRESULT DllRegisterServer() { return _AtlModule.UpdateRegistryFromResource(kRegistryResource, TRUE); }

HV_MODULE_EXPORT HRESULT DllUnregisterServer() {
  return _AtlModule.UpdateRegistryFromResource(kRegistryResource, FALSE);
}

HV_MODULE_EXPORT HINSTANCE SampleServerDllMainInstance() { return g_dllMainInstance; }
// This is the instance the module object took while it was built, whereas the export above returns
// the one DllMain was given. A caller can compare the two.
HV_MODULE_EXPORT HINSTANCE SampleServerModuleObjectInstance() { return _AtlModule.GetModuleInstance(); }
// The pointer refers to the library's own string and is valid only while the library stays loaded.
HV_MODULE_EXPORT const char* SampleServerConstructedAs() { return g_constructedAs.c_str(); }

HV_MODULE_EXPORT BOOL SampleServerInstallHook() {
  // Thread 0 means the hook is not bound to a single thread. The instance is the one stored at
  // attach, so DllMain must have run before.
  g_hook = SetWindowsHookExA(WH_KEYBOARD, KeyboardProc, g_dllMainInstance, 0);
  return g_hook != nullptr;
}
HV_MODULE_EXPORT BOOL SampleServerRemoveHook() { return UnhookWindowsHookEx(g_hook); }
HV_MODULE_EXPORT int SampleServerKeysHeard() { return g_keysHeard; }
