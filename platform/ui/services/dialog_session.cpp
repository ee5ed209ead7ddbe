/*
 * Drives a running modal dialog the way a person at the screen would, naming controls by id and
 * answering with an InputResult. Snapshots copy what can be seen of the dialog; actions on a
 * control first pass Reach and then send input that runs the dialog's own handlers. Such a handler
 * may end the dialog, so Ended is asked again where more input would follow. kDone means the input
 * was sent or not needed, not that the dialog accepted it.
 */
#include "platform/ui/services/dialog_session.h"

#include <cstdio>

#include "platform/ui/services/backend.h"
#include "platform/base/visible_text.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/windowing/input.h"
#include "platform/ui/windowing/keys.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui {

const char* Describe(InputResult result) {
  switch (result) {
    case InputResult::kDone: return "done";
    case InputResult::kEnded: return "the dialog has already ended";
    case InputResult::kNoSuchControl: return "the dialog has no such control";
    case InputResult::kUnreachable: return "the control is disabled or hidden";
    case InputResult::kWrongKind: return "the action does not apply to that control";
    case InputResult::kNoSuchItem: return "the list has no such item";
    case InputResult::kNoCloseBox: return "the dialog has no close box";
  }
  return "?";
}

namespace {

// The automatic radio button, which the button control's header leaves out.
constexpr DWORD kAutoRadioButton = 0x00000009;

// WS_CAPTION is made of two bits, one of them WS_BORDER, so it is compared whole; a plain bit test
// would take a bordered window for a captioned one.
bool HasCaptionAndSystemMenu(DWORD style) { return (style & WS_SYSMENU) && (style & WS_CAPTION) == WS_CAPTION; }

ControlRole RoleOf(HWND control, detail::ControlKind kind, DWORD style) {
  switch (kind) {
    case detail::ControlKind::kPushButton:
    case detail::ControlKind::kCheckBox: {
      const DWORD type = style & BS_TYPEMASK;
      // Both radio types are tested before the kind counts, so a radio button reported as either
      // kind gets the same role.
      if (type == BS_RADIOBUTTON || type == kAutoRadioButton) return ControlRole::kRadioButton;
      return kind == detail::ControlKind::kCheckBox ? ControlRole::kCheckBox : ControlRole::kPushButton;
    }
    case detail::ControlKind::kGroupBox: return ControlRole::kGroupBox;
    case detail::ControlKind::kStatic: {
      const DWORD type = style & SS_TYPEMASK;
      if (type == SS_BITMAP || type == SS_ICON) return ControlRole::kImage;
      // A static that does not let clicks through is one to follow.
      return SendMessageA(control, WM_NCHITTEST, 0, 0) != HTTRANSPARENT ? ControlRole::kLink : ControlRole::kLabel;
    }
    case detail::ControlKind::kEdit: return ControlRole::kEdit;
    case detail::ControlKind::kListBox: return ControlRole::kListBox;
    case detail::ControlKind::kComboBox: return ControlRole::kComboBox;
    default: return ControlRole::kOther;
  }
}

// Gives each control the place of its template item: the item of the same
// place in creation order, else the first one left with the same id.
// Controls the dialog created itself have none.
void PlaceFromTemplate(const DialogTemplate& tmpl, std::vector<ControlSnapshot>& controls) {
  // Each item is handed out once, which lets labels sharing the id -1 get separate places. With
  // item ids -1, 5, -1 and controls -1, -1, the first control takes item 0; the second does not
  // match item 1, finds item 0 used and takes item 2.
  std::vector<bool> used(tmpl.items.size(), false);
  auto take = [&](std::size_t k, ControlSnapshot& c) {
    const DialogItemTemplate& it = tmpl.items[k];
    c.place = DialogPlace{it.x, it.y, it.cx, it.cy};
    used[k] = true;
  };
  for (std::size_t i = 0; i < controls.size(); ++i) {
    ControlSnapshot& c = controls[i];
    if (i < tmpl.items.size() && tmpl.items[i].id == c.id && !used[i]) {
      take(i, c);
      continue;
    }
    for (std::size_t k = 0; k < tmpl.items.size(); ++k) {
      if (!used[k] && tmpl.items[k].id == c.id) {
        take(k, c);
        break;
      }
    }
  }
}

}  // namespace

// A handle that is not a window gives a default snapshot. A window without dialog state still
// reports its caption, style and controls, but no template data.
DialogSnapshot SnapshotDialog(HWND dialog) {
  DialogSnapshot snap;
  detail::Window* w = detail::Get(dialog);
  if (w == nullptr) return snap;
  const DialogTemplate* tmpl = w->dialog && w->dialog->tmpl ? w->dialog->tmpl.get() : nullptr;
  if (tmpl != nullptr) {
    snap.templateId = tmpl->id;
    snap.cx = tmpl->cx;
    snap.cy = tmpl->cy;
  }
  snap.caption = w->text;
  snap.visible = (w->style & WS_VISIBLE) != 0;
  snap.closeBox = HasCaptionAndSystemMenu(w->style);
  const int defId = w->dialog ? w->dialog->defId : 0;
  HWND focus = GetFocus();
  // Copied first: a control's procedure may change the list of children
  // while it answers.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    detail::Window* c = detail::Get(child);
    // A child destroyed while an earlier control was answering is left out, which shifts later
    // indices; PlaceFromTemplate copes by falling back to ids.
    if (c == nullptr) continue;
    ControlSnapshot cs;
    cs.id = static_cast<int>(c->id);
    cs.className = c->cls ? c->cls->name : std::string();
    cs.text = c->text;
    cs.style = c->style;
    cs.enabled = !(c->style & WS_DISABLED);
    cs.visible = (c->style & WS_VISIBLE) != 0;
    cs.focused = focus == child;
    const detail::ControlKind kind = detail::KindOf(child);
    cs.isDefault = defId != 0 && cs.id == defId && kind == detail::ControlKind::kPushButton;
    // Runs before RoleOf so that the role is judged on the style as the control leaves it in the
    // snapshot. The list items that SelectItem checks against also come from here.
    if (c->control) c->control->Describe(cs);
    cs.role = RoleOf(child, kind, cs.style);
    if (cs.focused) snap.focusId = cs.id;
    snap.controls.push_back(std::move(cs));
  }
  if (tmpl != nullptr) PlaceFromTemplate(*tmpl, snap.controls);
  return snap;
}

// Sharing the state keeps Result and Ended usable after the window itself has been destroyed.
DialogSession::DialogSession(HWND dialog, std::shared_ptr<detail::DialogState> state)
    : dialog_(dialog), state_(std::move(state)) {}

int DialogSession::TemplateId() const { return state_->tmpl->id; }
const DialogTemplate& DialogSession::Template() const { return *state_->tmpl; }
// The flag can be set while the window still exists, since EndDialog takes effect only after the
// current message; the window test covers a dialog destroyed by other means.
bool DialogSession::Ended() const { return state_->ended || !IsWindow(dialog_); }
INT_PTR DialogSession::Result() const { return state_->result; }
DialogSnapshot DialogSession::Snapshot() const { return SnapshotDialog(dialog_); }

bool DialogSession::HasCloseBox() const {
  return HasCaptionAndSystemMenu(static_cast<DWORD>(GetWindowLongPtrA(dialog_, GWL_STYLE)));
}

// An ended dialog is reported before its controls are looked up. On kEnded and kNoSuchControl
// control is null, but on kUnreachable it is set, so callers must go by the result.
InputResult DialogSession::Reach(int controlId, HWND& control) const {
  control = nullptr;
  if (Ended()) return InputResult::kEnded;
  control = GetDlgItem(dialog_, controlId);
  if (control == nullptr) return InputResult::kNoSuchControl;
  if (!detail::IsReachable(control)) return InputResult::kUnreachable;
  return InputResult::kDone;
}

InputResult DialogSession::Click(int controlId) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  input::Click(control);
  return InputResult::kDone;
}

// A field that already has the focus gets no click. Otherwise the click runs handlers that may end
// the dialog or move the focus on, so both are checked before a key is sent, as the key functions
// take no control.
InputResult DialogSession::FocusForTyping(int controlId, HWND& control) {
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  if (detail::KindOf(control) != detail::ControlKind::kEdit) return InputResult::kWrongKind;
  if (GetFocus() != control) input::Click(control);
  if (Ended()) return InputResult::kEnded;
  return GetFocus() == control ? InputResult::kDone : InputResult::kUnreachable;
}

InputResult DialogSession::Type(int controlId, std::string_view text) {
  HWND control = nullptr;
  InputResult r = FocusForTyping(controlId, control);
  if (r != InputResult::kDone) return r;
  // Sent one character at a time so that typing stops when a handler ends the dialog. If that
  // happens on the b of abc, c is not sent and the result is kEnded; on the last character it is
  // still kDone.
  for (char c : text) {
    if (Ended()) return InputResult::kEnded;
    input::TypeText(std::string_view(&c, 1));
  }
  return InputResult::kDone;
}

InputResult DialogSession::Backspace(int controlId, int count) {
  HWND control = nullptr;
  InputResult r = FocusForTyping(controlId, control);
  if (r != InputResult::kDone) return r;
  for (int i = 0; i < count && !Ended(); ++i) input::PressKey(VK_BACK);
  return InputResult::kDone;
}

InputResult DialogSession::ClearText(int controlId) {
  HWND control = nullptr;
  InputResult r = FocusForTyping(controlId, control);
  if (r != InputResult::kDone) return r;
  if (GetWindowTextLengthA(control) == 0) return InputResult::kDone;
  // The range 0 to -1 selects the whole text, so a single backspace removes it.
  SendMessageA(control, EM_SETSEL, 0, -1);
  input::PressKey(VK_BACK);
  return InputResult::kDone;
}

InputResult DialogSession::Focus(int controlId) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  const detail::ControlKind kind = detail::KindOf(control);
  if (kind == detail::ControlKind::kStatic || kind == detail::ControlKind::kGroupBox) return InputResult::kWrongKind;
  // Set directly, because a click would also press a button or toggle a check box.
  detail::DialogSetFocus(control);
  return InputResult::kDone;
}

InputResult DialogSession::Tab(bool backwards) {
  if (Ended()) return InputResult::kEnded;
  input::PressKey(VK_TAB, backwards ? input::kShift : 0);
  return InputResult::kDone;
}

InputResult DialogSession::PressEnter() {
  if (Ended()) return InputResult::kEnded;
  input::PressKey(VK_RETURN);
  return InputResult::kDone;
}

InputResult DialogSession::PressEscape() {
  if (Ended()) return InputResult::kEnded;
  input::PressKey(VK_ESCAPE);
  return InputResult::kDone;
}

InputResult DialogSession::CloseBox() {
  if (Ended()) return InputResult::kEnded;
  if (!HasCloseBox()) return InputResult::kNoCloseBox;
  // A dialog is disabled while a nested modal dialog runs over it, and its close box must not work
  // then.
  if (!detail::IsReachable(dialog_)) return InputResult::kUnreachable;
  detail::DialogCloseBox(dialog_);
  return InputResult::kDone;
}

InputResult DialogSession::SetCheck(int controlId, bool checked) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  if (detail::KindOf(control) != detail::ControlKind::kCheckBox) return InputResult::kWrongKind;
  // Only BST_CHECKED counts as checked. A click toggles the box, so it is sent only when the state
  // differs from the one wanted.
  const bool now = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (now != checked) input::Click(control);
  return InputResult::kDone;
}

InputResult DialogSession::SelectItem(int controlId, int index, ItemSelect how) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  const detail::ControlKind kind = detail::KindOf(control);
  if (kind != detail::ControlKind::kListBox && kind != detail::ControlKind::kComboBox) return InputResult::kWrongKind;
  DialogSnapshot snap = Snapshot();
  ControlSnapshot item;
  for (const auto& c : snap.controls) {
    if (c.id == controlId) {
      item = c;
      break;
    }
  }
  if (index < 0 || index >= static_cast<int>(item.items.size())) return InputResult::kNoSuchItem;
  const LPARAM click = how == ItemSelect::kToggle ? detail::kItemControl
                       : how == ItemSelect::kRange ? detail::kItemShift
                                                   : detail::kItemPlain;
  SendMessageA(control, detail::kInputClickItem, static_cast<WPARAM>(index), click);
  return InputResult::kDone;
}

InputResult DialogSession::SelectItem(int controlId, std::string_view text, ItemSelect how) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  const detail::ControlKind kind = detail::KindOf(control);
  if (kind != detail::ControlKind::kListBox && kind != detail::ControlKind::kComboBox) return InputResult::kWrongKind;
  DialogSnapshot snap = Snapshot();
  for (const auto& c : snap.controls) {
    if (c.id != controlId) continue;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      // The match is exact and the first one wins: with items a, b, b the text b gives index 1.
      // The index overload repeats the checks and sends the click.
      if (c.items[i] == text) return SelectItem(controlId, static_cast<int>(i), how);
    }
    break;
  }
  return InputResult::kNoSuchItem;
}

InputResult DialogSession::DoubleClickItem(int controlId, int index) {
  HWND control = nullptr;
  InputResult r = Reach(controlId, control);
  if (r != InputResult::kDone) return r;
  if (detail::KindOf(control) != detail::ControlKind::kListBox) return InputResult::kWrongKind;
  if (index < 0 || index >= static_cast<int>(SendMessageA(control, LB_GETCOUNT, 0, 0))) {
    return InputResult::kNoSuchItem;
  }
  SendMessageA(control, detail::kInputDoubleClickItem, static_cast<WPARAM>(index), 0);
  return InputResult::kDone;
}

// Starts with the mildest step, so the dialog's own cancel handling gets its chance to run. A
// dialog may ignore Escape and the close box, and EndDialog then forces IDCANCEL; when an earlier
// step worked, the result is the one the dialog chose.
void DialogSession::Cancel() {
  if (Ended()) return;
  PressEscape();
  if (!Ended() && HasCloseBox()) CloseBox();
  if (!Ended()) EndDialog(dialog_, IDCANCEL);
}

void Backend::RunModalDialog(DialogSession& session) {
  // The caption is read before Cancel, while the window still exists. Cancelling lets the modal
  // run return when nobody can act on the dialog.
  std::fprintf(stderr, "%s [this dialog cannot be shown here; cancelled]\n", Visible(session.Snapshot().caption).c_str());
  session.Cancel();
}

}  // namespace platform::ui
