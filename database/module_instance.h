#pragma once
// The instance handle of the module, kept when the module is loaded.

#include "platform/base/win_types.h"

// nullptr until set, which the version and file-name functions take as the
// running program itself.
HMODULE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);
