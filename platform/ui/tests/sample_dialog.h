#pragma once
// A sample dialog for the layer's tests: one control of each kind, and a
// dialog class that logs what it hears.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/atlwin.h"
#include "platform/ui/controls/hyperlink.h"

namespace sample {

enum : int {
  kDialog = 9001,   // the sample: a system menu and a cancel button
  kPlain = 9002,    // no system menu, no cancel button
  kCancelOnly = 9003,  // no system menu, a cancel button
  kMenuOnly = 9004,    // a system menu, no cancel button
};

enum : int {
  kName = 101,      // edit, limit set by the dialog
  kPin = 102,       // digits only
  kSecret = 103,    // password
  kRemember = 104,  // auto check box
  kList = 105,      // sorted, extended selection, notify
  kCombo = 106,     // sorted drop-down list
  kLink = 107,      // static made a hyperlink
  kApply = 108,     // push button
  kOff = 109,       // disabled push button
  kNote = 110,      // multi-line, read-only
};

// Registers the templates (again: each test may have changed nothing).
void RegisterTemplates();

// "<id>:<what>" for every WM_COMMAND the dialog hears, e.g. "101:EN_KILLFOCUS".
std::string CommandName(WORD id, WORD code, HWND control);

class CSampleDlg : public CDialogImpl<CSampleDlg> {
 public:
  enum { IDD = kDialog };

  BEGIN_MSG_MAP(CSampleDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_COMMAND, OnAnyCommand)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_HANDLER(kApply, BN_CLICKED, OnApply)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    initParam = lParam;
    firstTabStopId = ::GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
    CenterWindow(GetParent());
    SendDlgItemMessage(kName, EM_LIMITTEXT, 5);
    m_link.SetLabel("Visit us");
    m_link.SetHyperLink("https://example.org/contact");
    m_link.SubclassWindow(GetDlgItem(kLink));
    return onInit ? onInit(*this) : TRUE;
  }
  LRESULT OnAnyCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    log.push_back(CommandName(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)));
    if (LOWORD(wParam) == kRemember) rememberAtClick.push_back(IsDlgButtonChecked(kRemember));
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnOK(WORD, WORD wID, HWND, BOOL&) {
    char text[64] = {};
    GetDlgItemText(kName, text, sizeof text);
    name = text;
    EndDialog(wID);
    return 0;
  }
  LRESULT OnCancel(WORD, WORD wID, HWND, BOOL&) {
    EndDialog(wID);
    return 0;
  }
  LRESULT OnApply(WORD, WORD, HWND, BOOL&) {
    if (onApply) onApply(*this);
    return 0;
  }

  std::function<LRESULT(CSampleDlg&)> onInit;
  std::function<void(CSampleDlg&)> onApply;
  std::vector<std::string> log;
  std::vector<UINT> rememberAtClick;  // the check box's state when it reported a click
  LPARAM initParam = 0;
  int firstTabStopId = 0;
  std::string name;
  CHyperLink m_link;
};

// A dialog with only OK (and, by template, maybe a cancel button): it has no
// IDCANCEL handler of its own and counts the commands it hears.
template <int TemplateId>
class CPlainDlg : public CDialogImpl<CPlainDlg<TemplateId>> {
 public:
  enum { IDD = TemplateId };
  BEGIN_MSG_MAP(CPlainDlg)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
  END_MSG_MAP()
  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (HIWORD(wParam) != BN_CLICKED) {
      bHandled = FALSE;
      return 0;
    }
    commands.push_back(LOWORD(wParam));
    this->EndDialog(LOWORD(wParam));
    return 0;
  }
  std::vector<int> commands;
};

}  // namespace sample
