#include "dialogs/change_users_passwd.h"

#include <cstring>
#include <memory>

#include "database/dialog_results.h"
#include "database/global_user_entry.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/secret_text.h"
#include "resources/resources.h"

namespace {

// The longest password of the program's users.
constexpr int kMaxUserPasswordLength = 40;

}  // namespace

CChangeUsersPasswd::CChangeUsersPasswd() {
  RegisterProgramResources();
  std::memset(m_szOldPassword, 0, sizeof m_szOldPassword);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
  std::memset(m_szPasswordVerify, 0, sizeof m_szPasswordVerify);
}

// This covers the accepted path, where OnOK leaves the members filled for the caller.
CChangeUsersPasswd::~CChangeUsersPasswd() { WipeTexts(); }

void CChangeUsersPasswd::WipeTexts() {
  WipeSecret(m_szOldPassword, sizeof m_szOldPassword);
  WipeSecret(m_szPassword, sizeof m_szPassword);
  WipeSecret(m_szPasswordVerify, sizeof m_szPasswordVerify);
}

LRESULT CChangeUsersPasswd::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  WipeTexts();
  m_bOldPasswordFits = true;
  return TRUE;
}

LRESULT CChangeUsersPasswd::OnOK(WORD, WORD, HWND, BOOL&) {
  CString oldPassword;
  CString password;
  CString verify;
  GetDlgItemText(IDC_PASSWD_OLD, oldPassword);
  GetDlgItemText(IDC_PASSWD_NEW, password);
  GetDlgItemText(IDC_PASSWD_VERIFY, verify);
  CopyDialogText(m_szOldPassword, sizeof m_szOldPassword, oldPassword);
  CopyDialogText(m_szPassword, sizeof m_szPassword, password);
  CopyDialogText(m_szPasswordVerify, sizeof m_szPasswordVerify, verify);
  m_bOldPasswordFits = static_cast<std::size_t>(oldPassword.GetLength()) < sizeof m_szOldPassword;

  // The rules look at the whole typed texts, not at what fitted the buffers.
  const char* refusal = nullptr;
  const char* caption = captions::kNotification;
  if (oldPassword.IsEmpty() || password.IsEmpty() || verify.IsEmpty()) {
    refusal = oldPassword.IsEmpty() ? "Old Password field cannot be empty!" : texts::kPasswordEmpty;
  } else if (password.GetLength() > kMaxUserPasswordLength) {
    refusal = texts::kPasswordTooLong;
  } else if (password.str() != verify.str()) {
    refusal = "New and verification password do not match...";
    caption = captions::kWarningSpaced;
  }
  WipeSecret(oldPassword);
  WipeSecret(password);
  WipeSecret(verify);
  if (refusal != nullptr) {
    MessageBoxA(m_hWnd, refusal, caption, MB_ICONEXCLAMATION);
    WipeTexts();
    return 0;
  }
  EndDialog(DIALOG_ACCEPTED);
  return 0;
}

LRESULT CChangeUsersPasswd::OnCancel(WORD, WORD, HWND, BOOL&) {
  WipeTexts();
  EndDialog(DIALOG_CANCELLED);
  return 0;
}

HRESULT ChangeUsersPassword(CLittleBigDataBase& dataBase, HWND hWndOwner, const char* userId) {
  CChangeUsersPasswd dlgChangingPasswd;
  if (dlgChangingPasswd.DoModal(::GetActiveWindow()) != DIALOG_ACCEPTED) return S_OK;

  auto record = std::make_unique<CGlobalUserEntry>();
  if (FAILED(dataBase.FindUserById(userId, *record))) {
    MessageBoxA(hWndOwner, texts::kUserSearchFailed,
                captions::kWarningShort, MB_ICONERROR);
    return E_FAIL;
  }
  const bool valid = record->GetFoundFlag() != 0 && dlgChangingPasswd.OldPasswordFits() &&
                     std::strcmp(dlgChangingPasswd.m_szOldPassword, record->m_szPassword) == 0;
  WipeSecret(record->m_szPassword, sizeof record->m_szPassword);
  if (!valid) {
    MessageBoxA(hWndOwner,
                "User failed to present a valid previous password. Morvidex will abort the password update "
                "operation...",
                captions::kWarningShort, MB_ICONERROR);
    return S_OK;
  }

  // Status, profile and logon time are kept as the table holds them then.
  if (FAILED(dataBase.UpdateGlobalUser(userId, dlgChangingPasswd.m_szPassword, nullptr, nullptr, nullptr))) {
    MessageBoxA(hWndOwner, "Morvidex could not update user password data !", captions::kError, MB_ICONERROR);
    WriteLogMessage("Error - Morvidex could not update user password data !\n", LOG_STAMPED);
    return E_FAIL;
  }
  MessageBoxA(hWndOwner, "The password update operation completed successfully!", captions::kInformation,
              MB_ICONINFORMATION);
  return S_OK;
}
