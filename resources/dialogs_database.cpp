// Dialog templates of the credential database: the logon dialog and the
// new-user dialog.

#include "platform/ui/controls/button.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource.h"
#include "resources/resources.h"

namespace {

using namespace platform::ui;

// A modal frame with a caption and no system menu: the dialogs are left
// only through their own buttons (or Esc, which is Cancel).
constexpr DWORD kModalFrame = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;

// The frame of 193 by 100 at 7, 7 leaves a margin of 7 units on every side of the 207 by 114
// dialog, so a new size for one needs a new size for the other.
DialogTemplate LogonDialog() {
  DialogTemplate t;
  t.id = IDD_GREPGLOBALIDENTITY;
  t.caption = "Morvidex User Validation...";
  t.cx = 207;
  t.cy = 114;
  t.style = kModalFrame;
  t.fontName = "MS Shell Dlg";
  t.fontSize = 8;
  // List order becomes creation order and so the tab order: login, password, Submit, Cancel. The
  // two labels carry ids of their own, which lets code address them, unlike the labels of the
  // new-user form.
  t.items = {
      EditText(IDC_GLOBAL_LOGIN, 86, 26, 104, 14, ES_AUTOHSCROLL),
      EditText(IDC_GLOBAL_PASSWORD, 86, 48, 104, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("Submit", IDOK, 46, 80, 50, 14),
      PushButton("Cancel", IDCANCEL, 110, 80, 50, 14),
      LText("Morvidex Login", IDC_GLOBAL_LOGIN_LABEL, 17, 29, 66, 8),
      LText("Morvidex Password", IDC_GLOBAL_PASSWORD_LABEL, 17, 51, 66, 8),
      GroupBox("", IDC_STATIC, 7, 7, 193, 100),
  };
  return t;
}

DialogTemplate NewUserDialog() {
  DialogTemplate t;
  t.id = IDD_REGISTERGLOBALID;
  t.caption = "Morvidex New User Form";
  t.cx = 228;
  t.cy = 116;
  t.style = kModalFrame;
  t.fontName = "MS Shell Dlg";
  t.fontSize = 8;
  // IDC_GLOBAL_LOGIN is also the login field of the logon dialog; control ids need to be unique
  // only within one dialog. Fields step by 20 units, and each label of 8 units starts 3 below the
  // top of its field of 14, which centres it: 20 + 3 = 23.
  t.items = {
      EditText(IDC_GLOBAL_LOGIN, 92, 20, 118, 14, ES_AUTOHSCROLL),
      EditText(IDC_NEW_PASSWORD, 92, 40, 118, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      EditText(IDC_NEW_PASSWORD_VERIFY, 92, 60, 118, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("Submit", IDOK, 56, 86, 50, 14),
      PushButton("Cancel", IDCANCEL, 122, 86, 50, 14),
      GroupBox("", IDC_STATIC, 7, 7, 214, 102),
      RText("Morvidex Login", IDC_STATIC, 16, 23, 70, 8),
      RText("Morvidex Password", IDC_STATIC, 16, 43, 70, 8),
      RText("Confirm Password", IDC_STATIC, 16, 63, 70, 8),
  };
  return t;
}

}  // namespace

// Must run before either dialog is opened by its id.
void RegisterDatabaseDialogs() {
  RegisterDialogTemplate(LogonDialog());
  RegisterDialogTemplate(NewUserDialog());
}
