#include "browser/keyboard_hook.h"

#include <cstdint>

#include "browser/browser_helper_table.h"
#include "browser/morvidex.h"
#include "database/module_instance.h"
#include "platform/ui/windowing/window.h"

HHOOK g_hKeyboardHook = nullptr;
BYTE g_bKeyboardHookInstalled = 0;

namespace {

ShortcutCommand g_pfnShortcutCommand = nullptr;

// The character a key gives without Ctrl, or 0 when it gives none (or more
// than one).
char PlainCharacter(WPARAM vk) {
  BYTE state[256] = {};
  if (!GetKeyboardState(state)) return 0;
  // With Ctrl down the translation would give a control code.
  state[VK_CONTROL] = 0;
  WORD character = 0;
  if (ToAscii(static_cast<UINT>(vk), 0, state, &character, 0) != 1) return 0;
  return static_cast<char>(character & 0xFF);
}

void RunShortcut(int command) {
  Cmorvidex* helper = g_BrowserHelpers.FindByWindow(GetForegroundWindow());
  if (helper == nullptr) return;
  // The command may pump messages in its boxes; the window can close and
  // let the helper go meanwhile.
  CComPtr<IDispatch> keep(static_cast<Imorvidex*>(helper));
  if (g_pfnShortcutCommand != nullptr) {
    g_pfnShortcutCommand(helper, command, form_command::kNotQuiet, form_command::kByUser);
  } else {
    helper->DoFormCommand(command, form_command::kNotQuiet, form_command::kByUser);
  }
}

}  // namespace

LRESULT KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode < 0) return CallNextHookEx(g_hKeyboardHook, nCode, wParam, lParam);
  // Every key going up, and a key going down only with no scan code, no
  // flags and a small repeat count; so a held key does nothing until it is
  // released.
  if (nCode == HC_ACTION && static_cast<std::int32_t>(lParam) < 16 && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    switch (PlainCharacter(wParam)) {
      case '1': RunShortcut(form_command::kRecall); break;
      case '2': RunShortcut(form_command::kRecord); break;
      default: break;
    }
  }
  // The browser and the other hooks see the keys as well.
  return CallNextHookEx(g_hKeyboardHook, nCode, wParam, lParam);
}

void RemoveKeyboardHookIfUnused() {
  if (!g_BrowserHelpers.IsEmpty()) return;
  if (g_hKeyboardHook != nullptr) UnhookWindowsHookEx(g_hKeyboardHook);
  g_hKeyboardHook = nullptr;
  g_bKeyboardHookInstalled = 0;
}

void SetShortcutCommandForTesting(ShortcutCommand command) { g_pfnShortcutCommand = command; }

HRESULT Cmorvidex::InstallKeyboardHook() {
  // The handle says so too: a second hook would run every shortcut twice.
  if (g_bKeyboardHookInstalled || g_hKeyboardHook != nullptr) return S_OK;
  g_hKeyboardHook = SetWindowsHookExA(WH_KEYBOARD, &KeyboardHookProc, g_hModuleInstance, 0);
  return g_hKeyboardHook != nullptr ? S_OK : E_FAIL;
}
