#pragma once
// The keyboard's own records, for input delivery in this layer only.

#include "platform/ui/windowing/keyboard.h"

namespace platform::ui::detail {

// The virtual key messages carry for a key: a left or right modifier
// (VK_LCONTROL) is reported as the modifier (VK_CONTROL).
UINT MessageKey(UINT vk);
// The scan code of a key on the keyboard, and whether it is an extended key.
UINT ScanCodeOf(UINT vk);
bool IsExtendedKey(UINT vk);
// Whether the key is down in the thread's key state.
bool KeyIsDown(UINT vk);
// The key of the keyboard a key code stands for: the left one for a
// modifier (VK_CONTROL is VK_LCONTROL), else the key itself.
UINT PhysicalKey(UINT vk);
// Records a key going down or up: the down bit, and the toggle bit on each
// press.
void SetKeyDown(UINT vk, bool down);
// Runs the hook chain for one notification; the chain's result (nonzero
// swallows the key).
LRESULT RunKeyboardHooks(int code, WPARAM vk, LPARAM flags);

}  // namespace platform::ui::detail
