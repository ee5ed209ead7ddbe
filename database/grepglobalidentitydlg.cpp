#include "database/grepglobalidentitydlg.h"

#include <cstring>

#include "database/dialog_results.h"
#include "database/secret_text.h"
#include "resources/resources.h"

CGrepGlobalIdentityDlg::CGrepGlobalIdentityDlg() {
  RegisterProgramResources();
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
}

CGrepGlobalIdentityDlg::~CGrepGlobalIdentityDlg() { WipeSecret(m_szPassword, sizeof m_szPassword); }

LRESULT CGrepGlobalIdentityDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
  CenterWindow(GetParent());
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  WipeSecret(m_szPassword, sizeof m_szPassword);
  if (lParam == 0) return TRUE;
  SendDlgItemMessage(IDC_GLOBAL_LOGIN, WM_SETTEXT, 0, lParam);
  SendDlgItemMessage(IDC_GLOBAL_LOGIN, EM_SETREADONLY, TRUE, 0);
  GetDlgItem(IDC_GLOBAL_PASSWORD).SetFocus();
  // FALSE tells Windows that the focus is already set; TRUE would move it to the default control.
  return FALSE;
}

LRESULT CGrepGlobalIdentityDlg::OnSubmit(WORD, WORD, HWND, BOOL&) {
  CString m_GLLoginCSTR;
  CString m_GLPassCSTR;
  GetDlgItemText(IDC_GLOBAL_LOGIN, m_GLLoginCSTR);
  GetDlgItemText(IDC_GLOBAL_PASSWORD, m_GLPassCSTR);
  CopyDialogText(m_szLogin, sizeof m_szLogin, m_GLLoginCSTR);
  CopyDialogText(m_szPassword, sizeof m_szPassword, m_GLPassCSTR);
  // The CString holds a second copy of the password.
  WipeSecret(m_GLPassCSTR);
  EndDialog(DIALOG_ACCEPTED);
  return 0;
}

LRESULT CGrepGlobalIdentityDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  WipeSecret(m_szPassword, sizeof m_szPassword);
  EndDialog(DIALOG_CANCELLED);
  return 0;
}
