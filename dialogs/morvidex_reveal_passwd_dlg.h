#pragma once
// The dialog that shows the stored login and password of the selected URLs
// of the stored-forms dialog, one URL at a time, masked until "Unhide Info".
// Its creation parameter is a CRevealPasswdArgs; it ends with REVEAL_CLOSED
// whichever way it is closed.

#include <string>
#include <vector>

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_forms.h"

inline constexpr int REVEAL_CLOSED = 9;

// What the reveal dialog works on, owned by the stored-forms dialog.
class CRevealPasswdArgs {
 public:
  CRevealPasswdArgs(CWindow* pListBox, CLittleBigDataBase* pDataBase, CGlobalUserEntry* pUserEntry);
  ~CRevealPasswdArgs();

  CWindow* m_pListBox;
  CLittleBigDataBase* m_pDataBase;
  CGlobalUserEntry* m_pUserEntry;  // the logged-on user, plain
};

class CMorvidexRevealPasswdDlg : public CAxDialogImpl<CMorvidexRevealPasswdDlg> {
 public:
  enum { IDD = IDD_REVEALPASSWD };

  CMorvidexRevealPasswdDlg();
  ~CMorvidexRevealPasswdDlg() override;
  CMorvidexRevealPasswdDlg(const CMorvidexRevealPasswdDlg&) = delete;
  CMorvidexRevealPasswdDlg& operator=(const CMorvidexRevealPasswdDlg&) = delete;

  BEGIN_MSG_MAP(CMorvidexRevealPasswdDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_UNHIDE_INFO, BN_CLICKED, OnUnhideInfo)
    COMMAND_HANDLER(IDC_NEXT_URL, BN_CLICKED, OnNextUrl)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnAbort)
    CHAIN_MSG_MAP(CAxDialogImpl<CMorvidexRevealPasswdDlg>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnUnhideInfo(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnNextUrl(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnAbort(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  // Shows the next selected URL, masked, and looks its record up.
  void ShowNextUrl();

  char m_szLogin[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  CRevealPasswdArgs* m_pArgs;
  CWindow* m_pListBox;
  CLittleBigDataBase* m_pDataBase;
  CGlobalUserEntry* m_pUserEntry;
  // The whole list text of the URL shown: the key its record is found by.
  std::string m_szShownUrl;
  int m_nSelCount;
  int m_nSelItemCount;
  std::vector<int> m_anSelItems;
  int m_nNextSel;

 private:
  void WipeShown();
};
