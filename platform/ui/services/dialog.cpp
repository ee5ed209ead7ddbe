/*
 * Implements modal dialogs, from creating the window out of a template to returning the result,
 * along with the keyboard and item helpers they need. DialogBoxParamA disables the owner, creates
 * the window and its controls, and hands a session to the backend until the dialog has ended.
 * EndDialog records the result and hides the window, and destroying it is left to DialogBoxParamA.
 * Both work on one shared DialogState, which outlives the window, so the result survives a dialog
 * destroyed early. Messages can run caller code that ends or destroys the dialog, hence the
 * repeated checks of IsWindow and of the ended flag.
 */
#include "platform/ui/services/dialog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/strings.h"
#include "platform/ui/services/backend.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/services/dialog_session.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/windowing/keys.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window_internal.h"

using namespace platform::ui;
using namespace platform::ui::detail;

namespace {

// The frame of a dialog around the client area that its template sizes.
RECT DialogWindowRect(const DialogTemplate& tmpl, DWORD style, DWORD exStyle, HWND owner) {
  RECT client = DialogUnitsToPixels(tmpl, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
  // Just the size of this rectangle matters. Adding the frame moves its left and top edges below
  // zero, so the code below uses differences and takes the position from elsewhere.
  RECT r{0, 0, client.right - client.left, client.bottom - client.top};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  LONG x = client.left;
  LONG y = client.top;
  if (style & DS_CENTER) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    x = (work.right - work.left - (r.right - r.left)) / 2;
    y = (work.bottom - work.top - (r.bottom - r.top)) / 2;
  } else if (owner != nullptr && !(style & DS_ABSALIGN)) {
    // The template's position is relative to the owner's client area unless DS_ABSALIGN makes it a
    // screen position.
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    x += origin.x;
    y += origin.y;
  }
  return RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
}

// The button type is a value inside the style, not a flag of its own, so it must be masked out
// before comparing.
bool IsDefPushButton(const DialogItemTemplate& item) {
  return platform::EqualsIgnoreCase(item.className, WC_BUTTONA) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// Creates the dialog window and its controls and sends WM_INITDIALOG.
HWND CreateDialogFromTemplate(HINSTANCE instance, const std::shared_ptr<DialogState>& state, HWND owner,
                              DLGPROC proc, LPARAM param) {
  const DialogTemplate& tmpl = *state->tmpl;
  // The window starts hidden, so the procedure can fill the controls in WM_INITDIALOG before
  // anything is seen; DialogBoxParamA shows it afterwards. WS_CHILD goes because the dialog is a
  // top-level window with an owner.
  DWORD style = tmpl.style & ~(WS_VISIBLE | WS_CHILD);
  if (!(style & WS_POPUP)) style |= WS_POPUP;
  DWORD exStyle = tmpl.exStyle;
  if (tmpl.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  const RECT r = DialogWindowRect(tmpl, style, exStyle, owner);
  HWND dlg = CreateWindowExA(exStyle, WC_DIALOG, tmpl.caption.c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, instance, nullptr);
  if (dlg == nullptr) return nullptr;
  // The state and the procedure must be in place before WM_INITDIALOG, since the procedure may
  // already call EndDialog there. Messages that arrive earlier find neither, which is why
  // DefDlgProcA copes with a null state and a null procedure.
  Get(dlg)->dialog = state;
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  for (const auto& item : tmpl.items) {
    const RECT ir = DialogUnitsToPixels(tmpl, item.x, item.y, item.cx, item.cy);
    // An image id travels in the text pointer as an integer resource and takes precedence over the
    // item's text.
    LPCSTR text = item.imageId != 0 ? MAKEINTRESOURCEA(item.imageId) : item.text.c_str();
    HWND ctl = CreateWindowExA(item.exStyle, item.className.c_str(), text, item.style | WS_CHILD, ir.left, ir.top,
                               ir.right - ir.left, ir.bottom - ir.top, dlg,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), instance, nullptr);
    // One control that cannot be created fails the whole dialog, unless the template has
    // DS_NOFAILCREATE; then the loop goes on without it.
    if (ctl == nullptr && !(tmpl.style & DS_NOFAILCREATE)) {
      std::fprintf(stderr, "dialog %d: control %d of class \"%s\" cannot be created\n", tmpl.id, item.id,
                   item.className.c_str());
      DestroyWindow(dlg);
      return nullptr;
    }
    // The first default button in template order wins. The procedure can still change it with
    // DM_SETDEFID.
    if (state->defId == 0 && IsDefPushButton(item)) state->defId = item.id;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  const LRESULT setDefaultFocus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // Null here does not have to mean failure: the procedure may have ended and destroyed the
  // dialog. DialogBoxParamA tells the cases apart by the ended flag.
  if (!IsWindow(dlg)) return nullptr;
  if (setDefaultFocus && !state->ended) {
    // The first tab stop after initialisation, which may have changed them.
    first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (first != nullptr) DialogSetFocus(first);
  }
  return dlg;
}

// May be called more than once. The flag is cleared first, so a second call does nothing, and an
// owner that was disabled before this dialog opened is left disabled.
void EnableOwnerAgain(DialogState& state) {
  if (state.ownerDisabled) {
    state.ownerDisabled = false;
    if (IsWindow(state.owner)) EnableWindow(state.owner, TRUE);
  }
}

// For WM_INITDIALOG the procedure's own return value is the answer, as it decides who sets the
// focus. Other messages answer through DWLP_MSGRESULT.
bool IsSpecialDialogResult(UINT msg) { return msg == WM_INITDIALOG; }

bool ControlWants(HWND control, UINT vk, LRESULT flags) {
  return control != nullptr && (SendMessageA(control, WM_GETDLGCODE, vk, 0) & flags) != 0;
}

// Focus back to the control that had it, or to the first tab stop.
void RestoreDialogFocus(HWND dlg, DialogState& state) {
  // The remembered control may have been destroyed, moved to another parent or disabled since, so
  // it is checked before use.
  HWND target = state.savedFocus;
  if (target == nullptr || !IsWindow(target) || !IsChild(dlg, target) || !IsWindowEnabled(target)) {
    target = GetNextDlgTabItem(dlg, nullptr, FALSE);
  }
  if (target != nullptr) {
    DialogSetFocus(target);
  } else if (GetFocus() == nullptr || !IsSelfOrDescendant(dlg, GetFocus())) {
    SetFocus(dlg);
  }
}

}  // namespace

namespace platform::ui::detail {

// A control that reports DLGC_HASSETSEL is treated as an edit field; the range 0 to -1 selects its
// whole text, so typing replaces it.
void SelectAllIfEdit(HWND hwnd) {
  if (ControlWants(hwnd, 0, DLGC_HASSETSEL)) SendMessageA(hwnd, EM_SETSEL, 0, -1);
}

void DialogSetFocus(HWND control) {
  SelectAllIfEdit(control);
  SetFocus(control);
}

// Finds the dialog a window belongs to, the window itself included, by climbing through its
// parents. The climb stops at the first window without WS_CHILD, because beyond it lies an owner,
// not a container.
HWND DialogOfWindow(HWND hwnd) {
  Window* w = Get(hwnd);
  while (w != nullptr) {
    if (w->dialog) return w->handle;
    if (!(w->style & WS_CHILD)) return nullptr;
    w = Get(w->parent);
  }
  return nullptr;
}

// Returns false when the focused control wants Enter for itself, and the key must then be
// delivered to it. True means the key is used up, even if no button was pressed.
bool DialogEnter(HWND dlg) {
  HWND focus = GetFocus();
  if (focus != nullptr && !IsChild(dlg, focus)) focus = nullptr;
  if (ControlWants(focus, VK_RETURN, DLGC_WANTALLKEYS)) return false;
  WORD id = IDOK;
  HWND button = nullptr;
  // An enabled push button with the focus beats the default button. Otherwise the default id is
  // used, or IDOK when the dialog has none.
  if (ControlWants(focus, VK_RETURN, DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON) && IsWindowEnabled(focus)) {
    id = static_cast<WORD>(GetDlgCtrlID(focus));
    button = focus;
  } else {
    const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID) id = LOWORD(static_cast<DWORD_PTR>(def));
    button = GetDlgItem(dlg, id);
    // A disabled default button swallows Enter. A missing one does not: the command is still sent,
    // with a null control handle.
    if (button != nullptr && !IsWindowEnabled(button)) return true;
  }
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

bool DialogEscape(HWND dlg) {
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  // Esc cancels only a dialog that offers a way to: a system menu or a
  // cancel button.
  const bool offered = (GetWindowLongPtrA(dlg, GWL_STYLE) & WS_SYSMENU) != 0 || cancel != nullptr;
  if (!offered) return true;
  // A disabled cancel button blocks Esc even where the dialog has a system menu.
  if (cancel != nullptr && !IsWindowEnabled(cancel)) return true;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  return true;
}

void DialogTab(HWND dlg, bool backwards) {
  HWND focus = GetFocus();
  // Focus outside the dialog counts as none, so Tab enters at the first stop and, going backwards,
  // at the last.
  if (focus != nullptr && !IsChild(dlg, focus)) focus = nullptr;
  HWND next = GetNextDlgTabItem(dlg, focus, backwards ? TRUE : FALSE);
  if (next != nullptr) DialogSetFocus(next);
}

bool DialogCloseBox(HWND dlg) {
  const LONG_PTR style = GetWindowLongPtrA(dlg, GWL_STYLE);
  // WS_CAPTION consists of two bits, one of which is WS_BORDER, so testing for nonzero would take
  // a plain border for a title bar.
  if (!(style & WS_SYSMENU) || (style & WS_CAPTION) != static_cast<LONG_PTR>(WS_CAPTION)) return false;
  SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

}  // namespace platform::ui::detail

// Returns the value given to EndDialog, or -1 when the template or the window cannot be had. A
// parent that is not a window gives 0 instead.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  if (!IS_INTRESOURCE(templateName)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(templateName));
  auto tmpl = FindDialogTemplate(instance, id);
  if (!tmpl) {
    std::fprintf(stderr, "dialog %d: no such dialog resource\n", id);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (parent != nullptr && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The top-level window above the parent is disabled, so passing a mere control still blocks its
  // whole window. The desktop is never taken as owner.
  HWND owner = parent != nullptr ? Root(parent) : nullptr;
  if (owner == GetDesktopWindow()) owner = nullptr;
  auto state = std::make_shared<DialogState>();
  state->tmpl = tmpl;
  state->modal = true;
  state->owner = owner;
  if (owner != nullptr && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    state->ownerDisabled = true;
  }
  HWND dlg = CreateDialogFromTemplate(instance, state, owner, proc, param);
  if (dlg == nullptr) {
    EnableOwnerAgain(*state);
    return state->ended ? state->result : -1;
  }
  // A dialog ended during WM_INITDIALOG is never shown and never reaches the backend.
  if (!state->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (!state->ended && IsWindow(dlg)) {
      DialogSession session(dlg, state);
      CurrentBackend().RunModalDialog(session);
      if (!state->ended && IsWindow(dlg)) {
        std::fprintf(stderr, "dialog %d: the backend returned while it was open; cancelled\n", id);
        EndDialog(dlg, IDCANCEL);
      }
    }
  }
  // Needed although EndDialog does the same, because a dialog can be destroyed without EndDialog,
  // and the owner would then stay disabled.
  EnableOwnerAgain(*state);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner != nullptr && IsWindow(owner) && GetActiveWindow() == nullptr && IsWindowVisible(owner)) {
    SetActiveWindow(owner);
  }
  return state->result;
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
  DialogState* state = DialogOf(hDlg);
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Stored before the check for an ended dialog, so a later call still replaces the result: IDOK
  // followed by IDCANCEL returns IDCANCEL.
  state->result = result;
  if (state->ended) return TRUE;
  state->ended = true;
  // The owner is enabled before the dialog is hidden, so that it can take the activation the
  // dialog gives up.
  EnableOwnerAgain(*state);
  // The focus goes to the dialog itself first, so that the control that had
  // it hears that it lost it while the dialog still exists.
  if (IsChild(hDlg, GetFocus())) SetFocus(hDlg);
  if (!IsWindow(hDlg)) return TRUE;
  SetWindowPos(hDlg, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  if (IsWindow(hDlg) && GetActiveWindow() == hDlg) ActivateOtherWindow(hDlg);
  if (IsWindow(hDlg) && GetFocus() == hDlg) SetFocus(nullptr);
  return TRUE;
}

LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto keep = Find(hDlg);
  if (!keep) return 0;
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
  if (proc != nullptr) {
    // Cleared for each message, so a procedure that returns TRUE without setting a result answers
    // 0, not the value left by an earlier message.
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(hDlg, msg, wParam, lParam);
    // A procedure may destroy its dialog; its extra data must not be read after that.
    if (!IsWindow(hDlg)) return handled;
    if (handled) return IsSpecialDialogResult(msg) ? handled : GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
  }
  DialogState* state = keep->dialog.get();
  switch (msg) {
    case WM_CLOSE: {
      // Closing is turned into the Cancel command and does not end the dialog by itself: the
      // procedure has to call EndDialog. With a disabled cancel button the request is dropped.
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      if (cancel == nullptr || IsWindowEnabled(cancel)) {
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (state == nullptr) return 0;
      // Losing the activation remembers the focused control, and regaining it brings the focus
      // back, so the person continues in the same field.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hDlg, focus)) state->savedFocus = focus;
      } else if (!ActivationIsForFocus() && !state->ended) {
        RestoreDialogFocus(hDlg, *state);
      }
      return 0;
    case WM_SETFOCUS:
      if (state != nullptr && !state->ended && !ActivationIsForFocus()) RestoreDialogFocus(hDlg, *state);
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target = nullptr;
      // The low word of lParam decides what wParam means: nonzero makes it a control's handle,
      // zero a direction, where nonzero wParam goes backwards.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != 0) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        HWND focus = GetFocus();
        target = GetNextDlgTabItem(hDlg, (focus != nullptr && IsChild(hDlg, focus)) ? focus : nullptr,
                                   wParam != 0 ? TRUE : FALSE);
      }
      if (target != nullptr && IsChild(hDlg, target)) DialogSetFocus(target);
      return 0;
    }
    case DM_GETDEFID:
      // The id sits in the low word and the DC_HASDEFID mark in the high word. DialogEnter unpacks
      // it this way, and 0 means no default.
      if (state != nullptr && state->defId != 0) return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(state->defId), DC_HASDEFID));
      return 0;
    case DM_SETDEFID:
      if (state != nullptr) state->defId = static_cast<int>(wParam);
      return TRUE;
    default:
      return DefWindowProcA(hDlg, msg, wParam, lParam);
  }
}

HWND GetDlgItem(HWND hDlg, int id) {
  Window* w = Get(hDlg);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Looks at direct children only, in order, so the first of several controls with the same id is
  // found.
  for (HWND child : w->children) {
    Window* c = Get(child);
    if (c != nullptr && c->id == static_cast<LONG_PTR>(id)) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  Window* w = Get(hWnd);
  if (w == nullptr || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

BOOL SetDlgItemTextA(HWND hDlg, int id, LPCSTR text) {
  HWND item = GetDlgItem(hDlg, id);
  return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int id, LPSTR buffer, int size) {
  // Emptied first, so that a missing control leaves the caller an empty string instead of old
  // contents.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  HWND item = GetDlgItem(hDlg, id);
  if (item == nullptr) return 0;
  return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) {
  // Sixteen characters are enough: the longest text, "-2147483648", takes twelve with its NUL.
  char text[16];
  if (isSigned) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  return SetDlgItemTextA(hDlg, id, text);
}

// The return value 0 can be a real number or a failure; translated tells which, and it is TRUE
// only after the whole text has been accepted.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated != nullptr) *translated = FALSE;
  HWND item = GetDlgItem(hDlg, id);
  if (item == nullptr) return 0;
  const int length = GetWindowTextLengthA(item);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(item, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  // Blanks around the number are allowed, anything else is not a number.
  std::size_t b = text.find_first_not_of(' ');
  std::size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return 0;
  std::string number = text.substr(b, e - b + 1);
  std::size_t digits = 0;
  bool negative = false;
  // A sign is accepted for signed numbers only. In an unsigned field "-5" fails the digit check
  // below, as does "1,000" in either kind.
  if (isSigned && (number[0] == '-' || number[0] == '+')) {
    negative = number[0] == '-';
    digits = 1;
  }
  if (digits >= number.size()) return 0;
  for (std::size_t i = digits; i < number.size(); ++i) {
    if (number[i] < '0' || number[i] > '9') return 0;
  }
  // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
  // would make a good number fail.
  errno = 0;
  const long long v = std::strtoll(number.c_str(), nullptr, 10);
  if (errno == ERANGE) return 0;
  if (isSigned) {
    // Refused instead of cut: "2147483648" fails as a signed number but is valid as an unsigned
    // one.
    if (v < INT_MIN || v > INT_MAX) return 0;
  } else if (negative || v > static_cast<long long>(UINT_MAX)) {
    return 0;
  }
  if (translated != nullptr) *translated = TRUE;
  // A negative number comes back as its unsigned bit pattern: -5 returns 4294967291, which the
  // caller casts to int.
  return static_cast<UINT>(static_cast<long long>(v));
}

LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, id);
  return item != nullptr ? SendMessageA(item, msg, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
  Window* w = Get(hDlg);
  if (w == nullptr) return nullptr;
  std::vector<HWND> stops;
  for (HWND child : w->children) {
    Window* c = Get(child);
    if (c != nullptr && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
      stops.push_back(child);
    }
  }
  // Without any visible, enabled tab stop the starting control is returned, which may be null, so
  // callers check the result.
  if (stops.empty()) return hCtl;
  if (hCtl == nullptr) return previous ? stops.back() : stops.front();
  // Walk the children in order from hCtl, which need not be a tab stop.
  const auto& all = w->children;
  auto at = std::find(all.begin(), all.end(), hCtl);
  // A control that is not a direct child has no place in the order, so the search starts from an
  // end of the list.
  if (at == all.end()) return previous ? stops.back() : stops.front();
  const std::size_t n = all.size();
  std::size_t index = static_cast<std::size_t>(at - all.begin());
  for (std::size_t step = 1; step <= n; ++step) {
    // Wraps around at both ends. With four children, going back from index 0 gives (0 + 4 - 1) % 4
    // = 3; adding n keeps the unsigned value from dropping below zero. The last step returns to
    // the start, so a sole tab stop finds itself.
    const std::size_t i = previous ? (index + n - step) % n : (index + step) % n;
    if (std::find(stops.begin(), stops.end(), all[i]) != stops.end()) return all[i];
  }
  return hCtl;
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
  DialogState* state = DialogOf(hDlg);
  // On failure the rectangle is left in dialog units, so the caller must check the result before
  // using it as pixels.
  if (state == nullptr || rect == nullptr) return FALSE;
  const RECT r = DialogUnitsToPixels(*state->tmpl, rect->left, rect->top, rect->right - rect->left,
                                     rect->bottom - rect->top);
  *rect = r;
  return TRUE;
}
