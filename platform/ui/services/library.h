#pragma once
// Libraries loaded by name for their resources. The only libraries here are
// the ones the platform itself provides: the browser's resource library
// "SHDOCLC.DLL", which holds its context menus. Each load is counted and
// undone by FreeLibrary; the handle names the library's resources (menus,
// images) while the program holds it.

#include "platform/base/win_types.h"


HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);

namespace platform::ui {

// The module handle of the browser's resource library.
HINSTANCE BrowserResourceModule();

// How many loads of a library are not freed yet.
int LibraryLoadCount(HMODULE module);

namespace detail {
// A module whose resources are its own: a lookup under its handle finds only
// what was registered for it, never the program's resources.
bool IsForeignModule(HINSTANCE module);
void MarkForeignModule(HINSTANCE module);
}  // namespace detail

}  // namespace platform::ui
