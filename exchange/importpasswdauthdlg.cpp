#include "exchange/importpasswdauthdlg.h"

#include "database/dialog_results.h"
#include "database/secret_text.h"
#include "platform/ui/controls/edit.h"
#include "resources/resources.h"

CImportPasswdAuthDlg::CImportPasswdAuthDlg() {
  RegisterProgramResources();
  WipeSecret(m_szPassword, sizeof m_szPassword);
}

CImportPasswdAuthDlg::~CImportPasswdAuthDlg() { WipeSecret(m_szPassword, sizeof m_szPassword); }

LRESULT CImportPasswdAuthDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  // No header password is longer.
  SendDlgItemMessage(IDC_IMPORT_PASSWORD, EM_LIMITTEXT, kFieldBufferSize - 1, 0);
  return TRUE;
}

LRESULT CImportPasswdAuthDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  WipeSecret(m_szPassword, sizeof m_szPassword);
  CString typed;
  GetDlgItemText(IDC_IMPORT_PASSWORD, typed);
  CopyDialogText(m_szPassword, sizeof m_szPassword, typed);
  // The CString is a second copy of the password, so it is wiped before its destructor gives the
  // memory back.
  WipeSecret(typed);
  EndDialog(DIALOG_ACCEPTED);
  return 0;
}

LRESULT CImportPasswdAuthDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(DIALOG_CANCELLED);
  return 0;
}
