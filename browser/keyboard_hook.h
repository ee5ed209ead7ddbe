#pragma once
// Ctrl+1 and Ctrl+2: one keyboard hook per process for every thread of the
// desktop, installed by the first page processed in the process.

#include "platform/base/win_types.h"
#include "platform/ui/windowing/keyboard.h"

class Cmorvidex;

extern HHOOK g_hKeyboardHook;
extern BYTE g_bKeyboardHookInstalled;

LRESULT KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// Removes the hook once no browser helper of the process is registered, so
// that no key reaches a helper that is gone or a module that unloads.
void RemoveKeyboardHookIfUnused();

// What a shortcut runs on the foreground window's helper: its
// DoFormCommand unless a test puts something else here (nullptr puts it
// back).
using ShortcutCommand = HRESULT (*)(Cmorvidex* helper, int nCommand, int nQuiet, int nTrigger);
void SetShortcutCommandForTesting(ShortcutCommand command);
