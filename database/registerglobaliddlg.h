#pragma once
// The new-user dialog: a login, a password and its confirmation, checked
// against the program's rules before the dialog ends. The creation
// parameter is a login to propose (it stays editable), or 0. Ends with
// DIALOG_ACCEPTED (every rule passed) or DIALOG_CANCELLED.

#include "database/buffer_sizes.h"
#include "platform/ui/atlwin.h"
#include "resources/resource.h"

// The longest login and password of the program's users, in bytes of the
// 8-bit text.
inline constexpr std::size_t kMaxUserLoginLength = 40;
inline constexpr std::size_t kMaxUserPasswordLength = 40;

class CRegisterGlobalIdDlg : public CDialogImpl<CRegisterGlobalIdDlg> {
 public:
  enum { IDD = IDD_REGISTERGLOBALID };

  CRegisterGlobalIdDlg();
  ~CRegisterGlobalIdDlg() override;
  CRegisterGlobalIdDlg(const CRegisterGlobalIdDlg&) = delete;
  CRegisterGlobalIdDlg& operator=(const CRegisterGlobalIdDlg&) = delete;

  BEGIN_MSG_MAP(CRegisterGlobalIdDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnSubmit)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSubmit(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  char m_szLogin[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  char m_szPasswordVerify[kFieldBufferSize];

 private:
  void ClearMembers();
};
