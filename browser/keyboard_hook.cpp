#include "browser/keyboard_hook.h"

#include "browser/morvidex.h"

HHOOK g_hKeyboardHook = nullptr;
BYTE g_bKeyboardHookInstalled = 0;

LRESULT KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(g_hKeyboardHook, nCode, wParam, lParam);
}

void RemoveKeyboardHookIfUnused() {}

HRESULT Cmorvidex::InstallKeyboardHook() { return S_OK; }
