#pragma once
// Loading modules. A module is a shared object that exports its entry points
// by their C names (DllMain, DllCanUnloadNow, DllGetClassObject,
// DllRegisterServer, DllUnregisterServer); ordinals mean nothing here. One
// loader per process owns LoadLibraryA and FreeLibrary, for module files and
// for the libraries the platform provides itself (resources only, such as
// the browser's context-menu library).
//
// LoadLibraryA opens the file (its static construction runs then, with
// platform::system::ModuleBeingLoaded() naming the new handle and the handle
// already knowing its file name), then calls DllMain(handle,
// DLL_PROCESS_ATTACH, NULL). A FALSE answer refuses the load: DllMain hears
// DLL_PROCESS_DETACH, the file is closed again and LoadLibraryA gives NULL
// with ERROR_DLL_INIT_FAILED. Loads are counted per module; the last
// FreeLibrary calls DllMain(handle, DLL_PROCESS_DETACH, NULL) and closes the
// file. A module's handle stays valid while it is loaded and is never given
// to another module afterwards.
//
// Modules see the one platform of the process: its registry, user
// interface, windows and hooks.

#include <string>

#include "platform/base/win_types.h"

// Marks a module's entry point: exported under its C name. Modules are built
// with hidden visibility, so that nothing else leaves them.
#define HV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// What DllMain hears.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// A path with a directory opens that file; a bare name is looked for among
// the platform's own libraries ("SHDOCLC.DLL"; a name without an extension
// is a ".DLL"), then where the system finds shared objects. NULL with
// ERROR_MOD_NOT_FOUND when there is no such file, ERROR_BAD_EXE_FORMAT when
// it cannot be loaded, ERROR_DLL_INIT_FAILED when DllMain refused.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// FALSE with ERROR_INVALID_HANDLE for a handle that holds no load.
BOOL FreeLibrary(HMODULE hLibModule);
// An entry point the module itself defines, by name; NULL with
// ERROR_PROC_NOT_FOUND otherwise (ordinals too).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

namespace platform::system {

// The handle of the module whose static construction runs now: the loader
// sets it around a load, so that code running then learns its module's
// handle. nullptr (the program) otherwise.
HMODULE ModuleBeingLoaded();
void SetModuleBeingLoaded(HMODULE module);


// A library the platform provides itself under this file name: it has no
// code, only the resources registered for its handle.
void RegisterBuiltInLibrary(const std::string& fileName, HMODULE handle);

// How many loads of a library are not freed yet.
int LibraryLoadCount(HMODULE module);
// A module loaded from a file and not yet unloaded.
bool IsLoadedModule(HMODULE module);

// Tests: every module still loaded is unloaded (DllMain hears the detach)
// and the platform's libraries count no loads.
void UnloadAllModules();

}  // namespace platform::system
