#pragma once
// The small dialog in which a stored URL gets a new login and password: the
// URL shown read-only, both fields typed anew. Ends with MODIFY_ACCEPTED
// when both are filled, MODIFY_CANCELLED after Cancel or the close box.

#include <string>

#include "platform/ui/atlwin.h"
#include "resources/resource_forms.h"

inline constexpr int MODIFY_ACCEPTED = 5;
inline constexpr int MODIFY_CANCELLED = 7;

class CModifyUrlFrm : public CAxDialogImpl<CModifyUrlFrm> {
 public:
  enum { IDD = IDD_MODIFYURLFRM };

  CModifyUrlFrm();
  ~CModifyUrlFrm() override;
  CModifyUrlFrm(const CModifyUrlFrm&) = delete;
  CModifyUrlFrm& operator=(const CModifyUrlFrm&) = delete;

  // The URL as the dialog shows it (already shortened by the caller).
  void SetUrlText(const char* text);

  BEGIN_MSG_MAP(CModifyUrlFrm)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    CHAIN_MSG_MAP(CAxDialogImpl<CModifyUrlFrm>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  char m_szUrlText[500];
  // The login and password typed, whole, valid after MODIFY_ACCEPTED. They
  // are never cut to a buffer: a text too long for its field is refused by
  // the store, not stored as another password.
  std::string m_strLogin;
  std::string m_strPassword;

 private:
  void WipeTyped();
};
