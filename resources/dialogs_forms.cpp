// Dialog templates of the stored forms (the list, modify, reveal) and of the
// user preferences. Every control sits on a line of its own or beside its
// label, in rows of 8 dialog units, so that the terminal draws each label
// beside its field.

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource_forms.h"
#include "resources/resources.h"

namespace {

using namespace platform::ui;

// Without WS_SYSMENU there is no close box. The list of stored forms uses this style as it is; the
// other dialogs here take the variant below.
constexpr DWORD kModalFrame = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
// With a close box.
constexpr DWORD kModalFrameWithClose = kModalFrame | WS_SYSMENU;

// Row r of a dialog (8 dialog units each): the top of a label, of a field
// or small button (12 units), of a push button (14 units).
constexpr int LabelRow(int r) { return 8 * r - 4; }
// All three helpers centre their control on 8 * r, which is what lines up a label with its field.
// For row 4 the label spans 28 to 36, the field 26 to 38 and a button 25 to 39, each around 32.
// The heights 8, 12 and 14 are built into the offsets, so a control of another height would sit
// off the line. Rows count from 1; row 0 would give a negative top.
constexpr int FieldRow(int r) { return 8 * r - 6; }
constexpr int ButtonRow(int r) { return 8 * r - 7; }

// The list fills the left side and the buttons stand in a column beside it, with empty rows
// between the selection buttons, the actions and the closing button.
DialogTemplate StoredFormsDialog() {
  DialogTemplate t;
  t.id = IDD_URLSRECORDEDVIEW;
  t.caption = "Morvidex QV stored forms....";
  t.cx = 316;
  t.cy = 164;
  t.style = kModalFrame;
  // The list ends at 7 + 218 = 225, so the column starts 7 units after it. With kWidth it ends at
  // 308, inside the width of 316.
  constexpr int kButtons = 232;
  constexpr int kWidth = 76;
  // LBS_SORT places strings by their text, so an item's index is not the order in which it was
  // added; code must tie its data to the item itself. LBS_EXTENDEDSEL allows several items to be
  // selected with Ctrl and Shift, so the action buttons may face none, one or many.
  // LBS_DISABLENOSCROLL keeps the scroll bar in view, greyed, when the list is short.
  t.items = {
      LText("List of recorded urls...", IDC_STATIC, 7, LabelRow(1), 200, 8),
      ListBox(IDC_FORMS_LIST, 7, LabelRow(2), 218, 144,
              LBS_SORT | LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP),
      PushButton("Select All", IDC_FORMS_SELECT_ALL, kButtons, ButtonRow(2), kWidth, 14),
      PushButton("Clear Selection", IDC_FORMS_CLEAR_SELECTION, kButtons, ButtonRow(4), kWidth, 14),
      PushButton("Modify Selected", IDC_FORMS_MODIFY, kButtons, ButtonRow(8), kWidth, 14, BS_MULTILINE),
      PushButton("Export Selected", IDC_FORMS_EXPORT, kButtons, ButtonRow(10), kWidth, 14, BS_MULTILINE),
      PushButton("Reveal Selected", IDC_FORMS_REVEAL, kButtons, ButtonRow(12), kWidth, 14, BS_MULTILINE),
      PushButton("Delete Selected", IDC_FORMS_DELETE, kButtons, ButtonRow(14), kWidth, 14, BS_MULTILINE),
      DefPushButton("Close Window", IDOK, kButtons, ButtonRow(19), kWidth, 14),
  };
  return t;
}

// The url only names the entry and is read-only; login and password are the fields a person can
// change. The password is masked as it is typed.
DialogTemplate ModifyDialog() {
  DialogTemplate t;
  t.id = IDD_MODIFYURLFRM;
  t.caption = "Modify specific url properties...";
  t.cx = 240;
  t.cy = 104;
  t.style = kModalFrameWithClose;
  // The url field and the two lower fields all end at 233: 7 + 226 and 60 + 173.
  t.items = {
      LText("Change properties for stored url: ", IDC_STATIC, 7, LabelRow(1), 226, 8),
      EditText(IDC_MODIFY_URL, 7, FieldRow(2), 226, 12, ES_CENTER | ES_READONLY | ES_AUTOHSCROLL),
      LText("Login :", IDC_STATIC, 7, LabelRow(4), 50, 8),
      EditText(IDC_MODIFY_LOGIN, 60, FieldRow(4), 173, 12, ES_AUTOHSCROLL),
      LText("Password :", IDC_STATIC, 7, LabelRow(6), 50, 8),
      EditText(IDC_MODIFY_PASSWORD, 60, FieldRow(6), 173, 12, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("OK", IDOK, 62, ButtonRow(10), 50, 14),
      PushButton("Cancel", IDCANCEL, 128, ButtonRow(10), 50, 14),
  };
  return t;
}

// It has the same size and rows as the modify dialog, but every field is read-only.
DialogTemplate RevealDialog() {
  DialogTemplate t;
  t.id = IDD_REVEALPASSWD;
  t.caption = "Reveal login - password info";
  t.cx = 240;
  t.cy = 104;
  t.style = kModalFrameWithClose;
  // The password field has no ES_PASSWORD, so text put into it shows in clear; what is visible
  // before Unhide Info is pressed depends on the text the dialog's code sets. Enter presses Unhide
  // Info, the default button, and there is no IDOK button: the dialog is left through IDCANCEL.
  t.items = {
      LText("View information for stored url: ", IDC_STATIC, 7, LabelRow(1), 226, 8),
      EditText(IDC_REVEAL_URL, 7, FieldRow(2), 226, 12, ES_CENTER | ES_READONLY | ES_AUTOHSCROLL),
      LText("Login :", IDC_STATIC, 7, LabelRow(4), 50, 8),
      EditText(IDC_REVEAL_LOGIN, 60, FieldRow(4), 173, 12, ES_READONLY | ES_AUTOHSCROLL),
      LText("Password :", IDC_STATIC, 7, LabelRow(6), 50, 8),
      EditText(IDC_REVEAL_PASSWORD, 60, FieldRow(6), 173, 12, ES_READONLY | ES_AUTOHSCROLL),
      DefPushButton("Unhide Info", IDC_UNHIDE_INFO, 22, ButtonRow(10), 60, 14),
      PushButton("Next Url", IDC_NEXT_URL, 90, ButtonRow(10), 60, 14),
      PushButton("Abort", IDCANCEL, 158, ButtonRow(10), 60, 14),
  };
  return t;
}

DialogTemplate PreferencesDialog() {
  DialogTemplate t;
  t.id = IDD_SETMYPROFILE;
  t.caption = "Morvidex User Preferences...";
  t.cx = 320;
  t.cy = 180;
  t.style = kModalFrameWithClose;
  // Left edge of the controls inside the groups. Full-width controls are 300 wide and end at 308;
  // the dependent check box is moved in by 12 and made 12 narrower, so it ends there too.
  constexpr int kBox = 8;
  constexpr int kGroupWidth = 313;
  // Left edge of the small buttons at the right: 224 + 84 = 308, level with the full-width
  // controls. Labels on the same rows end at 208 and stay clear of them.
  constexpr int kRight = 224;
  // Each group is as high as the rows up to the next one: from row 1 to row 10 is 9 * 8 = 72, and
  // from row 10 to row 16 is 6 * 8 = 48. Adding a row means raising the height of its group and
  // moving every later row, the bottom buttons and cy.
  t.items = {
      GroupBox("Options", IDC_STATIC, 3, LabelRow(1), kGroupWidth, 72),
      AutoCheckBox("Auto-Submit a form after successful login / password recall", IDC_PROFILE_AUTO_SUBMIT, kBox,
                   LabelRow(2), 300, 8),
      AutoCheckBox("Login session never expires unless explicitly logging out", IDC_PROFILE_NEVER_EXPIRES, kBox,
                   LabelRow(3), 300, 8),
      AutoCheckBox("Enable smart form processing (Unifying similar urls during recall)", IDC_PROFILE_SMART_URLS, kBox,
                   LabelRow(4), 300, 8),
      AutoCheckBox("But do not notify me of smart matches.", IDC_PROFILE_NO_SMART_QUESTION, kBox + 12, LabelRow(5),
                   288, 8),
      AutoCheckBox("Auto - Recall On Navigate", IDC_PROFILE_AUTO_RECALL, kBox, LabelRow(6), 300, 8),
      AutoCheckBox("Auto - Record on Form Submit", IDC_PROFILE_AUTO_RECORD, kBox, LabelRow(7), 300, 8),
      PushButton("Restore defaults", IDC_PROFILE_RESTORE_DEFAULTS, kRight, FieldRow(8), 84, 12),

      GroupBox("Input / Output", IDC_STATIC, 3, LabelRow(10), kGroupWidth, 48),
      LText("Import passwords from an exported Morvidex file", IDC_STATIC, kBox, LabelRow(11), 200, 8),
      PushButton("Import...", IDC_PROFILE_IMPORT, kRight, FieldRow(11), 84, 12),
      EditText(IDC_PROFILE_IMPORT_PATH, kBox, FieldRow(12), 300, 12, ES_READONLY | ES_AUTOHSCROLL),
      LText("Export all passwords to a Morvidex file", IDC_STATIC, kBox, LabelRow(13), 200, 8),
      PushButton("Export...", IDC_PROFILE_EXPORT, kRight, FieldRow(13), 84, 12),
      EditText(IDC_PROFILE_EXPORT_PATH, kBox, FieldRow(14), 300, 12, ES_READONLY | ES_AUTOHSCROLL),

      GroupBox("Advanced", IDC_STATIC, 3, LabelRow(16), kGroupWidth, 32),
      PushButton("Manage Forms", IDC_PROFILE_MANAGE_FORMS, kBox, FieldRow(17), 80, 12),
      PushButton("Change Password", IDC_PROFILE_CHANGE_PASSWORD, 100, FieldRow(17), 80, 12),

      DefPushButton("OK", IDOK, 150, ButtonRow(21), 50, 14),
      PushButton("Apply", IDC_PROFILE_APPLY, 206, ButtonRow(21), 50, 14),
      PushButton("Cancel", IDCANCEL, 262, ButtonRow(21), 50, 14),
  };
  return t;
}

}  // namespace

// Ids such as 202 and 216 recur among these dialogs for different controls, which works because
// each template is registered under its own dialog id.
void RegisterFormsDialogs() {
  RegisterDialogTemplate(StoredFormsDialog());
  RegisterDialogTemplate(ModifyDialog());
  RegisterDialogTemplate(RevealDialog());
  RegisterDialogTemplate(PreferencesDialog());
}
