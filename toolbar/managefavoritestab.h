#pragma once
// The favorites manager: the logged-on user's stored URLs in two lists,
// the others on the left and the favorites on the right, moved between
// them; OK gives every URL that changed sides its new favorite mark. It
// reads the URL table once, when it opens, and has its own database object.
// Ends with IDOK after OK, IDCANCEL after Cancel or the close box, and 3
// when it could not be filled.

#include <memory>
#include <string>
#include <vector>

#include "database/littlebigdatabase.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_toolbar.h"

// One record of the user as read when the dialog opened. Only the mark is
// ever written back, onto the record as it then stands, so neither login
// nor password is carried.
struct CFavoriteListItem {
  std::string m_szUrl;  // whole
  int m_nFlags = 0;     // the flags text as a number, 0 when empty
};

class CManageFavoritesTab : public CAxDialogImpl<CManageFavoritesTab> {
 public:
  enum { IDD = IDD_MANAGEFAVORITESTAB };

  CManageFavoritesTab();
  ~CManageFavoritesTab() override;
  CManageFavoritesTab(const CManageFavoritesTab&) = delete;
  CManageFavoritesTab& operator=(const CManageFavoritesTab&) = delete;

  BEGIN_MSG_MAP(CManageFavoritesTab)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_FAV_ADD, 0, OnAddToFavorites)
    COMMAND_HANDLER(IDC_FAV_REMOVE, 0, OnRemoveFromFavorites)
    COMMAND_HANDLER(IDC_FAV_URLS_SELECT_ALL, 0, OnSelectAllUrls)
    COMMAND_HANDLER(IDC_FAV_URLS_CLEAR, 0, OnClearUrls)
    COMMAND_HANDLER(IDC_FAV_FAVORITES_SELECT_ALL, 0, OnSelectAllFavorites)
    COMMAND_HANDLER(IDC_FAV_FAVORITES_CLEAR, 0, OnClearFavorites)
    COMMAND_HANDLER(IDOK, 0, OnOK)
    COMMAND_HANDLER(IDCANCEL, 0, OnCancel)
    CHAIN_MSG_MAP(CAxDialogImpl<CManageFavoritesTab>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnAddToFavorites(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnRemoveFromFavorites(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSelectAllUrls(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnClearUrls(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSelectAllFavorites(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnClearFavorites(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  CLittleBigDataBase m_DataBase;
  CWindow m_wndUrlList;
  CWindow m_wndFavoriteList;
  char m_szUserId[kFieldBufferSize];
  int m_bModified;
  // In table order; each list entry carries its item's index as its data,
  // so an entry's side never depends on how its text compares.
  std::vector<std::unique_ptr<CFavoriteListItem>> m_Items;
  int m_nItemCount;
  // Handed to m_DataBase, which may write it for as long as the dialog
  // lives.
  int m_nLogonFlag;

 private:
  // Whether the user's records could be listed; false ends the dialog.
  bool ReadUserRecords();
  void AddEntry(CWindow& list, std::size_t item);
  void MoveSelected(CWindow& from, CWindow& to);
  void SelectAll(CWindow& list, BOOL select);
};
