#pragma once
// The export preferences dialog: whether the exchange file gets a password,
// typed twice. Ends with EXPORT_PROTECTED (the password in m_szPassword),
// EXPORT_UNPROTECTED or DIALOG_CANCELLED (Cancel Export, the close box, Esc).

#include "database/buffer_sizes.h"
#include "platform/ui/atlwin.h"
#include "resources/resource.h"

constexpr int EXPORT_PROTECTED = 2;
constexpr int EXPORT_UNPROTECTED = 4;

class CExportIfPasswdProtect : public CAxDialogImpl<CExportIfPasswdProtect> {
 public:
  enum { IDD = IDD_EXPORTIFPASSWDPROTECT };

  CExportIfPasswdProtect();
  ~CExportIfPasswdProtect() override;
  CExportIfPasswdProtect(const CExportIfPasswdProtect&) = delete;
  CExportIfPasswdProtect& operator=(const CExportIfPasswdProtect&) = delete;

  BEGIN_MSG_MAP(CExportIfPasswdProtect)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnContinue)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancelExport)
    COMMAND_HANDLER(IDC_EXPORT_PROTECT, BN_CLICKED, OnProtectCheck)
    CHAIN_MSG_MAP(CAxDialogImpl<CExportIfPasswdProtect>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnContinue(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancelExport(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnProtectCheck(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  // The module's file version as the database reads it; false when it
  // cannot be read or is empty.
  static bool GetModuleFileVersion(CString& version);

  char m_szVersion[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  char m_szPasswordVerify[kFieldBufferSize];

 private:
  void ClearPasswords();
};
