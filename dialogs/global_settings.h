#pragma once
// The global options dialog: single-user mode with its default user, the
// logon session timeout in hours and minutes, the switches that disable the
// program and its context-menu entry, and the log file. It reads the
// configuration and the user list when it opens and writes the whole
// configuration on OK, which is how a missing configuration file comes to
// be. It ends with IDOK after OK (also when writing failed) and IDCANCEL
// after Cancel or the close box.

#include "database/littlebigdatabase.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_options.h"

class CGlobalSettingsInfo;

class CGlobalSettings : public CAxDialogImpl<CGlobalSettings> {
 public:
  enum { IDD = IDD_GLOBALSETTINGS };

  CGlobalSettings();
  ~CGlobalSettings() override;
  CGlobalSettings(const CGlobalSettings&) = delete;
  CGlobalSettings& operator=(const CGlobalSettings&) = delete;

  // The owner of the database's boxes and logon dialogs, and the opener's
  // logon flag; given before the dialog is shown.
  void SetParams(HWND hWndOwner, int* pLogonFlag);

  BEGIN_MSG_MAP(CGlobalSettings)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    COMMAND_ID_HANDLER(IDC_OPTIONS_VIEW_LOG, OnViewLogFile)
    COMMAND_ID_HANDLER(IDC_OPTIONS_CLEAR_LOG, OnClearLogFile)
    COMMAND_HANDLER(IDC_OPTIONS_SINGLE_USER, BN_CLICKED, OnSingleUserClicked)
    COMMAND_HANDLER(IDC_OPTIONS_HOURS, EN_SETFOCUS, OnHoursSetFocus)
    COMMAND_HANDLER(IDC_OPTIONS_MINUTES, EN_SETFOCUS, OnMinutesSetFocus)
    COMMAND_HANDLER(IDC_OPTIONS_HOURS, EN_MAXTEXT, OnHoursMaxText)
    COMMAND_HANDLER(IDC_OPTIONS_MINUTES, EN_MAXTEXT, OnMinutesMaxText)
    COMMAND_HANDLER(IDC_OPTIONS_HOURS, EN_CHANGE, OnHoursChange)
    COMMAND_HANDLER(IDC_OPTIONS_MINUTES, EN_CHANGE, OnMinutesChange)
    COMMAND_HANDLER(IDC_OPTIONS_HOURS, EN_KILLFOCUS, OnHoursKillFocus)
    COMMAND_HANDLER(IDC_OPTIONS_MINUTES, EN_KILLFOCUS, OnMinutesKillFocus)
    CHAIN_MSG_MAP(CAxDialogImpl<CGlobalSettings>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnViewLogFile(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnClearLogFile(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSingleUserClicked(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnHoursSetFocus(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnMinutesSetFocus(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnHoursMaxText(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnMinutesMaxText(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnHoursChange(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnMinutesChange(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnHoursKillFocus(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnMinutesKillFocus(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  int m_bHoursArmed;
  int m_bMinutesArmed;
  HWND m_hWndOwner;
  int* m_pLogonFlag;
  CWindow m_wndDefaultUserCombo;
  CWindow m_wndHoursEdit;
  CWindow m_wndMinutesEdit;
  CLittleBigDataBase m_DataBase;

 private:
  void ListUsers(const CGlobalSettingsInfo& settings);
  // The text a time field is left with: "00" for none, two digits for one,
  // at most 59 in the minutes field (with its box).
  void NormaliseTimeField(CWindow& field, bool minutes);
  void ApplyDefaultUser(CGlobalSettingsInfo& settings);
  void CertifyDefaultUser(const char* defaultUser);
  void End(int result);

  // Set once the dialog is ending: a field that loses the focus then is not
  // corrected any more.
  bool m_bEnding = false;
};
