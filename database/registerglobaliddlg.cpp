#include "database/registerglobaliddlg.h"

#include <cstring>

#include "database/dialog_results.h"
#include "database/program_texts.h"
#include "database/secret_text.h"
#include "resources/resources.h"

namespace {

constexpr char kLoginReserved[] = "Login name cannot be \"none\". This is a reserved Morvidex QV keyword.";
constexpr char kLoginTooLong[] = "Login name cannot exceed 40 characters!";

}  // namespace

CRegisterGlobalIdDlg::CRegisterGlobalIdDlg() {
  RegisterProgramResources();
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
  std::memset(m_szPasswordVerify, 0, sizeof m_szPasswordVerify);
}

CRegisterGlobalIdDlg::~CRegisterGlobalIdDlg() { ClearMembers(); }

void CRegisterGlobalIdDlg::ClearMembers() {
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  WipeSecret(m_szPassword, sizeof m_szPassword);
  WipeSecret(m_szPasswordVerify, sizeof m_szPasswordVerify);
}

LRESULT CRegisterGlobalIdDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
  CenterWindow(GetParent());
  ClearMembers();
  // TRUE leaves the initial focus to the dialog manager. FALSE says that it was set here: with a
  // login proposed, typing starts at the password.
  if (lParam == 0) return TRUE;
  SendDlgItemMessage(IDC_GLOBAL_LOGIN, WM_SETTEXT, 0, lParam);
  GetDlgItem(IDC_NEW_PASSWORD).SetFocus();
  return FALSE;
}

LRESULT CRegisterGlobalIdDlg::OnSubmit(WORD, WORD, HWND, BOOL&) {
  CString m_GLLoginCSTR;
  CString m_GLPassCSTR;
  CString m_GLPassVerifyCSTR;
  GetDlgItemText(IDC_GLOBAL_LOGIN, m_GLLoginCSTR);
  GetDlgItemText(IDC_NEW_PASSWORD, m_GLPassCSTR);
  GetDlgItemText(IDC_NEW_PASSWORD_VERIFY, m_GLPassVerifyCSTR);
  CopyDialogText(m_szLogin, sizeof m_szLogin, m_GLLoginCSTR);
  CopyDialogText(m_szPassword, sizeof m_szPassword, m_GLPassCSTR);
  CopyDialogText(m_szPasswordVerify, sizeof m_szPasswordVerify, m_GLPassVerifyCSTR);
  WipeSecret(m_GLPassCSTR);
  WipeSecret(m_GLPassVerifyCSTR);

  const char* refusal = nullptr;
  const char* caption = captions::kNotification;
  if (m_szLogin[0] == '\0') {
    refusal = texts::kLoginEmpty;
  } else if (m_szPassword[0] == '\0') {
    refusal = texts::kPasswordEmpty;
  } else if (std::strcmp(m_szLogin, kNoUserWord) == 0) {
    refusal = kLoginReserved;
  } else if (std::strlen(m_szLogin) > kMaxUserLoginLength) {
    refusal = kLoginTooLong;
  } else if (std::strlen(m_szPassword) > kMaxUserPasswordLength) {
    refusal = texts::kPasswordTooLong;
  } else if (std::strcmp(m_szPassword, m_szPasswordVerify) != 0) {
    refusal = texts::kPasswordsDiffer;
    caption = captions::kWarningSpaced;
  }
  if (refusal != nullptr) {
    MessageBoxA(m_hWnd, refusal, caption, MB_ICONEXCLAMATION);
    ClearMembers();
    return 0;
  }
  EndDialog(DIALOG_ACCEPTED);
  return 0;
}

LRESULT CRegisterGlobalIdDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  ClearMembers();
  EndDialog(DIALOG_CANCELLED);
  return 0;
}
