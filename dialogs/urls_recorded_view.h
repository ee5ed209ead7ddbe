#pragma once
// The stored-forms dialog: the logged-on user's stored URLs, sorted, with
// Select All, Clear Selection, and actions on the selection: modify its
// logins and passwords, export it, reveal its logins and passwords, delete
// it. It reads the URL table once, when it opens; every action reads the
// data files again. Ends with IDOK after "Close Window", DIALOG_CANCELLED
// when it could not open; Esc does nothing.

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/user_url_records.h"
#include "platform/ui/atlwin.h"
#include "resources/resource_forms.h"

class CUrlsRecordedView : public CAxDialogImpl<CUrlsRecordedView> {
 public:
  enum { IDD = IDD_URLSRECORDEDVIEW };

  CUrlsRecordedView();
  ~CUrlsRecordedView() override;
  CUrlsRecordedView(const CUrlsRecordedView&) = delete;
  CUrlsRecordedView& operator=(const CUrlsRecordedView&) = delete;

  BEGIN_MSG_MAP(CUrlsRecordedView)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnClose)
    COMMAND_HANDLER(IDC_FORMS_DELETE, BN_CLICKED, OnDeleteSelected)
    COMMAND_HANDLER(IDC_FORMS_MODIFY, BN_CLICKED, OnModifySelected)
    COMMAND_HANDLER(IDC_FORMS_EXPORT, BN_CLICKED, OnExportSelected)
    COMMAND_HANDLER(IDC_FORMS_SELECT_ALL, BN_CLICKED, OnSelectAll)
    COMMAND_HANDLER(IDC_FORMS_CLEAR_SELECTION, BN_CLICKED, OnClearSelection)
    COMMAND_HANDLER(IDC_FORMS_REVEAL, BN_CLICKED, OnRevealSelected)
    CHAIN_MSG_MAP(CAxDialogImpl<CUrlsRecordedView>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnClose(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnDeleteSelected(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnModifySelected(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnExportSelected(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSelectAll(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnClearSelection(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnRevealSelected(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

  CLittleBigDataBase m_DataBase;
  CWindow m_ListBox;
  // The logged-on user, plain.
  CGlobalUserEntry m_UserEntry;
  // Written by m_DataBase for as long as the dialog lives.
  int m_nLogonFlag;

 private:
  // Asks the user's own password again; true when it was given. A refusal
  // or failure clears the selection (the failure with its box).
  bool Reauthenticate();
  // Lists the user's URLs as read, with the box their status calls for;
  // false when the dialog ends.
  bool ListUserUrls(const std::vector<UserUrlRecord>& records, UserUrlsStatus status);
};
