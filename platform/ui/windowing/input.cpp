/*
 * Turns simulated clicks, keys and text into the messages a window would receive. A key passes the
 * keyboard hooks first, then changes the recorded key state, then goes to the dialog manager, and
 * only if that leaves it becomes WM_KEYDOWN followed by WM_CHAR. Handlers may destroy, disable or
 * refocus windows at each step, so targets are checked again between messages.
 */
#include "platform/ui/windowing/input.h"

#include "platform/ui/windowing/keyboard_internal.h"
#include "platform/ui/windowing/keys.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::input {
namespace {

// The flags of characters typed without a key.
constexpr LPARAM kTypedBits = 1;

// Without a focus window keys go to the active one; the result is null when there is neither.
HWND KeyTarget() {
  HWND focus = GetFocus();
  return focus != nullptr ? focus : GetActiveWindow();
}

// The dialog manager's part: true when it took the key.
bool DialogKey(HWND target, UINT vk) {
  HWND dlg = detail::DialogOfWindow(target);
  if (dlg == nullptr) return false;
  // The control is asked first, so one that wants all keys, or Tab, keeps them from the dialog
  // manager.
  const LRESULT code = SendMessageA(target, WM_GETDLGCODE, vk, 0);
  if (code & DLGC_WANTALLKEYS) return false;
  switch (vk) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      detail::DialogTab(dlg, detail::KeyIsDown(VK_SHIFT));
      return true;
    case VK_RETURN: return detail::DialogEnter(dlg);
    case VK_ESCAPE: return detail::DialogEscape(dlg);
    default: return false;
  }
}

// Packs the lParam of a key message: repeat count in the low word, scan code from bit 16, then the
// flag bits. A release always has a count of 1 and both the repeat and up bits.
LPARAM KeyFlags(UINT vk, bool down, WORD repeat, UINT scanCode, bool extended) {
  LPARAM flags = down ? repeat : 1;
  flags |= static_cast<LPARAM>(scanCode & 0xFF) << 16;
  if (extended) flags |= KF_EXTENDED_BIT;
  // The key state is still the one before this event, so for Alt itself the direction of the event
  // decides.
  const bool alt = detail::MessageKey(vk) == VK_MENU ? down : detail::KeyIsDown(VK_MENU);
  if (alt) flags |= KF_ALTDOWN_BIT;
  // A press of a key already recorded as down is an auto-repeat.
  if (!down || detail::KeyIsDown(detail::PhysicalKey(vk))) flags |= KF_REPEAT_BIT;
  if (!down) flags |= KF_UP_BIT;
  return flags;
}

// ToAscii packs up to two characters, low byte first: 0x6261 sends 'a', then 'b'. A count of zero
// or less sends nothing, and the loop stops if a handler destroys the target.
void SendChars(HWND target, UINT vk, LPARAM flags) {
  BYTE state[256];
  GetKeyboardState(state);
  WORD chars = 0;
  const int n = ToAscii(vk, 0, state, &chars, 0);
  for (int i = 0; i < n && IsWindow(target); ++i) {
    SendMessageA(target, WM_CHAR, static_cast<WPARAM>((chars >> (8 * i)) & 0xFF), flags);
  }
}

void Deliver(UINT vk, bool down, WORD repeat, UINT scanCode, bool extended) {
  const UINT key = detail::MessageKey(vk);
  const LPARAM flags = KeyFlags(vk, down, repeat, scanCode, extended);
  // A hook that returns nonzero swallows the key, so neither the key state nor a window sees it.
  if (detail::RunKeyboardHooks(HC_ACTION, key, flags) != 0) return;
  // Recorded before any message, so handlers that ask for the key state see this key included,
  // even if no window can receive it.
  detail::SetKeyDown(vk, down);
  HWND target = KeyTarget();
  if (target == nullptr || !detail::IsReachable(detail::Root(target))) return;
  if (!down) {
    SendMessageA(target, WM_KEYUP, key, flags);
    return;
  }
  if (DialogKey(target, key) || !IsWindow(target)) return;
  SendMessageA(target, WM_KEYDOWN, key, flags);
  SendChars(target, key, flags);
}

}  // namespace

// False means only that the target could not be reached at the start; a click that gets lost on
// the way still returns true.
bool Click(HWND target) {
  if (!detail::IsReachable(target)) return false;
  HWND h = target;
  // A transparent window passes the click to its parent; a top-level one has none to pass it to.
  while (SendMessageA(h, WM_NCHITTEST, 0, 0) == HTTRANSPARENT) {
    h = (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
    if (h == nullptr) return true;
  }
  HWND root = detail::Root(h);
  if (root != GetActiveWindow()) SetActiveWindow(root);
  // Activation runs handlers that may have disabled or closed the window.
  if (!detail::IsReachable(h)) return true;
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // What the press did (a dialog that ended, a button that was disabled)
  // decides whether the release still reaches it.
  if (detail::IsReachable(h)) SendMessageA(h, WM_LBUTTONUP, 0, 0);
  return true;
}

void DeliverKey(UINT vk, bool down, WORD repeat) {
  Deliver(vk, down, repeat, detail::ScanCodeOf(vk), detail::IsExtendedKey(vk));
}

void DeliverKey(UINT vk, bool down, WORD repeat, UINT scanCode) {
  Deliver(vk, down, repeat, scanCode, detail::IsExtendedKey(vk));
}

void PressKey(UINT vk, UINT modifiers) {
  // Presses only modifiers that are not yet down, so the releases at the end never let go of one
  // the caller is holding.
  const bool control = (modifiers & kControl) && !detail::KeyIsDown(VK_CONTROL);
  const bool shift = (modifiers & kShift) && !detail::KeyIsDown(VK_SHIFT);
  if (control) DeliverKey(VK_CONTROL, true);
  if (shift) DeliverKey(VK_SHIFT, true);
  DeliverKey(vk, true);
  DeliverKey(vk, false);
  if (shift) DeliverKey(VK_SHIFT, false);
  if (control) DeliverKey(VK_CONTROL, false);
}

void PressKeypadKey(int digit, UINT modifiers) {
  static const UINT kCursorKeys[] = {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT,
                                     VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};
  if (digit < 0 || digit > 9) return;
  const bool control = (modifiers & kControl) && !detail::KeyIsDown(VK_CONTROL);
  const bool shift = (modifiers & kShift) && !detail::KeyIsDown(VK_SHIFT);
  if (control) DeliverKey(VK_CONTROL, true);
  if (shift) DeliverKey(VK_SHIFT, true);
  const UINT pad = VK_NUMPAD0 + static_cast<UINT>(digit);
  const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  // Decided after Shift has gone down, because Shift cancels NumLock. With NumLock on, 7 gives
  // VK_NUMPAD7; with Shift or without NumLock it gives VK_HOME. The scan code stays that of the
  // pad key in both cases.
  const UINT vk = numLock && !detail::KeyIsDown(VK_SHIFT) ? pad : kCursorKeys[digit];
  // The keypad's own keys are never extended keys, whatever they carry.
  Deliver(vk, true, 1, detail::ScanCodeOf(pad), false);
  Deliver(vk, false, 1, detail::ScanCodeOf(pad), false);
  if (shift) DeliverKey(VK_SHIFT, false);
  if (control) DeliverKey(VK_CONTROL, false);
}

// Shows the hooks a key that is not being removed from the queue: their answer is ignored, and no
// state changes.
void PeekKey(UINT vk, bool down) {
  const LPARAM flags = KeyFlags(vk, down, 1, detail::ScanCodeOf(vk), detail::IsExtendedKey(vk));
  detail::RunKeyboardHooks(HC_NOREMOVE, detail::MessageKey(vk), flags);
}

void TypeText(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      PressKey(VK_RETURN);
      continue;
    }
    if (c == '\b') {
      PressKey(VK_BACK);
      continue;
    }
    // Looked up for every character, since the previous one may have moved the focus or closed the
    // window.
    HWND target = KeyTarget();
    if (target == nullptr || !detail::IsReachable(detail::Root(target))) return;
    // The cast keeps bytes above 0x7F from being sign-extended into a huge character code.
    SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), kTypedBits);
  }
}

// GetKeyState sets the top bit of its result for a held key, which makes it negative.
bool IsKeyDown(UINT vk) { return GetKeyState(static_cast<int>(vk)) < 0; }

}  // namespace platform::ui::input
