/*
 * Turns clicks and key presses into the window messages a real device would cause. A key goes from
 * the focus window through DialogKey and, if the dialog doesn't take it, on to Deliver; plain
 * characters skip that path and arrive as a bare WM_CHAR. Handlers run inside SendMessageA and may
 * close windows, so the code checks its target again between steps.
 */
#include "platform/ui/input.h"

#include "platform/ui/keys.h"
#include "platform/ui/window_internal.h"

namespace platform::ui::input {
namespace {

// Entries are set only while PressKey runs, so handlers called during a key press can ask
// IsKeyDown about modifiers.
bool g_down[256] = {};

// The key message lParam: repeat count 1, and for a release the previous
// state and transition bits.
constexpr LPARAM kKeyDownBits = 1;
constexpr LPARAM kKeyUpBits = static_cast<LPARAM>(0xC0000001u);

char CharOfKey(UINT vk) {
  switch (vk) {
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return '\x1b';
    case VK_SPACE: return ' ';
    default: return 0;
  }
}

HWND KeyTarget() {
  HWND focus = GetFocus();
  return focus != nullptr ? focus : GetActiveWindow();
}

// The dialog manager's part: true when it took the key.
bool DialogKey(HWND target, UINT vk, UINT modifiers) {
  HWND dlg = detail::DialogOfWindow(target);
  if (dlg == nullptr) return false;
  // The focused control has the first say: DLGC_WANTALLKEYS keeps Enter and Esc from the dialog
  // too, DLGC_WANTTAB only Tab.
  const LRESULT code = SendMessageA(target, WM_GETDLGCODE, vk, 0);
  if (code & DLGC_WANTALLKEYS) return false;
  switch (vk) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      detail::DialogTab(dlg, (modifiers & kShift) != 0);
      return true;
    case VK_RETURN: return detail::DialogEnter(dlg);
    case VK_ESCAPE: return detail::DialogEscape(dlg);
    default: return false;
  }
}

void Deliver(HWND target, UINT vk) {
  SendMessageA(target, WM_KEYDOWN, vk, kKeyDownBits);
  const char c = CharOfKey(vk);
  if (c != 0 && IsWindow(target)) SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), kKeyDownBits);
  if (IsWindow(target)) SendMessageA(target, WM_KEYUP, vk, kKeyUpBits);
}

}  // namespace

bool Click(HWND target) {
  if (!detail::IsReachable(target)) return false;
  HWND h = target;
  while (SendMessageA(h, WM_NCHITTEST, 0, 0) == HTTRANSPARENT) {
    // GetParent gives the owner for a popup window, and a click must not fall through to that,
    // hence the WS_CHILD test.
    h = (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
    if (h == nullptr) return true;
  }
  HWND root = detail::Root(h);
  if (root != GetActiveWindow()) SetActiveWindow(root);
  if (!detail::IsReachable(h)) return true;
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // What the press did (a dialog that ended, a button that was disabled)
  // decides whether the release still reaches it.
  if (detail::IsReachable(h)) SendMessageA(h, WM_LBUTTONUP, 0, 0);
  return true;
}

void PressKey(UINT vk, UINT modifiers) {
  if (modifiers & kShift) g_down[VK_SHIFT] = true;
  if (modifiers & kControl) g_down[VK_CONTROL] = true;
  g_down[vk & 0xFF] = true;
  HWND target = KeyTarget();
  if (target != nullptr && detail::IsReachable(detail::Root(target)) && !DialogKey(target, vk, modifiers) &&
      IsWindow(target)) {
    Deliver(target, vk);
  }
  g_down[vk & 0xFF] = false;
  g_down[VK_SHIFT] = false;
  g_down[VK_CONTROL] = false;
}

void TypeText(std::string_view text) {
  // The target is looked up for each character, since a handler may move the focus; the rest of
  // the text is dropped once no window can take it.
  for (char c : text) {
    if (c == '\n') {
      PressKey(VK_RETURN);
      continue;
    }
    if (c == '\b') {
      PressKey(VK_BACK);
      continue;
    }
    HWND target = KeyTarget();
    if (target == nullptr || !detail::IsReachable(detail::Root(target))) return;
    SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), kKeyDownBits);
  }
}

bool IsKeyDown(UINT vk) { return g_down[vk & 0xFF]; }

}  // namespace platform::ui::input
