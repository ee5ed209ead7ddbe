#pragma once
// The user preferences dialog: the logged-on user's profile bits as check
// boxes, saved by OK and Apply, and the ways to the stored forms, the
// password change and the exchange file (import, export of all records).
// It needs a logged-on user, and every button that changes data checks
// the logon again. Ends with DIALOG_ACCEPTED after OK, DIALOG_CANCELLED
// otherwise.

#include "database/littlebigdatabase.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_forms.h"

class CGlobalUserEntry;

class CSetMyProfileDlg : public CDialogImpl<CSetMyProfileDlg> {
 public:
  enum { IDD = IDD_SETMYPROFILE };

  CSetMyProfileDlg();
  ~CSetMyProfileDlg() override;
  CSetMyProfileDlg(const CSetMyProfileDlg&) = delete;
  CSetMyProfileDlg& operator=(const CSetMyProfileDlg&) = delete;

  // The owner of the database's boxes and the opener's logon flag; set
  // before the dialog is shown.
  void SetParams(HWND hWndOwner, int* pLogonFlag);

  BEGIN_MSG_MAP(CSetMyProfileDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDC_PROFILE_APPLY, OnApply)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_PROFILE_IMPORT, OnImport)
    COMMAND_ID_HANDLER(IDC_PROFILE_EXPORT, OnExport)
    COMMAND_ID_HANDLER(IDC_PROFILE_RESTORE_DEFAULTS, OnRestoreDefaults)
    COMMAND_ID_HANDLER(IDC_PROFILE_MANAGE_FORMS, OnManageForms)
    COMMAND_ID_HANDLER(IDC_PROFILE_CHANGE_PASSWORD, OnChangePassword)
    COMMAND_HANDLER(IDC_PROFILE_SMART_URLS, BN_CLICKED, OnSmartProcessingClicked)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnApply(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnImport(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnExport(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnRestoreDefaults(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnManageForms(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnChangePassword(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSmartProcessingClicked(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // Writes the check boxes into the shown user's profile; false when no
  // logon could be had.
  bool SaveProfile();

  CLittleBigDataBase m_DataBase;
  HWND m_hWndOwner;
  int* m_pLogonFlag;
  int m_nLoadedProfile;
  // The user whose profile the dialog shows: the only one a save writes.
  char m_szShownUserId[kFieldBufferSize];

 private:
  enum class Logon { kSession, kCertified, kNone };
  // The logged-on user's ID into userId, after a logon when nobody is
  // logged on; kNone (logged, with the failure box) when none could be had.
  Logon CheckLogon(char* userId, const char* failureLog);
  // The same with the user's record.
  Logon CheckLogon(CGlobalUserEntry& user);
  void ShowProfile(int profile);
};
