#pragma once
// The keyboard: hooks that hear of every key before the focus window does,
// the key state that the delivered keys leave behind, and the translation of
// a key into the character it gives on the keyboard layout in use.
//
// Keys come in through platform/ui/windowing/input.h (DeliverKey, PressKey). For each
// key the hooks run first, the one installed last first; a hook passes the
// key on with CallNextHookEx, and a nonzero result of the chain swallows it.
// Only then is the key state changed and the key sent to the focus window,
// so a hook reads with GetKeyState the state from before its own key (the
// modifiers held with it are down).

#include "platform/base/win_types.h"
#include "platform/ui/windowing/keys.h"

using PBYTE = BYTE*;
using LPWORD = WORD*;

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_KEYBOARD = 2;

// Hook codes.
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;

// Errors of the hook functions.
constexpr LONG ERROR_INVALID_HOOK_HANDLE = 1404;
constexpr LONG ERROR_INVALID_HOOK_FILTER = 1426;
constexpr LONG ERROR_INVALID_FILTER_PROC = 1427;
constexpr LONG ERROR_HOOK_NEEDS_HMOD = 1428;

// The keystroke flags a keyboard hook and WM_KEYDOWN/WM_KEYUP carry in
// lParam: repeat count in bits 0-15, scan code in 16-23, then these.
constexpr LPARAM KF_EXTENDED_BIT = LPARAM{1} << 24;
constexpr LPARAM KF_ALTDOWN_BIT = LPARAM{1} << 29;
constexpr LPARAM KF_REPEAT_BIT = LPARAM{1} << 30;  // the key was down before
constexpr LPARAM KF_UP_BIT = LPARAM{1} << 31;      // transition: the key goes up

// Only WH_KEYBOARD for every thread of the desktop (dwThreadId 0) is
// offered; such a hook needs the module handle of its procedure.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
// Passes a notification on to the next hook of the chain and returns its
// result; 0 past the last hook. hhk is not needed to find the next one.
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

// High bit: the key is down. Low bit: it is toggled (Caps Lock, Num Lock).
SHORT GetKeyState(int nVirtKey);
// The state of all 256 keys in the same form (0x80 down, 0x01 toggled).
BOOL GetKeyboardState(PBYTE lpKeyState);
// The character a key gives with the given key state (its VK_SHIFT,
// VK_CONTROL, VK_MENU, VK_CAPITAL entries): 1 with the character in
// *lpChar, 0 when the key gives none. A letter beyond ASCII (é on the
// French layout) is given as its two UTF-8 bytes, the first in the low
// byte, and the result is 2. The virtual key alone decides; the scan code
// and flags are not needed.
int ToAscii(UINT uVirtKey, UINT uScanCode, const BYTE* lpKeyState, LPWORD lpChar, UINT uFlags);

namespace platform::ui {

enum class KeyboardLayout {
  kUnitedStates,  // the default
  kFrench,        // AZERTY: the digits need Shift
};
void SetKeyboardLayout(KeyboardLayout layout);
KeyboardLayout CurrentKeyboardLayout();

// Lets SetWindowsHookExA fail (ERROR_ACCESS_DENIED) while set.
void FailKeyboardHookInstalls(bool fail);
// Hooks installed now.
int KeyboardHookCount();
// Every key up, nothing toggled, no hook, the default layout, no failure:
// the keyboard as a test starts with it.
void ResetKeyboard();

}  // namespace platform::ui
