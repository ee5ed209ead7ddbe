#include "module/haldoverine_module.h"

#include <cctype>
#include <string>

#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/littlebigdatabase.h"
#include "database/module_instance.h"
#include "database/registry_names.h"
#include "platform/com/atlbase.h"
#include "platform/registry/registry.h"
#include "platform/system/version.h"
#include "resources/resources.h"

namespace {

using Base = CAtlDllModuleT<CHALDOVERINEModule>;

// Where the browser lists the bands of its toolbar area.
constexpr char kToolbarListKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

bool HostIsExplorer() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  path[MAX_PATH - 1] = '\0';
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("explorer.exe") != std::string::npos;
}

bool ProgramKeyExists() {
  std::string name = std::string(g_strRegBaseKey) + g_strRegProductKey;
  CRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, name.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
  key.Close();
  return true;
}

// The toolbar list entry of the band: set on registration, removed on
// unregistration. Nothing is reported either way; a key that cannot be
// opened is left alone.
void UpdateToolbarListEntry(bool add) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kToolbarListKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  if (add) {
    RegSetValueExA(key, kToolBarClsidText, 0, REG_SZ, nullptr, 0);
  } else {
    RegDeleteValueA(key, kToolBarClsidText);
  }
  RegCloseKey(key);
}

}  // namespace

CHALDOVERINEModule::CHALDOVERINEModule() { RegisterProgramResources(); }

BOOL CHALDOVERINEModule::DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_bHostIsExplorer = HostIsExplorer() ? 1 : 0;
    // Without the installation's key the module stays out of the process.
    if (!ProgramKeyExists()) return FALSE;
    g_hModuleInstance = hInstance;
  }
  return Base::DllMain(dwReason, lpReserved);
}

HRESULT CHALDOVERINEModule::DllCanUnloadNow() {
  // The keyboard hook's procedure is in this module: it must stay while the
  // hook is set.
  if (g_bKeyboardHookInstalled) return S_FALSE;
  return Base::DllCanUnloadNow();
}

// Each of them one change of the registry: another process sees the module
// registered or not, never half of it.
HRESULT CHALDOVERINEModule::DllRegisterServer(BOOL bRegTypeLib) {
  platform::registry::Batch batch;
  HRESULT hr = Base::DllRegisterServer(bRegTypeLib);
  if (SUCCEEDED(hr)) hr = UpdateRegistryFromResource(IDR_HALDOVERINE, TRUE);
  UpdateToolbarListEntry(true);
  return CommitRegistration(batch, hr);
}

HRESULT CHALDOVERINEModule::DllUnregisterServer(BOOL bUnRegTypeLib) {
  platform::registry::Batch batch;
  HRESULT hr = Base::DllUnregisterServer(bUnRegTypeLib);
  if (SUCCEEDED(hr)) hr = UpdateRegistryFromResource(IDR_HALDOVERINE, FALSE);
  UpdateToolbarListEntry(false);
  return CommitRegistration(batch, hr);
}
