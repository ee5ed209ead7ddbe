// Where windows are: their frames, rectangles and the coordinates between
// them, and the screen they are on.

#include <algorithm>

#include "platform/ui/windowing/window_manager.h"

namespace platform::ui::detail {

Frame FrameOf(DWORD style, DWORD exStyle) {
  Frame f;
  if ((style & WS_CAPTION) == WS_CAPTION || (style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) {
    f.border = 3;
  } else if (style & WS_BORDER) {
    f.border = 1;
  }
  if (exStyle & WS_EX_CLIENTEDGE) f.border += 2;
  if ((style & WS_CAPTION) == WS_CAPTION) f.caption = 19;
  return f;
}

// The screen position of a window's client origin.
POINT ClientOrigin(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if ((w.style & WS_CHILD) && w.parent != nullptr) {
    if (Window* parent = Get(w.parent)) {
      POINT po = ClientOrigin(*parent);
      p.x += po.x;
      p.y += po.y;
    }
  }
  Frame f = FrameOf(w.style, w.exStyle);
  p.x += f.border;
  p.y += f.border + f.caption;
  return p;
}

RECT ScreenRect(const Window& w) {
  RECT r = w.rect;
  if ((w.style & WS_CHILD) && w.parent != nullptr) {
    if (Window* parent = Get(w.parent)) {
      POINT po = ClientOrigin(*parent);
      r.left += po.x;
      r.right += po.x;
      r.top += po.y;
      r.bottom += po.y;
    }
  }
  return r;
}

}  // namespace platform::ui::detail

using namespace platform::ui::detail;

BOOL GetWindowRect(HWND hWnd, LPRECT out) {
  Window* w = Get(hWnd);
  if (w == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *out = ScreenRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT out) {
  Window* w = Get(hWnd);
  if (w == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Frame f = FrameOf(w->style, w->exStyle);
  const LONG width = w->rect.right - w->rect.left - 2 * f.border;
  const LONG height = w->rect.bottom - w->rect.top - 2 * f.border - f.caption;
  *out = RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
  return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    r = RECT{x, y, x + width, y + height};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  const bool moved = r.left != w->rect.left || r.top != w->rect.top;
  const bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                     (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  if (sized) {
    RECT client{};
    GetClientRect(hWnd, &client);
    SendMessageA(hWnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  if (moved && Get(hWnd) != nullptr) {
    SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
  }
  if ((w = Get(hWnd)) == nullptr) return TRUE;
  if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    if (!(w->style & WS_CHILD) && !(flags & SWP_NOACTIVATE)) SetActiveWindow(hWnd);
  } else if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    MoveFocusOutOf(hWnd);
    if (!(w->style & WS_CHILD)) ActivateOtherWindow(hWnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p) {
  Window* w = Get(hWnd);
  if (w == nullptr || p == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p) {
  Window* w = Get(hWnd);
  if (w == nullptr || p == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT of{0, 0};
  POINT ot{0, 0};
  if (from != nullptr && from != M().desktop) ClientToScreen(from, &of);
  if (to != nullptr && to != M().desktop) ClientToScreen(to, &ot);
  const LONG dx = of.x - ot.x;
  const LONG dy = of.y - ot.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy))));
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD exStyle) {
  if (r == nullptr) return FALSE;
  Frame f = FrameOf(style, exStyle);
  r->left -= f.border;
  r->right += f.border;
  r->top -= f.border + f.caption;
  r->bottom += f.border;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
  if (action == SPI_GETWORKAREA && param != nullptr) {
    *static_cast<RECT*>(param) = RECT{0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  return FALSE;
}
