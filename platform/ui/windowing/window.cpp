/*
 * Models Win32 window classes, windows, messages, focus and activation in memory, with a fixed
 * screen size and no painting. The state sits in one Manager: CreateWindowExA resolves a class,
 * enters a Window under a new handle and sends the creation messages, and SendMessageA looks a
 * handle up and calls its procedure directly. Procedures can destroy windows or move the focus
 * while a call is still running. Code that goes on after a message therefore looks the handle up
 * again, or holds the shared pointer from Find to keep the Window's memory alive.
 */
#include "platform/ui/windowing/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/strings.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;

// The map owns the windows, while the active, foreground, focus and desktop entries are bare
// handles. A handle that has gone stale resolves to null through Get instead of dangling. Handle
// values rise by 2 from 0x10010 and are not reused, so an old handle cannot come to mean a newer
// window.
struct Manager {
  std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
  std::uintptr_t nextHandle = 0x10010;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC100;
  bool systemClassesRegistered = false;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND focus = nullptr;
  HWND desktop = nullptr;
};

Manager& M() {
  static Manager manager;
  return manager;
}

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// Writes to the manager's list directly, because it runs while Classes() is still filling that
// list. CS_GLOBALCLASS makes the class visible to every module instance in FindClass.
void AddSystemClass(const char* name, ATOM atom, WNDPROC proc, int wndExtra, UINT style = 0) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = atom;
  cls->proc = proc;
  cls->wndExtra = wndExtra;
  cls->style = style | CS_GLOBALCLASS;
  cls->system = true;
  M().classes.push_back(std::move(cls));
}

LRESULT DesktopProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, msg, wp, lp); }

std::vector<std::shared_ptr<WindowClass>>& Classes() {
  Manager& m = M();
  if (!m.systemClassesRegistered) {
    // Set before the classes are added, so the list is filled on the first call and not again.
    m.systemClassesRegistered = true;
    AddSystemClass("#32769", 0x8001, &DesktopProc, 0);
    // Dialog windows need DLGWINDOWEXTRA bytes of their own; CreateWindowExA allocates them from
    // this count.
    AddSystemClass("#32770", 0x8002, &DefDlgProcA, DLGWINDOWEXTRA);
    AddSystemClass("Button", 0xC001, &ButtonWndProc, 0, CS_DBLCLKS);
    AddSystemClass("Edit", 0xC002, &EditWndProc, 0, CS_DBLCLKS);
    AddSystemClass("Static", 0xC003, &StaticWndProc, 0);
    AddSystemClass("ListBox", 0xC004, &ListBoxWndProc, 0, CS_DBLCLKS);
    AddSystemClass("ComboBox", 0xC005, &ComboBoxWndProc, 0, CS_DBLCLKS);
    AddSystemClass("ToolbarWindow32", 0xC006, &ToolbarWndProc, 0, CS_DBLCLKS);
  }
  return m.classes;
}

// Resolves a class as the platform does: the module's own class first, then
// global and system classes.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance) {
  auto& classes = Classes();
  auto matches = [&](const WindowClass& c) {
    // Must come before the atom test: a null pointer has the value 0 and would pass IS_INTRESOURCE
    // as atom 0.
    if (name == nullptr) return false;
    // A class may be named by its atom, carried in the low word of the pointer. Otherwise the
    // names are compared without case, so "EDIT" finds "Edit".
    if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    return platform::EqualsIgnoreCase(c.name, name);
  };
  for (auto& c : classes) {
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && matches(*c)) return c;
  }
  for (auto& c : classes) {
    if ((c->system || (c->style & CS_GLOBALCLASS)) && matches(*c)) return c;
  }
  // One image holds every module here, so a class registered under another
  // of its module handles is still this program's class.
  for (auto& c : classes) {
    if (matches(*c)) return c;
  }
  return nullptr;
}

struct Frame {
  int border = 0;
  int caption = 0;
};

// Computes the widths the geometry functions share. A WS_CAPTION window gets a border of 3 and a
// caption of 19, so an outer size of 200 by 100 leaves a client area of 194 by 75. Adding
// WS_EX_CLIENTEDGE raises the border to 5.
Frame FrameOf(DWORD style, DWORD exStyle) {
  Frame f;
  // WS_CAPTION combines the bits of WS_BORDER and WS_DLGFRAME, so it has to be compared as a
  // whole; a plain bit test would take a window with just WS_BORDER for a captioned one.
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
  // A child's rectangle is relative to its parent's client area, so the parent's origin is added
  // recursively; a top-level rectangle is in screen coordinates already. A captioned window at
  // (100, 100) has its client origin at (103, 122), and a frameless child at (10, 10) inside it
  // has its own at (113, 132).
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

// Adds the parent's client origin but not the window's own frame, because the stored rectangle is
// the outer one.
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

}  // namespace

// Passes the activation on when the active window is hidden or destroyed. Its owner gets it if
// that is visible and not being destroyed; otherwise no window is active. It does nothing when
// another window holds the activation.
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
  // A WM_ACTIVATE handler may have activated the leaving window again during the call above, so
  // the state is cleared directly.
  if (next == nullptr && m.active == leaving) {
    // Nothing else to activate; the leaving window keeps no activation.
    m.active = nullptr;
    m.foreground = nullptr;
  }
}

namespace {

// The focus leaves a window that is hidden or destroyed: to its parent, or
// nowhere.
void MoveFocusOutOf(HWND h) {
  Manager& m = M();
  // The focus may sit on a descendant, which goes out of reach together with this window. Focus
  // held elsewhere is left alone.
  if (m.focus == nullptr || !IsSelfOrDescendant(h, m.focus)) return;
  Window* w = Get(h);
  HWND parent = (w != nullptr && (w->style & WS_CHILD)) ? w->parent : nullptr;
  // A parent that is being destroyed itself cannot take the focus, so it is dropped instead.
  if (parent != nullptr && Get(parent) != nullptr && !Get(parent)->destroying) {
    SetFocus(parent);
  } else {
    SetFocus(nullptr);
  }
}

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

// --- classes ---

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // A new class needs a real name, so an atom in place of the string is refused.
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr ||
      IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& classes = Classes();
  for (auto& c : classes) {
    // System classes are left out of the duplicate check, so a module can register its own "Edit";
    // FindClass then prefers it for that instance. Names of another instance clash only when that
    // class is global.
    if (!c->system && platform::EqualsIgnoreCase(c->name, wc->lpszClassName) &&
        (c->instance == wc->hInstance || (c->style & CS_GLOBALCLASS))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  // Numbering starts at 0xC100, above the atoms given to the system classes.
  cls->atom = M().nextAtom++;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->clsExtra = wc->cbClsExtra;
  // A negative count is treated as none, since the value becomes the size of the window's extra
  // storage.
  cls->wndExtra = wc->cbWndExtra < 0 ? 0 : wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->iconSmall = wc->hIconSm;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  cls->menuName = wc->lpszMenuName;
  classes.push_back(cls);
  return cls->atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    auto& c = **it;
    // System classes cannot be removed, and the instance must match exactly; FindClass's fallback
    // to other instances does not apply here.
    if (c.system || c.instance != instance) continue;
    const bool match = IS_INTRESOURCE(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))
                                            : (name != nullptr && platform::EqualsIgnoreCase(c.name, name));
    if (!match) continue;
    if (c.windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    // Erasing invalidates the iterator, so the loop is left at once. Windows do not depend on this
    // entry, because a class with live windows was refused above.
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA wc) {
  auto cls = FindClass(name, instance);
  if (!cls || wc == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->cbSize = sizeof *wc;
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->clsExtra;
  wc->cbWndExtra = cls->wndExtra;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  wc->lpszMenuName = cls->menuName;
  // Points into the class's own string rather than a copy, so the caller must not use it after the
  // class is unregistered.
  wc->lpszClassName = cls->name.c_str();
  wc->hIconSm = cls->iconSmall;
  return TRUE;
}

int GetClassNameA(HWND hWnd, LPSTR buffer, int size) {
  Window* w = Get(hWnd);
  if (w == nullptr || buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::string& name = w->cls->name;
  // Leaves room for the terminator: a buffer of 4 receives "But" from "Button", and the function
  // returns 3.
  const int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

// --- creation and destruction ---

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  Manager& m = M();
  auto cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Naming the desktop as parent means a top-level window, the same as passing null.
  if (parent == m.desktop) parent = nullptr;
  if (parent != nullptr && Get(parent) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((style & WS_CHILD) && parent == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->handle = reinterpret_cast<HWND>(m.nextHandle);
  m.nextHandle += 2;
  w->cls = cls;
  w->proc = cls->proc;
  w->instance = instance;
  // WS_VISIBLE is held back until the creation messages are through. The ShowWindow call at the
  // end then sees a change from hidden to visible, sends WM_SHOWWINDOW and activates a top-level
  // window.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child, the menu argument carries the control id: a menu value of 7 becomes id 7, which
    // NotifyParent later reports.
    w->id = static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu));
  } else {
    // A top-level window is owned by the top-level window of its parent.
    w->owner = parent != nullptr ? Root(parent) : nullptr;
  }
  // The default in x settles y as well, and the default in width settles height, whatever the
  // second value is. A default width gives an empty window, not a chosen size.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  const HWND h = w->handle;
  cls->windows++;
  // Entered before the first message, because SendMessageA finds windows through this map and the
  // handlers need a working handle during creation.
  m.windows[Key(h)] = w;
  if (w->parent != nullptr) Get(w->parent)->children.push_back(h);

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  // Handlers see the style as the caller asked for it, including the WS_VISIBLE bit that the
  // window itself does not have yet.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Zero from WM_NCCREATE refuses the window. DefWindowProcA returns TRUE here and stores the
  // title, so a procedure that handles this message without calling it leaves the text unset.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // The handler may have destroyed the window already. If not, it is unwound by hand with
    // WM_NCDESTROY alone, since it had no WM_CREATE that a WM_DESTROY would answer.
    if (Get(h) != nullptr) {
      w->destroying = true;
      SendMessageA(h, WM_NCDESTROY, 0, 0);
      w->alive = false;
      cls->windows--;
      if (w->parent != nullptr) {
        if (Window* p = Get(w->parent)) {
          p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
        }
      }
      m.windows.erase(Key(h));
    }
    return nullptr;
  }
  // A refusal at this stage goes through the full destruction, so the procedure does receive
  // WM_DESTROY.
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (Get(h) == nullptr) return nullptr;
  RECT client{};
  GetClientRect(h, &client);
  // Reports the client size, not the outer size. Both values are cut to 16 bits to fit into
  // lParam.
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  // A WM_SIZE handler may have destroyed the window; `w` still owns the memory, so its rectangle
  // can be read, and SendMessageA ignores the dead handle.
  SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->rect.left), static_cast<WORD>(w->rect.top)));
  if ((style & WS_VISIBLE) && Get(h) != nullptr) ShowWindow(h, SW_SHOW);
  return Get(h) != nullptr ? h : nullptr;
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
    // The cast through LONG sign-extends the 32-bit style, so on a 64-bit build WS_POPUP, the top
    // bit, gives a negative result.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // Indexes from 0 up are byte offsets into the extra storage, and the whole value must fit. With
  // 16 extra bytes and 8-byte pointers, index 8 is the last valid one.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v = 0;
  // Copied bytewise because the offset need not be aligned.
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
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
      // The caller needs the old procedure to pass messages on through CallWindowProcA; the new
      // one applies from the next message.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // A child is moved through SetParent so that the parents' lists stay in step; a top-level
      // window only changes its owner.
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
      // Written as it stands, with no messages: switching WS_VISIBLE here neither activates the
      // window nor moves the focus.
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
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

namespace {
// These values can be as wide as a pointer and may not fit into a LONG, so the 32-bit functions
// refuse them.
bool IsPointerIndex(int index) {
  return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA;
}
}  // namespace

LONG GetWindowLongA(HWND hWnd, int index) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index >= 0) {
    Window* w = Get(hWnd);
    // Checks against the 4 bytes of a LONG instead of a pointer's width, so with 8 extra bytes
    // index 4 is valid here.
    if (w == nullptr || static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v = 0;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrA(hWnd, index));
}

LONG SetWindowLongA(HWND hWnd, int index, LONG value) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (index >= 0) {
    Window* w = Get(hWnd);
    if (w == nullptr || static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old = 0;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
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

// --- geometry ---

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
  // The result starts at (0, 0), so right and bottom are the width and height. A window smaller
  // than its frame gives 0 instead of a negative size.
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
    // Moving keeps the size, and the next step sizes from the new corner: {10, 20, 210, 120} moved
    // to (0, 0) becomes {0, 0, 200, 100}, and with a size of 50 by 20 it ends as {0, 0, 50, 20}.
    r = RECT{x, y, x + width, y + height};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  // Compared before the new rectangle is stored, so a call that changes nothing sends neither
  // WM_SIZE nor WM_MOVE.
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
    // Unlike ShowWindow, this path sends no WM_SHOWWINDOW, and SWP_NOACTIVATE leaves the
    // activation where it is.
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
  // Null and the desktop both stand for screen coordinates, whose origin stays (0, 0). From a
  // client origin of (103, 122) to the screen, the point (5, 5) becomes (108, 127).
  if (from != nullptr && from != M().desktop) ClientToScreen(from, &of);
  if (to != nullptr && to != M().desktop) ClientToScreen(to, &ot);
  const LONG dx = of.x - ot.x;
  const LONG dy = of.y - ot.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Packs the offsets, horizontal in the low word. A negative one keeps its 16-bit pattern, so -5
  // is stored as 0xFFFB.
  return static_cast<int>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy))));
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD exStyle) {
  if (r == nullptr) return FALSE;
  // The reverse of GetClientRect: a client area of {0, 0, 200, 100} with WS_CAPTION grows to {-3,
  // -22, 203, 103}, which is 206 by 125. The menu argument adds no height.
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

// --- activation and focus ---

HWND GetActiveWindow() { return M().active; }
HWND GetForegroundWindow() { return M().foreground; }
HWND GetFocus() { return M().focus; }

namespace {

// A counter rather than a flag, because a WM_ACTIVATE handler can set the focus again and so nest
// activations.
int g_activatingForFocus = 0;

// Makes the root of hWnd active and returns the previously active window. forFocus is set when
// SetFocus calls it; the focus is then left for SetFocus to place, so the top-level window does
// not briefly receive it.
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
  // Stored before the messages go out, so handlers see the new state. If one of them activates
  // another window, the test of m.active below finds out and the rest is skipped.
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
  // Null is allowed and deactivates the current window, which also drops the focus.
  if (hWnd != nullptr && Get(hWnd) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return ActivateImpl(hWnd, false);
}

BOOL SetForegroundWindow(HWND hWnd) {
  if (Get(hWnd) == nullptr) return FALSE;
  ActivateImpl(hWnd, false);
  // ActivateImpl returns early when the root is active already, so the foreground is set here as
  // well.
  M().foreground = Root(hWnd);
  return TRUE;
}

HWND SetFocus(HWND hWnd) {
  Manager& m = M();
  HWND previous = m.focus;
  if (hWnd == nullptr) {
    if (previous == nullptr) return nullptr;
    // Cleared first, so a WM_KILLFOCUS handler that asks for the focus finds none.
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
  // The focus has to lie inside the active window, so its root is activated before the focus
  // moves.
  if (root != m.active) {
    ActivateImpl(root, true);
    if (Get(hWnd) == nullptr) return nullptr;
    // Read again, because a WM_ACTIVATE handler may have moved the focus, even to hWnd itself.
    previous = m.focus;
    if (previous == hWnd) return previous;
  }
  // The new focus is set before the old window hears that it lost it; a
  // handler of WM_KILLFOCUS that moves the focus again wins.
  m.focus = hWnd;
  if (previous != nullptr && Get(previous) != nullptr) {
    SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  }
  // The old window's handler may have moved the focus or destroyed the new window; in either case
  // WM_SETFOCUS would be untrue.
  if (m.focus != hWnd || Get(hWnd) == nullptr) return previous;
  SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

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
