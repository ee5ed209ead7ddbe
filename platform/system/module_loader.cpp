#include "platform/system/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/strings.h"
#include "platform/system/version.h"

namespace platform::system {
namespace {

using DllMainProc = BOOL (*)(HINSTANCE, DWORD, LPVOID);

struct Module {
  void* library = nullptr;  // the dlopen handle
  int loads = 0;
};

struct BuiltIn {
  std::string fileName;
  HMODULE handle = nullptr;
  int loads = 0;
};

HMODULE g_loading = nullptr;

struct Loader {
  // Held while a module's code runs for a load or an unload, as the loader
  // lock is: a module may load or free modules from its DllMain.
  std::recursive_mutex lock;
  std::map<HMODULE, Module> modules;
  std::vector<BuiltIn> builtIns;
  std::uintptr_t nextHandle = 0;
};

Loader& L() {
  static Loader loader;
  return loader;
}

// Module handles lie apart from the platform's own libraries and from the
// handles tests make up, and none is ever given out twice.
HMODULE NewHandle(Loader& l) {
  return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x6A000000u) + 0x10000u * l.nextHandle++);
}

BuiltIn* FindBuiltIn(Loader& l, HMODULE handle) {
  for (auto& b : l.builtIns) {
    if (b.handle == handle) return &b;
  }
  return nullptr;
}

// The file name of a path given with or without its directory.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbol the shared object defines itself: dlsym also searches the
// objects it depends on, the platform among them, whose entry points are
// not the module's.
void* OwnSymbol(void* library, const char* name) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return nullptr;
  link_map* own = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0) return nullptr;
  Dl_info info{};
  link_map* definer = nullptr;
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) == 0) return nullptr;
  return definer == own ? symbol : nullptr;
}

DllMainProc FindDllMain(void* library) { return reinterpret_cast<DllMainProc>(OwnSymbol(library, "DllMain")); }

// The loaded object's full path, for a name the system looked up.
std::string LoadedPath(void* library, const std::string& name) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] == '/') {
    return map->l_name;
  }
  return name;
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Runs the detach and closes the file; the caller holds the lock. No load
// is left to free while the module's code runs.
void Unload(Loader& l, HMODULE handle) {
  auto it = l.modules.find(handle);
  if (it == l.modules.end()) return;  // the module freed itself from its DllMain
  it->second.loads = 0;
  void* library = it->second.library;
  if (DllMainProc dllMain = FindDllMain(library)) dllMain(handle, DLL_PROCESS_DETACH, nullptr);
  // Static destruction runs here, while the handle still names the module.
  dlclose(library);
  l.modules.erase(handle);
  ForgetModuleFileName(handle);
}

HMODULE LoadModuleFile(Loader& l, const std::string& path) {
  const bool hasDirectory = path.find('/') != std::string::npos;
  struct stat st{};
  if (hasDirectory && stat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (void* open = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    for (auto& [handle, module] : l.modules) {
      if (module.library == open) {
        dlclose(open);
        ++module.loads;
        return handle;
      }
    }
    // Opened by other means, not as a module: this load makes it one.
    dlclose(open);
  }

  const HMODULE handle = NewHandle(l);
  // Static construction may already ask for the module's file.
  RegisterModuleFileName(handle, hasDirectory ? FullPath(path) : path);
  const HMODULE outer = ModuleBeingLoaded();
  SetModuleBeingLoaded(handle);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    SetModuleBeingLoaded(outer);
    ForgetModuleFileName(handle);
    SetLastError(hasDirectory ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!hasDirectory) RegisterModuleFileName(handle, LoadedPath(library, path));
  l.modules[handle] = Module{library, 1};

  BOOL attached = TRUE;
  if (DllMainProc dllMain = FindDllMain(library)) attached = dllMain(handle, DLL_PROCESS_ATTACH, nullptr);
  SetModuleBeingLoaded(outer);
  if (!attached) {
    Unload(l, handle);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return handle;
}

}  // namespace

HMODULE ModuleBeingLoaded() { return g_loading; }
void SetModuleBeingLoaded(HMODULE module) { g_loading = module; }

void RegisterBuiltInLibrary(const std::string& fileName, HMODULE handle) {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  for (auto& b : l.builtIns) {
    if (EqualsIgnoreCase(b.fileName, fileName)) {
      b.handle = handle;
      return;
    }
  }
  l.builtIns.push_back({fileName, handle, 0});
}

int LibraryLoadCount(HMODULE module) {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  if (const BuiltIn* b = FindBuiltIn(l, module)) return b->loads;
  auto it = l.modules.find(module);
  return it != l.modules.end() ? it->second.loads : 0;
}

bool IsLoadedModule(HMODULE module) {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  return l.modules.count(module) != 0;
}

void UnloadAllModules() {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  for (auto& b : l.builtIns) b.loads = 0;
  while (!l.modules.empty()) {
    Unload(l, l.modules.begin()->first);
  }
}

}  // namespace platform::system

using namespace platform::system;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = lpLibFileName;
  // An empty name would open the program itself.
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Loader& l = L();
  std::lock_guard lock(l.lock);
  std::string name = BaseName(path);
  if (name.find('.') == std::string::npos) name += ".DLL";
  for (auto& b : l.builtIns) {
    if (platform::EqualsIgnoreCase(name, b.fileName)) {
      ++b.loads;
      return b.handle;
    }
  }
  return LoadModuleFile(l, path);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  if (BuiltIn* b = FindBuiltIn(l, hLibModule)) {
    if (b->loads == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    --b->loads;
    return TRUE;
  }
  auto it = l.modules.find(hLibModule);
  // A module being unloaded has no load left to free.
  if (it == l.modules.end() || it->second.loads == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.loads == 0) Unload(l, hLibModule);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Loader& l = L();
  std::lock_guard lock(l.lock);
  auto it = l.modules.find(hModule);
  if (it == l.modules.end() && FindBuiltIn(l, hModule) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Names only: a value below 0x10000 would be an ordinal.
  void* symbol = nullptr;
  if (it != l.modules.end() && reinterpret_cast<std::uintptr_t>(lpProcName) > 0xFFFFu) {
    symbol = OwnSymbol(it->second.library, lpProcName);
  }
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
