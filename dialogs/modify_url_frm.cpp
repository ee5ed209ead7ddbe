#include "dialogs/modify_url_frm.h"

#include <cstring>

#include "database/program_texts.h"
#include "database/secret_text.h"
#include "resources/resources.h"

namespace {


// The bytes are overwritten before clear(), which by itself only resets the length and leaves the
// characters in memory.
void Wipe(std::string& text) {
  if (!text.empty()) WipeSecret(text.data(), text.size());
  text.clear();
}

}  // namespace

CModifyUrlFrm::CModifyUrlFrm() {
  RegisterProgramResources();
  std::memset(m_szUrlText, 0, sizeof m_szUrlText);
}

CModifyUrlFrm::~CModifyUrlFrm() { WipeTyped(); }

void CModifyUrlFrm::WipeTyped() {
  Wipe(m_strLogin);
  Wipe(m_strPassword);
}

void CModifyUrlFrm::SetUrlText(const char* text) {
  std::memset(m_szUrlText, 0, sizeof m_szUrlText);
  // At most 499 bytes are copied, so the last zero from the memset stays as terminator; null shows
  // an empty text.
  if (text != nullptr) std::memcpy(m_szUrlText, text, strnlen(text, sizeof m_szUrlText - 1));
}

LRESULT CModifyUrlFrm::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  WipeTyped();
  SetDlgItemText(IDC_MODIFY_URL, m_szUrlText);
  return TRUE;
}

LRESULT CModifyUrlFrm::OnOK(WORD, WORD, HWND, BOOL&) {
  CString typedLogin;
  CString typedPassword;
  GetDlgItemText(IDC_MODIFY_LOGIN, typedLogin);
  GetDlgItemText(IDC_MODIFY_PASSWORD, typedPassword);
  m_strLogin.assign(typedLogin.GetString(), static_cast<std::size_t>(typedLogin.GetLength()));
  m_strPassword.assign(typedPassword.GetString(), static_cast<std::size_t>(typedPassword.GetLength()));
  WipeSecret(typedPassword);
  if (!m_strLogin.empty() && !m_strPassword.empty()) {
    EndDialog(MODIFY_ACCEPTED);
    return 0;
  }
  MessageBoxA(m_hWnd, m_strLogin.empty() ? texts::kLoginEmpty : texts::kPasswordEmpty, captions::kNotification,
              MB_ICONEXCLAMATION);
  WipeTyped();
  return 0;
}

LRESULT CModifyUrlFrm::OnCancel(WORD, WORD, HWND, BOOL&) {
  WipeTyped();
  EndDialog(MODIFY_CANCELLED);
  return 0;
}
