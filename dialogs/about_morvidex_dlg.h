#pragma once
// The about box: the product title, the module's file version, the maker's
// credit and links to the maker's web site and mail address. It is left
// only through OK (or Enter): it has no system menu and no cancel button.

#include "platform/com/atlstr.h"
#include "platform/ui/atlwin.h"
#include "platform/ui/controls/hyperlink.h"
#include "resources/resource_options.h"

class CAboutMorvidexDlg : public CDialogImpl<CAboutMorvidexDlg> {
 public:
  enum { IDD = IDD_ABOUTMORVIDEX };

  CAboutMorvidexDlg();
  ~CAboutMorvidexDlg() override;
  CAboutMorvidexDlg(const CAboutMorvidexDlg&) = delete;
  CAboutMorvidexDlg& operator=(const CAboutMorvidexDlg&) = delete;

  BEGIN_MSG_MAP(CAboutMorvidexDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // The module's file version; FALSE when it has none.
  BOOL GetModuleFileVersion(CString& version);

  CHyperLink m_hlWebSite;
  CHyperLink m_hlEmail;
};
