#pragma once
// A person's input: clicks on windows and keys pressed, delivered as the
// platform delivers them. Keys go to the focus window, through the dialog
// manager when the focus is in a dialog (Tab, Enter and Esc move the focus,
// press the default button and cancel). Backends turn what a person does
// into these calls; tests use them through the scripted backend.

#include <string_view>

#include "platform/ui/windowing/window.h"

namespace platform::ui::input {

// Modifier keys held during a key press.
constexpr UINT kShift = 1;
constexpr UINT kControl = 2;

// A left click on a window. A window that lets clicks through (a plain
// label, a group box) passes it to the window beneath. False when the window
// cannot take input (hidden, disabled, or in a disabled window).
bool Click(HWND target);
// One key going down (again, when it is held: auto-repeat) or up, as the
// keyboard gives it: the keyboard hooks hear of it first (platform/ui/
// keyboard.h) and may swallow it; then the key state changes and the focus
// window gets WM_KEYDOWN and the character the key gives (WM_CHAR), or
// WM_KEYUP. In a dialog, Tab, Enter and Esc going down are the dialog
// manager's. The flags carry `repeat` and the key's own scan code, or
// `scanCode` where given (input injected by a program carries 0).
void DeliverKey(UINT vk, bool down, WORD repeat = 1);
void DeliverKey(UINT vk, bool down, WORD repeat, UINT scanCode);
// A key pressed and released, with the modifiers that are not held already
// pressed before it and released after it.
void PressKey(UINT vk, UINT modifiers = 0);
// A digit key of the numeric keypad pressed and released: with Num Lock on
// (and no Shift) it is VK_NUMPAD0 to VK_NUMPAD9, else the cursor key it
// carries (VK_END for 1, VK_DOWN for 2...).
void PressKeypadKey(int digit, UINT modifiers = 0);
// A program looks at a key without taking it: the hooks hear of it with
// HC_NOREMOVE and nothing else happens.
void PeekKey(UINT vk, bool down);
// Characters typed at the focus window as an input method gives them (no
// keys, so no hooks); '\n' is the Enter key, '\b' Backspace.
void TypeText(std::string_view text);

// Whether a key is held down now (GetKeyState's high bit).
bool IsKeyDown(UINT vk);

}  // namespace platform::ui::input
