#pragma once
// The window manager's tables, shared by the files that make up windows,
// classes, positions and focus, and by nothing else.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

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

Manager& M();

inline std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// Resolves a class as the platform does: the module's own class first, then
// global and system classes.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance);

// The non-client parts of a window of these styles.
struct Frame {
  int border = 0;
  int caption = 0;
};
Frame FrameOf(DWORD style, DWORD exStyle);

// The screen position of a window's client origin.
POINT ClientOrigin(const Window& w);
RECT ScreenRect(const Window& w);

// The focus leaves a window that is hidden or destroyed: to its parent, or
// nowhere.
void MoveFocusOutOf(HWND h);

}  // namespace platform::ui::detail
