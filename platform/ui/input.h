#pragma once
// A person's input: clicks on windows and keys pressed, delivered as the
// platform delivers them. Keys go to the focus window, through the dialog
// manager when the focus is in a dialog (Tab, Enter and Esc move the focus,
// press the default button and cancel). Backends turn what a person does
// into these calls; tests use them through the scripted backend.

#include <string_view>

#include "platform/ui/window.h"

namespace platform::ui::input {

// Modifier keys held during a key press.
constexpr UINT kShift = 1;
constexpr UINT kControl = 2;

// A left click on a window. A window that lets clicks through (a plain
// label, a group box) passes it to the window beneath. False when the window
// cannot take input (hidden, disabled, or in a disabled window).
bool Click(HWND target);
// A key pressed and released, as the focus window receives it.
void PressKey(UINT vk, UINT modifiers = 0);
// Characters typed at the focus window; '\n' is the Enter key, '\b'
// Backspace.
void TypeText(std::string_view text);

// Whether a key is held down now (modifiers during PressKey).
bool IsKeyDown(UINT vk);

}  // namespace platform::ui::input
