#include "platform/ui/controls/button.h"

#include "platform/ui/services/dialog.h"
#include "platform/ui/windowing/keys.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

// The type is a number in the low four bits, not a set of flags, so it has to be compared as a
// whole after masking.
DWORD TypeOf(DWORD style) { return style & BS_TYPEMASK; }

bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

class ButtonState : public ControlState {
 public:
  ControlKind Kind(DWORD style) const override {
    const DWORD type = TypeOf(style);
    if (type == BS_GROUPBOX) return ControlKind::kGroupBox;
    if (IsCheckType(type)) return ControlKind::kCheckBox;
    return ControlKind::kPushButton;
  }
  // Reads out.style, so the caller must fill that in first; for other button types out.checked is
  // left as it was.
  void Describe(ControlSnapshot& out) const override {
    if (IsCheckType(TypeOf(out.style))) out.checked = static_cast<int>(check);
  }

  WPARAM check = BST_UNCHECKED;
  bool pressed = false;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

// The button was pressed and released: an automatic check box changes its
// state first, then the parent hears of the click.
void Clicked(HWND h) {
  ButtonState& state = StateOf<ButtonState>(h);
  const DWORD type = TypeOf(StyleOf(h));
  if (type == BS_AUTOCHECKBOX) {
    state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    state.check = (state.check + 1) % 3;
  }
  NotifyParent(h, BN_CLICKED);
}

// The message handlers.

LRESULT DialogCode(DWORD type) {
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return DLGC_BUTTON;
}

// A group box is no button to press.
void MouseDown(HWND h, DWORD type) {
  if (type == BS_GROUPBOX) return;
  SetFocus(h);
  if (Get(h) != nullptr) StateOf<ButtonState>(h).pressed = true;
}

void SpaceUp(HWND h, ButtonState& state, WPARAM vk) {
  if (vk != VK_SPACE || !state.pressed) return;
  state.pressed = false;
  Clicked(h);
}

// Only a three-state box keeps the indeterminate state; another shows it
// checked.
void SetCheck(ButtonState& state, DWORD type, WPARAM wParam) {
  if (!IsCheckType(type)) return;
  WPARAM value = wParam & 3;
  if (value == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) value = BST_CHECKED;
  state.check = value;
}

void SimulateClick(HWND h, DWORD type) {
  // A disabled button does not react to a simulated click either.
  if (!IsWindowEnabled(h) || type == BS_GROUPBOX) return;
  SendMessageA(h, WM_LBUTTONDOWN, 0, 0);
  if (IsWindow(h)) SendMessageA(h, WM_LBUTTONUP, 0, 0);
}

}  // namespace

LRESULT ButtonWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  ButtonState& state = StateOf<ButtonState>(h);
  const DWORD type = TypeOf(StyleOf(h));
  switch (msg) {
    case WM_GETDLGCODE:
      return DialogCode(type);
    case WM_NCHITTEST:
      return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(h, type);
      return 0;
    case WM_LBUTTONUP:
      if (!state.pressed) return 0;
      state.pressed = false;
      Clicked(h);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) state.pressed = true;
      return 0;
    case WM_KEYUP:
      SpaceUp(h, state, wParam);
      return 0;
    case WM_KILLFOCUS:
      state.pressed = false;
      return 0;
    case BM_GETCHECK:
      return IsCheckType(type) ? static_cast<LRESULT>(state.check) : 0;
    case BM_SETCHECK:
      SetCheck(state, type, wParam);
      return 0;
    case BM_GETSTATE:
      return static_cast<LRESULT>(state.check) | (state.pressed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      state.pressed = wParam != 0;
      return 0;
    case BM_SETSTYLE:
      SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(h) & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      return 0;
    case BM_CLICK:
      SimulateClick(h, type);
      return 0;
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND button = GetDlgItem(hDlg, id);
  if (button == nullptr) return FALSE;
  SendMessageA(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
  HWND button = GetDlgItem(hDlg, id);
  return button != nullptr ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}
