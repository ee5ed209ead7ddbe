#pragma once
// The browser's resource library "SHDOCLC.DLL", which holds its context
// menus: a library the platform provides itself, loaded and freed through
// the module loader like any other. Its handle names the library's
// resources (menus, images) while the program holds it.

#include "platform/base/win_types.h"
#include "platform/system/module_loader.h"

namespace platform::ui {

// The module handle of the browser's resource library.
HINSTANCE BrowserResourceModule();

// How many loads of a library are not freed yet.
int LibraryLoadCount(HMODULE module);

namespace detail {
// A module whose resources are its own: a lookup under its handle finds only
// what was registered for it, never the program's resources. A module loaded
// from a file is never foreign: it finds what it registered for itself and,
// beside that, the program's resources.
bool IsForeignModule(HINSTANCE module);
void MarkForeignModule(HINSTANCE module);
}  // namespace detail

}  // namespace platform::ui
