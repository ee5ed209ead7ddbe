#pragma once
// The instance handle of the module, kept when the module is loaded.

#include "platform/base/win_types.h"

// The module's instance handle, for its resources, dialogs, icons, hook and
// version. nullptr until set, which the version and file-name functions take
// as the running program itself.
extern HINSTANCE g_hModuleInstance;

// The same handle, read and set by the database's code and its tests.
inline HMODULE ModuleInstance() { return g_hModuleInstance; }
inline void SetModuleInstance(HINSTANCE instance) { g_hModuleInstance = instance; }
