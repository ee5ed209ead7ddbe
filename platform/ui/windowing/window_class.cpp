// Window classes: the system's built-in classes and the ones a module
// registers.

#include <algorithm>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/windowing/window_manager.h"

namespace platform::ui::detail {
namespace {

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
    m.systemClassesRegistered = true;
    AddSystemClass("#32769", 0x8001, &DesktopProc, 0);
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

}  // namespace

std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance) {
  auto& classes = Classes();
  auto matches = [&](const WindowClass& c) {
    if (name == nullptr) return false;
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

}  // namespace platform::ui::detail

using namespace platform::ui::detail;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr ||
      IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& classes = Classes();
  for (auto& c : classes) {
    if (!c->system && platform::EqualsIgnoreCase(c->name, wc->lpszClassName) &&
        (c->instance == wc->hInstance || (c->style & CS_GLOBALCLASS))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->atom = M().nextAtom++;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->clsExtra = wc->cbClsExtra;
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
    if (c.system || c.instance != instance) continue;
    const bool match = IS_INTRESOURCE(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))
                                            : (name != nullptr && platform::EqualsIgnoreCase(c.name, name));
    if (!match) continue;
    if (c.windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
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
  const int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}
