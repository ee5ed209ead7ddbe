#pragma once
// The privacy statement: what the program does with the person's data, and
// a link to the maker's contact page. It reads and writes nothing.

#include <string>

#include "platform/ui/atlwin.h"
#include "platform/ui/controls/hyperlink.h"
#include "resources/resource_toolbar.h"

class CSecurityStatementDlg : public CAxDialogImpl<CSecurityStatementDlg> {
 public:
  enum { IDD = IDD_SECURITYSTATEMENT };

  CSecurityStatementDlg();
  ~CSecurityStatementDlg() override;
  CSecurityStatementDlg(const CSecurityStatementDlg&) = delete;
  CSecurityStatementDlg& operator=(const CSecurityStatementDlg&) = delete;

  BEGIN_MSG_MAP(CSecurityStatementDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, 0, OnOK)
    COMMAND_HANDLER(IDCANCEL, 0, OnCancel)
    COMMAND_HANDLER(IDC_PRIVACY_CONTACT_BUTTON, 0, OnContactUs)
    CHAIN_MSG_MAP(CAxDialogImpl<CSecurityStatementDlg>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnContactUs(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // The statement as the dialog shows it.
  static std::string StatementText();

  CHyperLink m_ContactLink;
};
