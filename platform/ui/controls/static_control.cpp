/*
 * Implements the window procedure behind static controls, with a StaticState for each window
 * holding an image resource number and an image handle. Creation records the number, the STM_
 * messages swap or return the handle, and Describe copies the number into a snapshot. The style is
 * read again for each message and decides whether clicks reach the parent.
 */
#include "platform/ui/controls/static_control.h"

#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

class StaticState : public ControlState {
 public:
  ControlKind Kind(DWORD) const override { return ControlKind::kStatic; }
  void Describe(ControlSnapshot& out) const override { out.imageId = imageId; }

  int imageId = 0;
  HANDLE image = nullptr;
};

// The types are values, not separate flags: SS_BITMAP (0x0E) and SS_ICON (0x03) share bit 0x02, so
// the masked value is compared whole.
bool ShowsImage(DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  return type == SS_BITMAP || type == SS_ICON;
}

}  // namespace

LRESULT StaticWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  StaticState& state = StateOf<StaticState>(h);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE));
  switch (msg) {
    case WM_NCCREATE: {
      // An image static names its image resource in place of a text.
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // A small integer such as 263 can stand in the name pointer; it must be recognised before
      // anything reads it as a string.
      if (cs != nullptr && ShowsImage(style) && cs->lpszName != nullptr && IS_INTRESOURCE(cs->lpszName)) {
        state.imageId = static_cast<int>(reinterpret_cast<std::uintptr_t>(cs->lpszName));
      }
      return DefWindowProcA(h, msg, wParam, lParam);
    }
    case WM_NCHITTEST:
      // Labels let clicks through to what lies beneath unless they notify.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = state.image;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The previous handle is
      // returned, not destroyed here.
      state.image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(state.image);
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail
