#include "platform/ui/windowing/window.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/windowing/window_manager.h"

namespace platform::ui::detail {
namespace {

constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;

// Tears down a window and its subtree. WM_DESTROY goes from the parent down and WM_NCDESTROY comes
// from the children up: for parent P and child C the order is WM_DESTROY to P, WM_DESTROY and
// WM_NCDESTROY to C, then WM_NCDESTROY to P.
void SendDestroy(HWND h) {
  SendMessageA(h, WM_DESTROY, 0, 0);
  Window* w = Get(h);
  if (w == nullptr) return;
  // A copy, because each child removes itself from the parent's list as it goes.
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    if (Window* c = Get(child)) {
      // Makes a DestroyWindow call from one of the child's handlers return at once instead of
      // starting a second teardown.
      c->destroying = true;
      SendDestroy(child);
    }
  }
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  // The shared pointer keeps the Window valid until the end of this function, past its removal
  // from the map.
  auto keep = Find(h);
  if (!keep) return;
  Manager& m = M();
  // Cleared without further messages, since the window has already had its last one, WM_NCDESTROY.
  if (m.focus == h) m.focus = nullptr;
  if (m.active == h) m.active = nullptr;
  if (m.foreground == h) m.foreground = nullptr;
  keep->alive = false;
  // Gives back the count taken at creation; UnregisterClassA refuses a class while it is above
  // zero.
  if (keep->cls) keep->cls->windows--;
  if ((keep->style & WS_CHILD) && keep->parent != nullptr) {
    if (Window* parent = Get(keep->parent)) {
      auto& siblings = parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    }
  }
  m.windows.erase(Key(h));
}

}  // namespace

Manager& M() {
  static Manager manager;
  return manager;
}

// The raw pointer is valid only while the window stays in the map, so look it up again after
// sending a message. Null, unknown and dead handles give null.
Window* Get(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto& windows = M().windows;
  auto it = windows.find(Key(hwnd));
  if (it == windows.end() || !it->second->alive) return nullptr;
  return it->second.get();
}

// Like Get, but shares ownership: the Window outlives its removal from the map for as long as the
// caller holds the result.
std::shared_ptr<Window> Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto& windows = M().windows;
  auto it = windows.find(Key(hwnd));
  if (it == windows.end() || !it->second->alive) return nullptr;
  return it->second;
}

// Climbs parent links to the top-level window and ignores owners. A child whose parent cannot be
// found counts as its own root; an unknown handle gives null.
HWND Root(HWND hwnd) {
  Window* w = Get(hwnd);
  while (w != nullptr && (w->style & WS_CHILD) && w->parent != nullptr) {
    Window* parent = Get(w->parent);
    if (parent == nullptr) break;
    w = parent;
  }
  return w != nullptr ? w->handle : nullptr;
}

// Follows parent links only. A popup owned by `ancestor` is not its descendant, because the climb
// ends at a window without WS_CHILD.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  Window* w = Get(hwnd);
  while (w != nullptr) {
    if (w->handle == ancestor) return true;
    if (!(w->style & WS_CHILD)) return false;
    w = Get(w->parent);
  }
  return false;
}

// True when the window and its ancestors up to the top level are visible, enabled and not being
// destroyed. One hidden or disabled parent, or a broken parent chain, makes it false.
bool IsReachable(HWND hwnd) {
  Window* w = Get(hwnd);
  if (w == nullptr) return false;
  while (w != nullptr) {
    if (w->destroying || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
    if (!(w->style & WS_CHILD)) return true;
    w = Get(w->parent);
  }
  return false;
}

LRESULT NotifyParent(HWND control, WORD code) {
  Window* w = Get(control);
  if (w == nullptr || !(w->style & WS_CHILD) || w->parent == nullptr) return 0;
  const HWND parent = w->parent;
  // The id shares wParam with the code, so only its low 16 bits reach the parent: id 42 arrives as
  // LOWORD 42. The control's handle travels in lParam.
  return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                      reinterpret_cast<LPARAM>(control));
}

ControlKind KindOf(HWND hwnd) {
  Window* w = Get(hwnd);
  if (w == nullptr || !w->control) return ControlKind::kOther;
  // The style is passed along because one control can report different kinds depending on its
  // style bits.
  return w->control->Kind(w->style);
}

DialogState* DialogOf(HWND hwnd) {
  Window* w = Get(hwnd);
  return w != nullptr ? w->dialog.get() : nullptr;
}

}  // namespace platform::ui::detail

using namespace platform::ui::detail;

// --- creation and destruction ---

namespace {

// Why a window of this style cannot be made of this class and under this
// parent, or 0.
DWORD CannotCreate(const WindowClass* cls, HWND parent, DWORD style) {
  if (cls == nullptr) return ERROR_CANNOT_FIND_WND_CLASS;
  if (parent != nullptr && Get(parent) == nullptr) return ERROR_INVALID_WINDOW_HANDLE;
  if ((style & WS_CHILD) && parent == nullptr) return ERROR_TLW_WITH_WSCHILD;
  return 0;
}

// A new window's record, in the table and among its parent's children; it
// has not yet heard that it exists.
std::shared_ptr<Window> AddWindow(const std::shared_ptr<WindowClass>& cls, const CREATESTRUCTA& cs) {
  Manager& m = M();
  auto w = std::make_shared<Window>();
  w->handle = reinterpret_cast<HWND>(m.nextHandle);
  m.nextHandle += 2;
  w->cls = cls;
  w->proc = cls->proc;
  w->instance = cs.hInstance;
  const DWORD style = static_cast<DWORD>(cs.style);
  w->style = style & ~WS_VISIBLE;
  w->exStyle = cs.dwExStyle;
  if (style & WS_CHILD) {
    w->parent = cs.hwndParent;
    w->id = static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(cs.hMenu));
  } else {
    // A top-level window is owned by the top-level window of its parent.
    w->owner = cs.hwndParent != nullptr ? Root(cs.hwndParent) : nullptr;
  }
  w->rect = RECT{cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0)};
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  cls->windows++;
  m.windows[Key(w->handle)] = w;
  if (w->parent != nullptr) Get(w->parent)->children.push_back(w->handle);
  return w;
}

// Takes back a window whose WM_NCCREATE refused it, unless it is gone
// already.
void DropRefused(const std::shared_ptr<Window>& w) {
  const HWND h = w->handle;
  if (Get(h) == nullptr) return;
  w->destroying = true;
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  w->alive = false;
  w->cls->windows--;
  if (w->parent != nullptr) {
    if (Window* p = Get(w->parent)) {
      p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
    }
  }
  M().windows.erase(Key(h));
}

// Tells a created window its first size and place, and shows it when its
// style asks; the window, or nullptr when a handler destroyed it.
HWND Announce(const std::shared_ptr<Window>& w, DWORD style) {
  const HWND h = w->handle;
  if (Get(h) == nullptr) return nullptr;
  RECT client{};
  GetClientRect(h, &client);
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
  if ((style & WS_VISIBLE) && Get(h) != nullptr) ShowWindow(h, SW_SHOW);
  return Get(h) != nullptr ? h : nullptr;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = FindClass(className, instance);
  if (parent == M().desktop) parent = nullptr;
  if (const DWORD error = CannotCreate(cls.get(), parent, style); error != 0) {
    SetLastError(error);
    return nullptr;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  const std::shared_ptr<Window> w = AddWindow(cls, cs);
  if (!SendMessageA(w->handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DropRefused(w);
    return nullptr;
  }
  if (SendMessageA(w->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(w->handle);
    return nullptr;
  }
  return Announce(w, style);
}

BOOL DestroyWindow(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Destruction is already under way further up the call stack, for example when a WM_DESTROY
  // handler calls this again.
  if (w->destroying) return TRUE;
  w->destroying = true;
  Manager& m = M();
  // Owned windows go first.
  std::vector<HWND> owned;
  // Collected first, because destroying a window erases it from the map being walked.
  for (auto& [key, other] : m.windows) {
    if (other->alive && !other->destroying && other->owner == hWnd) owned.push_back(other->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (w->style & WS_VISIBLE) {
    // Cleared before focus and activation move on, so their handlers see this window as hidden.
    // The focus leaves first, while the window can still receive WM_KILLFOCUS.
    w->style &= ~WS_VISIBLE;
    MoveFocusOutOf(hWnd);
    if (!(w->style & WS_CHILD)) ActivateOtherWindow(hWnd);
  } else {
    MoveFocusOutOf(hWnd);
  }
  SendDestroy(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Get(hWnd) != nullptr ? TRUE : FALSE; }

// --- relations ---

HWND GetParent(HWND hWnd) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->style & WS_CHILD) return w->parent;
  // For a popup this reports the owner. A top-level window without WS_POPUP gets null, even when
  // it has an owner.
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Get(child);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (newParent == M().desktop) newParent = nullptr;
  HWND old = (w->style & WS_CHILD) ? w->parent : nullptr;
  if (old != nullptr) {
    if (Window* p = Get(old)) p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
  }
  // The link is kept on both sides, the handle in the child and the entry in the parent's list.
  // Only windows with WS_CHILD are attached to a new parent.
  if (newParent != nullptr && Get(newParent) != nullptr && (w->style & WS_CHILD)) {
    w->parent = newParent;
    Get(newParent)->children.push_back(child);
  } else {
    w->parent = nullptr;
  }
  // A window without a parent reports the desktop, so null is left to mean failure.
  return old != nullptr ? old : GetDesktopWindow();
}

HWND GetWindow(HWND hWnd, UINT cmd) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  // Top-level windows have no sibling list here, so the remaining commands give null for them.
  if (!(w->style & WS_CHILD) || w->parent == nullptr) return nullptr;
  Window* parent = Get(w->parent);
  if (parent == nullptr) return nullptr;
  const auto& siblings = parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), hWnd);
  if (it == siblings.end()) return nullptr;
  switch (cmd) {
    // Siblings stand in the order they were attached, because CreateWindowExA and SetParent append
    // to the list. The first is the one attached earliest.
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it + 1) != siblings.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != siblings.begin() ? *(it - 1) : nullptr;
    default: return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Get(hwnd);
  if (w == nullptr) return nullptr;
  switch (flags) {
    case GA_PARENT: return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
    case GA_ROOT: return Root(hwnd);
    case GA_ROOTOWNER: {
      HWND h = Root(hwnd);
      // Alternates between climbing to the root and stepping to its owner. For a child in a dialog
      // owned by a main window, the result is the main window.
      while (Window* r = Get(h)) {
        if (r->owner == nullptr) break;
        h = Root(r->owner);
      }
      return h;
    }
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hWnd) {
  if (parent == hWnd) return FALSE;
  return IsSelfOrDescendant(parent, hWnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  Manager& m = M();
  // Created on the first request. FindClass, WindowCount and DestroyAllWindows need no desktop, so
  // one may not exist yet when they run.
  if (m.desktop == nullptr) {
    m.desktop = CreateWindowExA(0, "#32769", "", WS_POPUP, 0, 0, kScreenWidth, kScreenHeight, nullptr, nullptr,
                                nullptr, nullptr);
    // The bit is set directly, since ShowWindow would make the desktop the active window.
    if (Window* d = Get(m.desktop)) d->style |= WS_VISIBLE;
  }
  return m.desktop;
}

HWND GetTopWindow(HWND hWnd) { return hWnd == nullptr ? nullptr : GetWindow(hWnd, GW_CHILD); }

// --- procedures ---

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Delivery is a direct call. Holding the shared pointer keeps the Window's memory alive when its
  // own procedure destroys it, for example on WM_CLOSE.
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WNDPROC proc = w->proc;
  return proc != nullptr ? proc(hWnd, msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (proc == nullptr) return 0;
  // Keeps the Window alive along the subclass chain. An unknown handle does not stop the call; the
  // procedure still runs.
  auto keep = Find(hWnd);
  return proc(hWnd, msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Get(hWnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // A name that is a resource number is not a string pointer, so it is not read as text.
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      // wParam counts the terminator, and the test above keeps the subtraction from wrapping at 0.
      // With a buffer of 16, "chained" copies 7 characters; with a buffer of 4 it copies "cha".
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are for system use and must be masked off. Closing goes
      // through WM_CLOSE, so a window that handles it can refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
  }
}

namespace {

// The window's extra bytes at index read as a T and, when a replacement is
// given, overwritten with it. Bytes beyond the extra ones (or no window at
// all) give 0 and ERROR_INVALID_INDEX.
template <class T>
T ExtraValue(Window* w, int index, const T* replacement = nullptr) {
  if (w == nullptr || index < 0 || static_cast<std::size_t>(index) + sizeof(T) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  T old = 0;
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  if (replacement != nullptr) std::memcpy(w->extra.data() + index, replacement, sizeof *replacement);
  return old;
}

// The indexes that only the pointer-sized functions reach.
bool IsPointerIndex(int index) {
  return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA;
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hWnd, int index) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  return ExtraValue<LONG_PTR>(w, index);
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(SetParent(hWnd, reinterpret_cast<HWND>(value)));
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value) != nullptr ? Root(reinterpret_cast<HWND>(value)) : nullptr;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default: break;
  }
  return ExtraValue<LONG_PTR>(w, index, &value);
}

LONG GetWindowLongA(HWND hWnd, int index) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index >= 0) return ExtraValue<LONG>(Get(hWnd), index);
  return static_cast<LONG>(GetWindowLongPtrA(hWnd, index));
}

LONG SetWindowLongA(HWND hWnd, int index, LONG value) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index >= 0) return ExtraValue<LONG>(Get(hWnd), index, &value);
  return static_cast<LONG>(SetWindowLongPtrA(hWnd, index, value));
}

// --- text ---

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
  if (Get(hWnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Null is sent as an empty string. Only a positive answer from the procedure counts as success.
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) > 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Terminated first, so the caller has an empty string even when the handle is bad or the
  // procedure writes nothing.
  buffer[0] = '\0';
  if (Get(hWnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hWnd) {
  if (Get(hWnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// --- state ---

BOOL ShowWindow(HWND hWnd, int cmd) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    // Sent while the window is still visible. The handler may destroy the window, hence the new
    // lookup before the style changes.
    SendMessageA(hWnd, WM_SHOWWINDOW, FALSE, 0);
    if ((w = Get(hWnd)) == nullptr) return wasVisible;
    w->style &= ~WS_VISIBLE;
    MoveFocusOutOf(hWnd);
    if (!(w->style & WS_CHILD)) ActivateOtherWindow(hWnd);
    return wasVisible;
  }
  if (!wasVisible) {
    SendMessageA(hWnd, WM_SHOWWINDOW, TRUE, 0);
    if ((w = Get(hWnd)) == nullptr) return wasVisible;
    w->style |= WS_VISIBLE;
  }
  // A shown top-level window is activated even if it was visible before, unless the command asks
  // for no activation. The return value tells the earlier visibility, not success.
  if (!(w->style & WS_CHILD) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_MINIMIZE) {
    SetActiveWindow(hWnd);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd) {
  Window* w = Get(hWnd);
  if (w == nullptr) return FALSE;
  while (w != nullptr) {
    // One hidden ancestor hides the window, so a visible child in a hidden parent gives FALSE.
    // Unlike IsReachable, this ignores WS_DISABLED.
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
    w = Get(w->parent);
  }
  return FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  Window* w = Get(hWnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessageA(hWnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // Set before the focus is taken away, so a WM_KILLFOCUS handler already finds the window
    // disabled.
    w->style |= WS_DISABLED;
    // A disabled window cannot keep the focus.
    if (M().focus == hWnd) SetFocus(nullptr);
    SendMessageA(hWnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Window* w = Get(hWnd);
  // Looks at the window's own flag; a child of a disabled parent still counts as enabled here,
  // while IsReachable checks the whole chain.
  return (w != nullptr && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

// Nothing is painted, so both calls merely tell whether the handle is alive.
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) { return IsWindow(hWnd); }
BOOL UpdateWindow(HWND hWnd) { return IsWindow(hWnd); }

namespace platform::ui {

void DestroyAllWindows() {
  Manager& m = M();
  std::vector<HWND> tops;
  for (auto& [key, w] : m.windows) {
    // The desktop stays for later use. Children are left out because they go with their parents.
    if (w->alive && !(w->style & WS_CHILD) && w->handle != m.desktop) tops.push_back(w->handle);
  }
  for (HWND h : tops) {
    // A window in the list may already have been destroyed together with its owner.
    if (IsWindow(h)) DestroyWindow(h);
  }
  m.active = m.foreground = m.focus = nullptr;
}

int WindowCount() {
  Manager& m = M();
  int n = 0;
  for (auto& [key, w] : m.windows) {
    // The desktop is created on demand, so counting it would make the result depend on whether
    // something had asked for it.
    if (w->alive && w->handle != m.desktop) ++n;
  }
  return n;
}

}  // namespace platform::ui
