/*
 * Provides the test dialogs with their templates and with readable names for the commands they
 * log. RegisterTemplates describes one large dialog and three small ones that differ in how they
 * can be closed, and CommandName turns the parts of a WM_COMMAND into the text that tests compare.
 */
#include "platform/ui/tests/sample_dialog.h"

namespace sample {
namespace {

// Notification codes overlap between control classes, so the class is looked up before the code is
// named. A code without a name here ends in "_?", and a class not listed is treated as a button.
const char* CodeName(WORD id, WORD code, HWND control) {
  if (control == nullptr) return "menu";
  char cls[32] = {};
  GetClassNameA(control, cls, sizeof cls);
  const std::string c = cls;
  if (c == "Edit") {
    switch (code) {
      case EN_SETFOCUS: return "EN_SETFOCUS";
      case EN_KILLFOCUS: return "EN_KILLFOCUS";
      case EN_CHANGE: return "EN_CHANGE";
      case EN_MAXTEXT: return "EN_MAXTEXT";
      default: return "EN_?";
    }
  }
  if (c == "ListBox") return code == LBN_SELCHANGE ? "LBN_SELCHANGE" : code == LBN_DBLCLK ? "LBN_DBLCLK" : "LBN_?";
  if (c == "ComboBox") return code == CBN_SELCHANGE ? "CBN_SELCHANGE" : "CBN_?";
  if (c == "Static") return code == STN_CLICKED ? "STN_CLICKED" : "STN_?";
  (void)id;
  return code == BN_CLICKED ? "BN_CLICKED" : "BN_?";
}

}  // namespace

// For example, a click on the Apply button gives "108:BN_CLICKED".
std::string CommandName(WORD id, WORD code, HWND control) {
  return std::to_string(id) + ":" + CodeName(id, code, control);
}

void RegisterTemplates() {
  using namespace platform::ui;
  DialogTemplate sample;
  sample.id = kDialog;
  sample.caption = "Sample";
  sample.cx = 240;
  sample.cy = 160;
  sample.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // The order is significant: controls are created in it, and the snapshot test compares them by
  // position.
  sample.items = {
      LText("Name", IDC_STATIC, 7, 9, 40, 8),
      EditText(kName, 50, 7, 100, 12, ES_AUTOHSCROLL),
      EditText(kPin, 50, 22, 40, 12, ES_NUMBER),
      EditText(kSecret, 50, 37, 100, 12, ES_PASSWORD | ES_AUTOHSCROLL),
      AutoCheckBox("Remember me", kRemember, 50, 52, 100, 10),
      ListBox(kList, 7, 65, 100, 50, LBS_SORT | LBS_EXTENDEDSEL | WS_VSCROLL | WS_TABSTOP),
      ComboBox(kCombo, 120, 65, 100, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
      LText("Contact", kLink, 120, 85, 60, 8),
      PushButton("Apply", kApply, 7, 140, 50, 14),
      PushButton("Off", kOff, 60, 140, 50, 14, WS_DISABLED),
      EditText(kNote, 120, 100, 100, 30, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
      DefPushButton("OK", IDOK, 130, 140, 50, 14),
      PushButton("Cancel", IDCANCEL, 185, 140, 50, 14),
      GroupBox("", IDC_STATIC, 2, 2, 236, 135),
  };
  RegisterDialogTemplate(sample);

  // Builds a dialog with an edit and OK; the system menu and the cancel button are chosen
  // independently.
  auto small = [](int id, DWORD style, bool cancelButton) {
    DialogTemplate t;
    t.id = id;
    t.caption = "Small " + std::to_string(id);
    t.cx = 120;
    t.cy = 40;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | style;
    t.items = {EditText(kName, 5, 5, 60, 12), DefPushButton("OK", IDOK, 5, 22, 50, 14)};
    if (cancelButton) t.items.push_back(PushButton("Cancel", IDCANCEL, 60, 22, 50, 14));
    return t;
  };
  // Together these give neither way out, the cancel button alone, and the system menu alone.
  RegisterDialogTemplate(small(kPlain, 0, false));
  RegisterDialogTemplate(small(kCancelOnly, 0, true));
  RegisterDialogTemplate(small(kMenuOnly, WS_SYSMENU, false));
}

}  // namespace sample
