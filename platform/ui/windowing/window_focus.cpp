// Activation and the keyboard focus, and where they go when their window
// is hidden or destroyed.

#include "platform/ui/windowing/window_manager.h"

namespace platform::ui::detail {

void ActivateOtherWindow(HWND leaving) {
  Manager& m = M();
  if (m.active != leaving) return;
  Window* w = Get(leaving);
  HWND next = nullptr;
  if (w != nullptr && w->owner != nullptr) {
    Window* owner = Get(w->owner);
    if (owner != nullptr && !owner->destroying && (owner->style & WS_VISIBLE)) next = w->owner;
  }
  SetActiveWindow(next);
  if (next == nullptr && m.active == leaving) {
    // Nothing else to activate; the leaving window keeps no activation.
    m.active = nullptr;
    m.foreground = nullptr;
  }
}

// The focus leaves a window that is hidden or destroyed: to its parent, or
// nowhere.
void MoveFocusOutOf(HWND h) {
  Manager& m = M();
  if (m.focus == nullptr || !IsSelfOrDescendant(h, m.focus)) return;
  Window* w = Get(h);
  HWND parent = (w != nullptr && (w->style & WS_CHILD)) ? w->parent : nullptr;
  if (parent != nullptr && Get(parent) != nullptr && !Get(parent)->destroying) {
    SetFocus(parent);
  } else {
    SetFocus(nullptr);
  }
}

}  // namespace platform::ui::detail

using namespace platform::ui::detail;

HWND GetActiveWindow() { return M().active; }
HWND GetForegroundWindow() { return M().foreground; }
HWND GetFocus() { return M().focus; }

namespace {

int g_activatingForFocus = 0;

HWND ActivateImpl(HWND hWnd, bool forFocus) {
  Manager& m = M();
  if (hWnd != nullptr) {
    hWnd = Root(hWnd);
    if (hWnd == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  HWND old = m.active;
  if (old == hWnd) return old;
  m.active = hWnd;
  m.foreground = hWnd;
  if (old != nullptr && Get(old) != nullptr) {
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
  }
  if (hWnd != nullptr && Get(hWnd) != nullptr && m.active == hWnd) {
    if (forFocus) ++g_activatingForFocus;
    SendMessageA(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    if (forFocus) --g_activatingForFocus;
    // The focus follows the activation when nobody placed it inside.
    if (!forFocus && m.active == hWnd && Get(hWnd) != nullptr &&
        (m.focus == nullptr || Root(m.focus) != hWnd)) {
      SetFocus(hWnd);
    }
  } else if (hWnd == nullptr && m.focus != nullptr) {
    SetFocus(nullptr);
  }
  return old;
}

}  // namespace

namespace platform::ui::detail {
bool ActivationIsForFocus() { return g_activatingForFocus > 0; }
}  // namespace platform::ui::detail

HWND SetActiveWindow(HWND hWnd) {
  if (hWnd != nullptr && Get(hWnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return ActivateImpl(hWnd, false);
}

BOOL SetForegroundWindow(HWND hWnd) {
  if (Get(hWnd) == nullptr) return FALSE;
  ActivateImpl(hWnd, false);
  M().foreground = Root(hWnd);
  return TRUE;
}

HWND SetFocus(HWND hWnd) {
  Manager& m = M();
  HWND previous = m.focus;
  if (hWnd == nullptr) {
    if (previous == nullptr) return nullptr;
    m.focus = nullptr;
    if (Get(previous) != nullptr) SendMessageA(previous, WM_KILLFOCUS, 0, 0);
    return previous;
  }
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (previous == hWnd) return previous;
  HWND root = Root(hWnd);
  if (root != m.active) {
    ActivateImpl(root, true);
    if (Get(hWnd) == nullptr) return nullptr;
    previous = m.focus;
    if (previous == hWnd) return previous;
  }
  // The new focus is set before the old window hears that it lost it; a
  // handler of WM_KILLFOCUS that moves the focus again wins.
  m.focus = hWnd;
  if (previous != nullptr && Get(previous) != nullptr) {
    SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  }
  if (m.focus != hWnd || Get(hWnd) == nullptr) return previous;
  SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}
