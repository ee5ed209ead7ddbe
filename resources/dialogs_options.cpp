// Dialog templates of the options, change-password and about dialogs, and
// the product picture the about dialog shows.

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/services/dialog_resource.h"
#include "resources/maker_texts.h"
#include "resources/resource_options.h"
#include "resources/resources.h"

namespace {

using namespace platform::ui;

// The options and change-password dialogs add WS_SYSMENU to get a close box; the about dialog uses
// this as it is.
constexpr DWORD kModalFrame = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;

// Each label comes just before its field and sits on the field's line, so
// that the terminal names the field by it and draws it beside it.
DialogTemplate OptionsDialog() {
  DialogTemplate t;
  t.id = IDD_GLOBALSETTINGS;
  t.caption = "Morvidex QV Options...";
  t.cx = 260;
  t.cy = 196;
  t.style = kModalFrame | WS_SYSMENU;
  // The "(hh:mm format)" text stands to the right of the minutes but comes before them in the
  // list, so that the minutes field is named by it and not by the colon. ES_NUMBER only keeps
  // other characters from being typed: it sets no range, so 75 minutes can be entered and the
  // dialog's code has to check the value. The combo box height of 80 includes its dropped list,
  // and CBS_DROPDOWNLIST limits the choice to listed users.
  t.items = {
      GroupBox("User Sessions", IDC_STATIC, 7, 7, 246, 70),
      AutoCheckBox("Single user mode", IDC_OPTIONS_SINGLE_USER, 16, 20, 120, 10),
      LText("Set default user", IDC_STATIC, 16, 38, 100, 8),
      ComboBox(IDC_OPTIONS_DEFAULT_USER, 120, 36, 124, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
      LText("Set logon session timeout", IDC_STATIC, 16, 58, 100, 8),
      EditText(IDC_OPTIONS_HOURS, 120, 56, 22, 14, ES_NUMBER),
      CText(":", IDC_STATIC, 144, 58, 8, 8),
      LText("(hh:mm format)", IDC_STATIC, 180, 58, 64, 8),
      EditText(IDC_OPTIONS_MINUTES, 154, 56, 22, 14, ES_NUMBER),
      GroupBox("Core Functionality Control", IDC_STATIC, 7, 82, 246, 40),
      AutoCheckBox("Disable Morvidex context menu", IDC_OPTIONS_DISABLE_CONTEXT, 16, 94, 160, 10),
      AutoCheckBox("Disable Morvidex", IDC_OPTIONS_DISABLE_MORVIDEX, 16, 106, 160, 10),
      GroupBox("Logging and reporting", IDC_STATIC, 7, 127, 246, 44),
      LText("Review log file contents", IDC_STATIC, 16, 141, 100, 8),
      PushButton("View log file...", IDC_OPTIONS_VIEW_LOG, 150, 138, 80, 14),
      LText("Purge log file contents", IDC_STATIC, 16, 157, 100, 8),
      PushButton("Clear log file...", IDC_OPTIONS_CLEAR_LOG, 150, 154, 80, 14),
      DefPushButton("OK", IDOK, 72, 177, 50, 14),
      PushButton("Cancel", IDCANCEL, 138, 177, 50, 14),
  };
  return t;
}

// All three fields are masked, so the confirmation is the only guard against a mistyped new
// password. Comparing it with the new one is left to the dialog's code.
DialogTemplate ChangePasswordDialog() {
  DialogTemplate t;
  t.id = IDD_CHANGEUSERSPASSWD;
  t.caption = "Change Morvidex QV user's Password...";
  t.cx = 232;
  t.cy = 118;
  t.style = kModalFrame | WS_SYSMENU;
  // Rows step by 20 units from 32, each label 3 lower than its field. The buttons leave 56 units
  // on both sides: 126 + 50 = 176 of 232.
  t.items = {
      LText("In order to change your password, you must first provide the old password !", IDC_STATIC, 10, 8, 212,
            18),
      LText("Old Password", IDC_STATIC, 16, 35, 72, 8),
      EditText(IDC_PASSWD_OLD, 96, 32, 120, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      LText("New Password", IDC_STATIC, 16, 55, 72, 8),
      EditText(IDC_PASSWD_NEW, 96, 52, 120, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      LText("Confirm password", IDC_STATIC, 16, 75, 72, 8),
      EditText(IDC_PASSWD_VERIFY, 96, 72, 120, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("OK", IDOK, 56, 96, 50, 14),
      PushButton("Cancel", IDCANCEL, 126, 96, 50, 14),
  };
  return t;
}

// No system menu and no cancel button: only OK (or Enter) closes it.
DialogTemplate AboutDialog() {
  DialogTemplate t;
  t.id = IDD_ABOUTMORVIDEX;
  t.caption = "Regarding Draventis...";
  t.cx = 357;
  t.cy = 142;
  t.style = kModalFrame;
  // The empty texts have ids because they are filled at run time, while their captions and the
  // rights notice are fixed here and share IDC_STATIC. Captions start at 188 and values at 247;
  // the widest caption ends at 245, just short of them.
  t.items = {
      DefPushButton("OK", IDOK, 155, 117, 50, 14),
      LText("", IDC_ABOUT_TITLE, 197, 16, 140, 11),
      LText("", IDC_ABOUT_VERSION, 247, 63, 99, 10),
      LText("Version No:", IDC_STATIC, 188, 63, 38, 10),
      LText("Developer:", IDC_STATIC, 188, 73, 36, 9),
      LText("Visit our web site:", IDC_STATIC, 188, 82, 57, 9),
      LText("Email:", IDC_STATIC, 188, 91, 57, 9),
      LText("", IDC_ABOUT_AUTHOR, 247, 73, 97, 9),
      LText("", IDC_ABOUT_WEBSITE, 247, 82, 90, 9),
      LText("", IDC_ABOUT_EMAIL, 247, 91, 95, 9),
      CText(kMakerRightsNotice, IDC_STATIC, 97, 107, 167, 10),
      GroupBox("", IDC_STATIC, 7, 7, 343, 128),
      Bitmap(IDB_PRODUCT_PICTURE, IDC_STATIC, 11, 12, 162, 87, SS_SUNKEN),
  };
  return t;
}

}  // namespace

// The about template refers to its picture only by IDB_PRODUCT_PICTURE, so the image is registered
// here along with it, under the same id.
void RegisterOptionsDialogs() {
  RegisterDialogTemplate(OptionsDialog());
  RegisterDialogTemplate(ChangePasswordDialog());
  RegisterDialogTemplate(AboutDialog());
  // The size matches the space in the about dialog at base units of 6 by 13 pixels: 162 * 6 / 4 =
  // 243, and 87 * 13 / 8 = 141 after rounding. Change both together, or the picture no longer fits
  // its control.
  RegisterImageResource(IDB_PRODUCT_PICTURE, "Morvidex QV: a key laid over a web login form", ImageKind::kBitmap, 243,
                        141);
}
