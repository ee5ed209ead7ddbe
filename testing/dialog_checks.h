#pragma once
// Checks shared by the tests of the program's dialogs.

#include "platform/ui/winuser.h"

namespace testing_support {

// A visible top-level window standing in for the browser, made the active
// window; the caller destroys it.
HWND MakeActiveBrowserWindow();

// The dialog has `parent` as its parent and sits centred on it.
void ExpectCentredOn(HWND dialog, HWND parent);

}  // namespace testing_support
