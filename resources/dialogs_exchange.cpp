// Dialog templates of the exchange file: the export preferences, the import
// password and the update question of an import.

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource.h"
#include "resources/resources.h"

namespace {

using namespace platform::ui;

// A modal frame with a caption and a close box (which cancels).
constexpr DWORD kModalFrame = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The password pair starts disabled to match the check box, which starts clear. An automatic check
// box changes only its own mark, so the dialog's code has to enable both fields when protection is
// chosen.
DialogTemplate ExportPreferencesDialog() {
  DialogTemplate t;
  t.id = IDD_EXPORTIFPASSWDPROTECT;
  t.caption = "Morvidex Export File Preferences...";
  t.cx = 236;
  t.cy = 134;
  t.style = kModalFrame;
  // The values 202 and 214 of the two password ids come back in the update question for other
  // controls, so an id means something only together with its dialog.
  t.items = {
      LText("You can choose to protect your Morvidex exported file by setting a password ...", IDC_STATIC, 10, 8,
            216, 18),
      AutoCheckBox("Protect exported file with a password", IDC_EXPORT_PROTECT, 10, 30, 216, 10),
      RText("Set Password", IDC_STATIC, 10, 53, 80, 8),
      EditText(IDC_EXPORT_PASSWORD, 96, 50, 130, 14, ES_PASSWORD | ES_AUTOHSCROLL | WS_DISABLED),
      RText("Confirm Password", IDC_STATIC, 10, 73, 80, 8),
      EditText(IDC_EXPORT_PASSWORD_VERIFY, 96, 70, 130, 14, ES_PASSWORD | ES_AUTOHSCROLL | WS_DISABLED),
      DefPushButton("Continue", IDOK, 60, 106, 54, 14),
      PushButton("Cancel Export", IDCANCEL, 122, 106, 54, 14),
  };
  return t;
}

// One field is enough here, with no confirmation, because the password is checked against an
// existing file and not chosen.
DialogTemplate ImportPasswordDialog() {
  DialogTemplate t;
  t.id = IDD_IMPORTPASSWDAUTH;
  t.caption = "Morvidex Import File Authentication...";
  t.cx = 226;
  t.cy = 104;
  t.style = kModalFrame;
  // The message holds a line break, and its height of 26 units leaves room for both lines.
  t.items = {
      LText("The file pending to be imported is password protected!\nYou should enter the password in the form "
            "bellow and hit OK!",
            IDC_STATIC, 10, 8, 206, 26),
      RText("Enter Password:", IDC_STATIC, 10, 45, 70, 8),
      EditText(IDC_IMPORT_PASSWORD, 86, 42, 130, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("OK", IDOK, 56, 78, 50, 14),
      PushButton("Cancel", IDCANCEL, 120, 78, 50, 14),
  };
  return t;
}

// The three answers end as three ids: IDOK updates this entry, IDC_UPDATE_YES_TO_ALL has its own
// id, and Skip is IDCANCEL, so Esc and the close box count as skipping.
DialogTemplate UpdateQuestionDialog() {
  DialogTemplate t;
  t.id = IDD_IMPORTUPDATE;
  t.caption = "Morvidex Update Question...";
  t.cx = 236;
  t.cy = 124;
  t.style = kModalFrame;
  // Read-only edits rather than static texts let a person scroll and select a long value; without
  // the border they still look like plain text. The url field is multiline without ES_AUTOHSCROLL,
  // so it wraps, while the note stays on one line and scrolls sideways.
  constexpr DWORD kShownText = ES_READONLY | ES_CENTER;
  // The buttons are 54 wide and 61 apart: 30, 91 and 152. The last ends at 206, which leaves the
  // same 30 units on the right of 236 as on the left.
  t.items = {
      CText("The following url that is about to be imported:", IDC_STATIC, 10, 8, 216, 8),
      EditText(IDC_UPDATE_URL, 10, 20, 216, 18, kShownText | ES_MULTILINE).Without(WS_BORDER),
      CText("already exists in the local Morvidex database", IDC_STATIC, 10, 42, 216, 8),
      EditText(IDC_UPDATE_NOTE, 10, 54, 216, 12, kShownText | ES_AUTOHSCROLL).Without(WS_BORDER),
      CText(" Do you want to update the related entry ?", IDC_STATIC, 10, 72, 216, 8),
      DefPushButton("Yes", IDOK, 30, 96, 54, 14),
      PushButton("Yes to all", IDC_UPDATE_YES_TO_ALL, 91, 96, 54, 14),
      PushButton("Skip", IDCANCEL, 152, 96, 54, 14),
  };
  return t;
}

}  // namespace

// Call this before an export or import opens one of these dialogs by id.
void RegisterExchangeDialogs() {
  RegisterDialogTemplate(ExportPreferencesDialog());
  RegisterDialogTemplate(ImportPasswordDialog());
  RegisterDialogTemplate(UpdateQuestionDialog());
}
