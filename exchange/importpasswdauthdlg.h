#pragma once
// The password question of a protected exchange file. Ends with
// DIALOG_ACCEPTED (OK, the typed text in m_szPassword) or DIALOG_CANCELLED.

#include "database/buffer_sizes.h"
#include "platform/ui/atlwin.h"
#include "resources/resource.h"

class CImportPasswdAuthDlg : public CAxDialogImpl<CImportPasswdAuthDlg> {
 public:
  enum { IDD = IDD_IMPORTPASSWDAUTH };

  CImportPasswdAuthDlg();
  ~CImportPasswdAuthDlg() override;
  CImportPasswdAuthDlg(const CImportPasswdAuthDlg&) = delete;
  CImportPasswdAuthDlg& operator=(const CImportPasswdAuthDlg&) = delete;

  BEGIN_MSG_MAP(CImportPasswdAuthDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CAxDialogImpl<CImportPasswdAuthDlg>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // Read this before the object is destroyed, because the destructor wipes it. OnCancel leaves it
  // untouched, so it means something only after DIALOG_ACCEPTED.
  char m_szPassword[kFieldBufferSize];
};
