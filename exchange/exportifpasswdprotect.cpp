#include "exchange/exportifpasswdprotect.h"

#include <cstring>

#include "database/dialog_results.h"
#include "database/littlebigdatabase.h"
#include "database/program_texts.h"
#include "database/secret_text.h"
#include "database/timestamps.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "resources/resources.h"

namespace {


}  // namespace

CExportIfPasswdProtect::CExportIfPasswdProtect() {
  RegisterProgramResources();
  std::memset(m_szVersion, 0, sizeof m_szVersion);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
  std::memset(m_szPasswordVerify, 0, sizeof m_szPasswordVerify);
}

CExportIfPasswdProtect::~CExportIfPasswdProtect() { ClearPasswords(); }

void CExportIfPasswdProtect::ClearPasswords() {
  WipeSecret(m_szPassword, sizeof m_szPassword);
  WipeSecret(m_szPasswordVerify, sizeof m_szPasswordVerify);
}

// The text goes into found first, so version keeps its old value on failure.
bool CExportIfPasswdProtect::GetModuleFileVersion(CString& version) {
  CLittleBigDataBase db;
  CString found;
  if (!db.GetModuleFileVersion(found) || found.IsEmpty()) return false;
  version = found;
  return true;
}

LRESULT CExportIfPasswdProtect::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  std::memset(m_szVersion, 0, sizeof m_szVersion);
  ClearPasswords();
  CString version;
  CopyDialogText(m_szVersion, sizeof m_szVersion, GetModuleFileVersion(version) ? version : CString(kInvalidVersion));
  // The header's password field holds what its buffer holds, no more.
  constexpr WPARAM kMaxPassword = kFieldBufferSize - 1;
  // The limit leaves one byte of the buffer for the terminating NUL.
  SendDlgItemMessage(IDC_EXPORT_PASSWORD, EM_LIMITTEXT, kMaxPassword, 0);
  SendDlgItemMessage(IDC_EXPORT_PASSWORD_VERIFY, EM_LIMITTEXT, kMaxPassword, 0);
  return TRUE;
}

LRESULT CExportIfPasswdProtect::OnProtectCheck(WORD, WORD, HWND, BOOL&) {
  const BOOL ticked = IsDlgButtonChecked(IDC_EXPORT_PROTECT) == BST_CHECKED;
  GetDlgItem(IDC_EXPORT_PASSWORD).EnableWindow(ticked);
  GetDlgItem(IDC_EXPORT_PASSWORD_VERIFY).EnableWindow(ticked);
  return 0;
}

LRESULT CExportIfPasswdProtect::OnContinue(WORD, WORD, HWND, BOOL&) {
  if (IsDlgButtonChecked(IDC_EXPORT_PROTECT) != BST_CHECKED) {
    EndDialog(EXPORT_UNPROTECTED);
    return 0;
  }
  CString typed;
  CString confirmed;
  GetDlgItemText(IDC_EXPORT_PASSWORD, typed);
  GetDlgItemText(IDC_EXPORT_PASSWORD_VERIFY, confirmed);
  CopyDialogText(m_szPassword, sizeof m_szPassword, typed);
  CopyDialogText(m_szPasswordVerify, sizeof m_szPasswordVerify, confirmed);
  WipeSecret(typed);
  WipeSecret(confirmed);
  if (m_szPassword[0] == '\0' || m_szPasswordVerify[0] == '\0') {
    ClearPasswords();
    MessageBoxA(m_hWnd, texts::kPasswordEmpty, captions::kNotification, MB_ICONEXCLAMATION);
    return 0;
  }
  if (std::strcmp(m_szPassword, m_szPasswordVerify) != 0) {
    ClearPasswords();
    MessageBoxA(m_hWnd, texts::kPasswordsDiffer, captions::kWarningSpaced, MB_ICONEXCLAMATION);
    return 0;
  }
  EndDialog(EXPORT_PROTECTED);
  return 0;
}

LRESULT CExportIfPasswdProtect::OnCancelExport(WORD, WORD, HWND, BOOL&) {
  ClearPasswords();
  EndDialog(DIALOG_CANCELLED);
  return 0;
}
