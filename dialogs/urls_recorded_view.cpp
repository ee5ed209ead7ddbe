#include "dialogs/urls_recorded_view.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/table_file.h"
#include "database/url_entry.h"
#include "database/user_url_records.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/list_texts.h"
#include "dialogs/modify_url_frm.h"
#include "dialogs/morvidex_reveal_passwd_dlg.h"
#include "platform/system/fileapi.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/services/commdlg.h"
#include "resources/resources.h"

namespace {

constexpr char kInvalidAuthentication[] = "Invalid authentication info...";
// Serves as a printf format with one int. Even the longest int gives 92 characters, which fits the
// 160-byte buffer in OnDeleteSelected; a longer wording has to be checked against it.
constexpr char kDeleteQuestion[] = "Proceed with permanent deletion of the selected %d urls from Morvidex QV database ?";
constexpr char kDeleteFailed[] =
    "Morvidex QV encountered an unexpected error while trying to delete from local database";
constexpr char kModifyFailed[] = "There was an error modifying the selected url !";
constexpr char kNoneModified[] = "No forms were modified !";
constexpr char kModifiedCount[] = "Morvidex has successfully modified %d form(s)!";
constexpr char kExportTitle[] = "Export selection to file ...";
constexpr char kCannotCreateExport[] = "Selective Export error: Could not create export file !";
constexpr char kExportFailedLog[] = "Error 0x03 - Could not perform selective export from local url database!\n";
constexpr char kExportErrorCode[] = "Selective Export error code %x";

// How much of a URL the question about a failed removal shows.
constexpr std::size_t kQuestionUrlLength = 45;

// Cuts the URL without marking the cut: one of 60 characters shows its first 45, one of exactly 45
// is shown whole. Only the question is shortened; the caller keeps the full text for the removal.
std::string DeleteFailedQuestion(const std::string& url) {
  const std::string shown = url.size() > kQuestionUrlLength ? url.substr(0, kQuestionUrlLength) : url;
  return "Morvidex QV encountered an unexpected error while trying to delete url:\n\"" + shown +
         "\"\nDo you want to ignore this url and continue ?";
}

}  // namespace

CUrlsRecordedView::CUrlsRecordedView() : m_nLogonFlag(0) { RegisterProgramResources(); }

CUrlsRecordedView::~CUrlsRecordedView() = default;

LRESULT CUrlsRecordedView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  if (FAILED(m_DataBase.Initialize())) {
    MessageBoxA(m_hWnd, texts::kNoDatabase, captions::kErrorBare, MB_ICONERROR);
    WriteLogMessage(texts::kNoDatabaseLog, LOG_STAMPED);
    EndDialog(DIALOG_CANCELLED);
    return TRUE;
  }
  m_nLogonFlag = 0;
  m_DataBase.SetOwner(GetParent(), &m_nLogonFlag);

  // Only a session that is valid now counts: the record of a user whose
  // session just expired comes back found all the same.
  m_UserEntry.Clear();
  bool loggedOn = false;
  const HRESULT sessionHr = m_DataBase.GetLoggedOnUserEntry(m_UserEntry, loggedOn, 1, nullptr);
  if (FAILED(sessionHr) || !loggedOn) {
    m_UserEntry.Clear();
    bool validLogon = false;
    if (FAILED(m_DataBase.LogOnUser(&m_UserEntry, &validLogon, nullptr, 1))) {
      MessageBoxA(m_hWnd, texts::kNotCertified, captions::kInformationShort, MB_ICONERROR);
      WriteLogMessage(dialog_texts::kNotCertifiedLog, LOG_STAMPED);
      EndDialog(DIALOG_CANCELLED);
      return TRUE;
    }
    if (!validLogon) {
      WriteLogMessage(texts::kNoLogonLog, LOG_STAMPED);
      EndDialog(DIALOG_CANCELLED);
      return TRUE;
    }
  }

  std::vector<UserUrlRecord> records;
  const UserUrlsStatus status = ReadUserUrlRecords(m_DataBase, m_UserEntry.m_szUserId, records);
  if (status == UserUrlsStatus::kNoTable) {
    MessageBoxA(m_hWnd, texts::kNoStoredUrls, captions::kInformation, MB_ICONINFORMATION);
    WriteLogMessage(texts::kUrlTableUnreadableLog, LOG_STAMPED);
    EndDialog(DIALOG_CANCELLED);
    return TRUE;
  }
  m_ListBox.Attach(GetDlgItem(IDC_FORMS_LIST));
  // Wide enough to scroll to the end of long URLs.
  m_ListBox.SendMessage(LB_SETHORIZONTALEXTENT, 3000);
  if (!ListUserUrls(records, status)) EndDialog(DIALOG_CANCELLED);
  return TRUE;
}

bool CUrlsRecordedView::ListUserUrls(const std::vector<UserUrlRecord>& records, UserUrlsStatus status) {
  for (const UserUrlRecord& record : records) {
    m_ListBox.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(record.url.c_str()));
  }
  switch (status) {
    case UserUrlsStatus::kDamaged:
      MessageBoxA(m_hWnd, texts::kUrlTableParseError, captions::kError, MB_ICONERROR);
      return false;
    case UserUrlsStatus::kUndecipherable:
      // What was listed before stays listed.
      MessageBoxA(m_hWnd, texts::kStoredDataDecodeError, captions::kError, MB_ICONERROR);
      break;
    default:
      if (records.empty()) MessageBoxA(m_hWnd, texts::kNoStoredUrls, captions::kInformation, MB_ICONINFORMATION);
      break;
  }
  m_ListBox.SendMessage(LB_SETCARETINDEX, 0);
  return true;
}

bool CUrlsRecordedView::Reauthenticate() {
  char PreSelectedLoginName[kFieldBufferSize];
  // Copies the full buffer size whatever the name's length, so m_szLogin must be at least that
  // large. The last byte is then forced to zero to end the string.
  std::memcpy(PreSelectedLoginName, m_UserEntry.m_szLogin, sizeof PreSelectedLoginName);
  PreSelectedLoginName[kFieldBufferSize - 1] = '\0';
  // A refused logon empties the record it was given; the dialog keeps its
  // user for the next try.
  auto certified = std::make_unique<CGlobalUserEntry>();
  bool validUserBool = false;
  if (FAILED(m_DataBase.LogOnUser(certified.get(), &validUserBool, PreSelectedLoginName, 0))) {
    MessageBoxA(m_hWnd, kInvalidAuthentication, captions::kError, MB_ICONERROR);
    ClearListSelection(m_ListBox);
    return false;
  }
  if (!validUserBool) {
    ClearListSelection(m_ListBox);
    return false;
  }
  // Replaced only after a valid logon; the callers take the user id for their database calls from
  // this copy.
  m_UserEntry.CopyFrom(*certified);
  return true;
}

LRESULT CUrlsRecordedView::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  const int nSelCount = static_cast<int>(m_ListBox.SendMessage(LB_GETSELCOUNT));
  if (nSelCount <= 0) return 0;
  if (!Reauthenticate()) return 0;
  const std::vector<int> nBuffer = SelectedListItems(m_ListBox);
  if (static_cast<int>(nBuffer.size()) < nSelCount) {
    MessageBoxA(m_hWnd, texts::kTooManyUrlsSelected, captions::kNotificationBare, MB_ICONEXCLAMATION);
    return 0;
  }
  char question[160];
  std::snprintf(question, sizeof question, kDeleteQuestion, nSelCount);
  if (MessageBoxA(m_hWnd, question, captions::kQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

  std::string UrlTablesOnAString;
  if (!ReadTableFile(m_DataBase.m_szUrlDbPath, UrlTablesOnAString)) {
    MessageBoxA(m_hWnd, texts::kNoUrlsInTable, captions::kInformation, MB_ICONINFORMATION);
    WriteLogMessage(texts::kUrlTableUnreadableLog, LOG_STAMPED);
    EndDialog(DIALOG_CANCELLED);
    return 0;
  }

  // From the last index to the first, so that the ones still to come keep
  // their places while items leave the list. Each removal is applied under
  // the table's lock to the table as it stands then, so that a record
  // stored meanwhile by another window survives, and a failed write leaves
  // the table as it was before that one removal.
  for (auto it = nBuffer.rbegin(); it != nBuffer.rend(); ++it) {
    const int index = *it;
    const std::string lpszFormToDelete = ListItemText(m_ListBox, index);
    // A damaged table is reported, with its clear question, on a copy read
    // without the lock.
    std::string probe;
    if (!ReadTableFile(m_DataBase.m_szUrlDbPath, probe)) probe.clear();
    if (FAILED(m_DataBase.RemoveUrlRecord(probe, m_UserEntry.m_szUserId, lpszFormToDelete.c_str()))) {
      if (MessageBoxA(m_hWnd, DeleteFailedQuestion(lpszFormToDelete).c_str(), captions::kWarning,
                      MB_YESNO | MB_ICONQUESTION) == IDYES) {
        continue;
      }
      ClearListSelection(m_ListBox);
      return 0;
    }
    std::vector<CUrlTableEdit> removal = {
        CUrlTableEdit::Remove(m_UserEntry.m_szUserId, lpszFormToDelete.c_str())};
    // The change entry point logs why a write failed.
    if (FAILED(m_DataBase.ApplyUrlTableChange(removal))) {
      MessageBoxA(m_hWnd, kDeleteFailed, captions::kWarning, MB_ICONERROR);
      return 0;
    }
    m_ListBox.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index));
  }
  m_ListBox.SendMessage(LB_SETCARETINDEX, 0);
  return 0;
}

LRESULT CUrlsRecordedView::OnModifySelected(WORD, WORD, HWND, BOOL&) {
  const int nSelCount = static_cast<int>(m_ListBox.SendMessage(LB_GETSELCOUNT));
  if (nSelCount <= 0) return 0;
  if (!Reauthenticate()) return 0;
  int modified = 0;
  const std::vector<int> nBuffer = SelectedListItems(m_ListBox);
  if (static_cast<int>(nBuffer.size()) < nSelCount) {
    MessageBoxA(m_hWnd, texts::kTooManyUrlsSelected, captions::kNotificationBare, MB_ICONEXCLAMATION);
  } else {
    for (const int index : nBuffer) {
      const std::string lpszFormToModify = ListItemText(m_ListBox, index);
      auto TmpModifyDlg = std::make_unique<CModifyUrlFrm>();
      TmpModifyDlg->SetUrlText(ShortenedUrl(lpszFormToModify).c_str());
      if (TmpModifyDlg->DoModal(::GetActiveWindow()) != MODIFY_ACCEPTED) continue;
      // Flags -1 keep the record's own, its favourite mark among them.
      if (FAILED(m_DataBase.StoreUrlRecord(m_UserEntry.m_szUserId, lpszFormToModify.c_str(),
                                           TmpModifyDlg->m_strLogin.c_str(), TmpModifyDlg->m_strPassword.c_str(), -1,
                                           STORE_QUIET, STORE_KIND_REPLACE))) {
        MessageBoxA(m_hWnd, kModifyFailed, captions::kError, MB_ICONERROR);
        break;
      }
      ++modified;
    }
  }
  ClearListSelection(m_ListBox);
  char report[80];
  if (modified == 0) {
    std::snprintf(report, sizeof report, "%s", kNoneModified);
  } else {
    std::snprintf(report, sizeof report, kModifiedCount, modified);
  }
  MessageBoxA(m_hWnd, report, captions::kInformation, MB_ICONINFORMATION);
  return 0;
}

LRESULT CUrlsRecordedView::OnExportSelected(WORD, WORD, HWND, BOOL&) {
  const int nSelCount = static_cast<int>(m_ListBox.SendMessage(LB_GETSELCOUNT));
  if (nSelCount <= 0) return 0;
  if (static_cast<int>(SelectedListItems(m_ListBox).size()) < nSelCount) {
    MessageBoxA(m_hWnd, texts::kTooManyUrlsSelected, nullptr, MB_ICONEXCLAMATION);
    return 0;
  }
  char szFile[kNameBufferSize] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = dialog_texts::kExchangeFileFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = szFile;
  ofn.nMaxFile = sizeof szFile;
  ofn.lpstrTitle = kExportTitle;
  ofn.lpstrDefExt = dialog_texts::kExchangeFileExtension;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_SHOWHELP;
  if (GetSaveFileNameA(&ofn)) {
    // Checked, not emptied: an existing export stays until the new one is
    // complete.
    HANDLE file = CreateFileA(szFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      MessageBoxA(m_hWnd, kCannotCreateExport, captions::kError, MB_ICONERROR);
      return 0;
    }
    CloseHandle(file);
    if (FAILED(m_DataBase.ExportUrls(m_UserEntry.m_szUserId, szFile, EXPORT_SELECTED, m_ListBox))) {
      WriteLogMessage(kExportFailedLog, LOG_STAMPED);
    }
    return 0;
  }
  const DWORD error = CommDlgExtendedError();
  if (error != 0) {
    char text[80];
    std::snprintf(text, sizeof text, kExportErrorCode, static_cast<unsigned int>(error));
    MessageBoxA(m_hWnd, text, captions::kWarning, MB_ICONERROR);
  }
  return 0;
}

LRESULT CUrlsRecordedView::OnSelectAll(WORD, WORD, HWND, BOOL&) {
  // An index of -1 makes LB_SETSEL apply to the whole list. Setting the caret to 0 then scrolls
  // back to the top.
  m_ListBox.SendMessage(LB_SETSEL, TRUE, -1);
  m_ListBox.SendMessage(LB_SETCARETINDEX, 0);
  return 0;
}

LRESULT CUrlsRecordedView::OnClearSelection(WORD, WORD, HWND, BOOL&) {
  ClearListSelection(m_ListBox);
  return 0;
}

LRESULT CUrlsRecordedView::OnRevealSelected(WORD, WORD, HWND, BOOL&) {
  const int nSelCount = static_cast<int>(m_ListBox.SendMessage(LB_GETSELCOUNT));
  if (nSelCount <= 0) return 0;
  if (!Reauthenticate()) return 0;
  if (static_cast<int>(SelectedListItems(m_ListBox).size()) < nSelCount) {
    MessageBoxA(m_hWnd, texts::kTooManyUrlsSelected, captions::kError, MB_ICONEXCLAMATION);
  } else {
    auto TmpRevealDlg = std::make_unique<CMorvidexRevealPasswdDlg>();
    CRevealPasswdArgs DieArgumente(&m_ListBox, &m_DataBase, &m_UserEntry);
    // The arguments hold plain pointers to a local object and to members. That works because
    // DoModal returns only after the dialog has closed.
    TmpRevealDlg->DoModal(::GetActiveWindow(), reinterpret_cast<LPARAM>(&DieArgumente));
  }
  ClearListSelection(m_ListBox);
  return 0;
}

LRESULT CUrlsRecordedView::OnClose(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDOK);
  return 0;
}
