#pragma once
// The change-password dialog: the old password, the new one and its
// confirmation. It checks only the form of what was typed and ends with
// DIALOG_ACCEPTED (the three texts are then in the members) or
// DIALOG_CANCELLED (Cancel, Esc or the close box).

#include "database/littlebigdatabase.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_options.h"

class CChangeUsersPasswd : public CAxDialogImpl<CChangeUsersPasswd> {
 public:
  enum { IDD = IDD_CHANGEUSERSPASSWD };

  CChangeUsersPasswd();
  ~CChangeUsersPasswd() override;
  CChangeUsersPasswd(const CChangeUsersPasswd&) = delete;
  CChangeUsersPasswd& operator=(const CChangeUsersPasswd&) = delete;

  BEGIN_MSG_MAP(CChangeUsersPasswd)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    CHAIN_MSG_MAP(CAxDialogImpl<CChangeUsersPasswd>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // Whether the old password was typed whole into m_szOldPassword; one too
  // long for it can be no stored password.
  bool OldPasswordFits() const { return m_bOldPasswordFits; }

  char m_szOldPassword[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  char m_szPasswordVerify[kFieldBufferSize];

 private:
  void WipeTexts();
  bool m_bOldPasswordFits = true;
};

// What the preferences dialog's Change Password button does once the
// logged-on user (userId) is known: the dialog above, the old password
// checked against that user's stored one, and the new password stored with
// status, profile and logon time kept. Boxes are owned by hWndOwner. S_OK
// after a cancel, a refusal or the success box; E_FAIL when the user table
// could not be searched or written (after its box).
HRESULT ChangeUsersPassword(CLittleBigDataBase& dataBase, HWND hWndOwner, const char* userId);
