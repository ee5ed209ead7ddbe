#pragma once
// The logon dialog: a login and a password of the program's own users. The
// creation parameter is a login to show read-only (only that user can log
// on in this dialog), or 0. Ends with DIALOG_ACCEPTED (Submit) or
// DIALOG_CANCELLED (Cancel).

#include "database/buffer_sizes.h"
#include "platform/ui/atlwin.h"
#include "resources/resource.h"

class CGrepGlobalIdentityDlg : public CDialogImpl<CGrepGlobalIdentityDlg> {
 public:
  enum { IDD = IDD_GREPGLOBALIDENTITY };

  CGrepGlobalIdentityDlg();
  ~CGrepGlobalIdentityDlg() override;
  CGrepGlobalIdentityDlg(const CGrepGlobalIdentityDlg&) = delete;
  CGrepGlobalIdentityDlg& operator=(const CGrepGlobalIdentityDlg&) = delete;

  BEGIN_MSG_MAP(CGrepGlobalIdentityDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnSubmit)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSubmit(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  char m_szLogin[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
};
