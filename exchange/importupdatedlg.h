#pragma once
// The question whether an imported URL that the user has already replaces
// the stored record. Ends with UPDATE_YES, UPDATE_YES_TO_ALL or UPDATE_SKIP
// (also the close box and Esc).

#include <cstddef>

#include "platform/ui/atlwin.h"
#include "resources/resource.h"

constexpr int UPDATE_YES = 5;
constexpr int UPDATE_YES_TO_ALL = 6;
constexpr int UPDATE_SKIP = 7;

constexpr std::size_t kUpdateTextBufferSize = 500;

class CImportUpdateDlg : public CAxDialogImpl<CImportUpdateDlg> {
 public:
  enum { IDD = IDD_IMPORTUPDATE };

  CImportUpdateDlg();
  CImportUpdateDlg(const CImportUpdateDlg&) = delete;
  CImportUpdateDlg& operator=(const CImportUpdateDlg&) = delete;

  BEGIN_MSG_MAP(CImportUpdateDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnYes)
    COMMAND_ID_HANDLER(IDCANCEL, OnSkip)
    COMMAND_ID_HANDLER(IDC_UPDATE_YES_TO_ALL, OnYesToAll)
    CHAIN_MSG_MAP(CAxDialogImpl<CImportUpdateDlg>)
  END_MSG_MAP()

  // Each replaces its text; a longer text is cut to 499 characters.
  void SetUrlText(const char* text);
  void SetNoteText(const char* text);

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnYes(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSkip(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnYesToAll(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  char m_szUrlText[kUpdateTextBufferSize];
  char m_szNoteText[kUpdateTextBufferSize];
};
