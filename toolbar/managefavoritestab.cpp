#include "toolbar/managefavoritestab.h"

#include <cstring>
#include <map>

#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/url_flags.h"
#include "database/user_url_records.h"
#include "dialogs/list_texts.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resources.h"

namespace {

constexpr std::size_t kMostRecords = 2000;
// The dialog's result when it could not be filled, distinct from IDOK (1) and IDCANCEL (2).
constexpr int kFillFailed = 3;

constexpr char kRemoveFailedLog[] = "Error - Morvidex could not remove a url from user's Favorites! \n";
constexpr char kAddFailedLog[] = "Error - Morvidex could not add a url to user's Favorites! \n";
constexpr char kSomeNotChanged[] = "Some of your favorites could not be changed. The log file names them.";

}  // namespace

CManageFavoritesTab::CManageFavoritesTab() : m_szUserId{}, m_bModified(0), m_nItemCount(0), m_nLogonFlag(0) {
  RegisterProgramResources();
}

CManageFavoritesTab::~CManageFavoritesTab() = default;

LRESULT CManageFavoritesTab::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  m_bModified = 0;
  if (FAILED(m_DataBase.Initialize())) {
    MessageBoxA(m_hWnd, texts::kNoDatabase, captions::kErrorBare, MB_ICONERROR);
    WriteLogMessage(texts::kNoDatabaseLog, LOG_STAMPED);
    EndDialog(kFillFailed);
    return TRUE;
  }
  m_nLogonFlag = 0;
  m_DataBase.SetOwner(GetParent(), &m_nLogonFlag);
  std::memset(m_szUserId, 0, sizeof m_szUserId);
  bool loggedOn = false;
  int NoUsersFlag = 1;
  const HRESULT hr = m_DataBase.GetLoggedOnUserId(m_szUserId, loggedOn, 1, &NoUsersFlag);
  if (FAILED(hr) || !loggedOn) {
    if (NoUsersFlag == 2) {
      EndDialog(kFillFailed);
      return TRUE;
    }
    std::memset(m_szUserId, 0, sizeof m_szUserId);
    bool certified = false;
    if (FAILED(m_DataBase.CertifyUser(m_szUserId, &certified, nullptr, 1))) {
      MessageBoxA(m_hWnd, texts::kNotCertified, captions::kInformationShort, MB_ICONERROR);
      WriteLogMessage(texts::kNotCertifiedLog, LOG_STAMPED);
      EndDialog(kFillFailed);
      return TRUE;
    }
    if (!certified) {
      WriteLogMessage(texts::kNoLogonLog, LOG_STAMPED);
      EndDialog(kFillFailed);
      return TRUE;
    }
  }
  if (!ReadUserRecords()) EndDialog(kFillFailed);
  return TRUE;
}

bool CManageFavoritesTab::ReadUserRecords() {
  std::vector<UserUrlRecord> records;
  const UserUrlsStatus status = ReadUserUrlRecords(m_DataBase, m_szUserId, records, {.limit = kMostRecords});
  if (status == UserUrlsStatus::kNoTable) {
    MessageBoxA(m_hWnd, texts::kNoUrlsInTable, captions::kInformation, MB_ICONINFORMATION);
    WriteLogMessage(texts::kUrlTableUnreadableLog, LOG_STAMPED);
    return false;
  }
  m_wndUrlList.Attach(GetDlgItem(IDC_FAV_URLS));
  m_wndFavoriteList.Attach(GetDlgItem(IDC_FAV_FAVORITES));
  for (const UserUrlRecord& record : records) {
    auto item = std::make_unique<CFavoriteListItem>();
    item->m_szUrl = record.url;
    item->m_nFlags = record.flags;
    m_Items.push_back(std::move(item));
    const std::size_t index = m_Items.size() - 1;
    AddEntry((m_Items[index]->m_nFlags & URL_FLAG_FAVORITE) != 0 ? m_wndFavoriteList : m_wndUrlList, index);
  }
  switch (status) {
    case UserUrlsStatus::kDamaged:
      MessageBoxA(m_hWnd, texts::kUrlTableParseError, captions::kError, MB_ICONERROR);
      return false;
    case UserUrlsStatus::kUndecipherable:
      // What was read before stays listed.
      MessageBoxA(m_hWnd, texts::kStoredDataDecodeError, captions::kError, MB_ICONERROR);
      break;
    case UserUrlsStatus::kOk:
      if (m_Items.empty()) MessageBoxA(m_hWnd, texts::kNoStoredUrls, captions::kInformation, MB_ICONINFORMATION);
      break;
    default:
      break;
  }
  m_nItemCount = static_cast<int>(m_Items.size());
  m_wndUrlList.SendMessage(LB_SETCARETINDEX, 0);
  if (status == UserUrlsStatus::kLimitReached) m_wndFavoriteList.SendMessage(LB_SETCARETINDEX, 0);
  return true;
}

void CManageFavoritesTab::AddEntry(CWindow& list, std::size_t item) {
  // The list box answers with the position it chose, which need not be the last, or with a
  // negative number on failure; then there is no entry to attach the index to.
  const LRESULT at = list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_Items[item]->m_szUrl.c_str()));
  if (at >= 0) list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(item));
}

void CManageFavoritesTab::MoveSelected(CWindow& from, CWindow& to) {
  const int nSelCount = static_cast<int>(from.SendMessage(LB_GETSELCOUNT));
  // Also covers the negative answer of a list box that reports an error.
  if (nSelCount <= 0) return;
  // Set even if nothing moves in the end. That costs no write, since OnOK compares each record's
  // mark with its flag.
  m_bModified = 1;
  const std::vector<int> nBuffer = SelectedListItems(from);
  // Fewer positions than selected entries: nothing is moved, rather than a part of the selection.
  if (static_cast<int>(nBuffer.size()) < nSelCount) {
    MessageBoxA(m_hWnd, texts::kTooManyUrlsSelected, nullptr, MB_ICONWARNING);
    return;
  }
  // From the highest position down, because a deletion shifts the entries behind it. With 1 and 3
  // selected, deleting 1 first would turn 3 into 2 and the wrong entry would go next.
  for (auto it = nBuffer.rbegin(); it != nBuffer.rend(); ++it) {
    const LRESULT data = from.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(*it));
    if (data < 0 || static_cast<std::size_t>(data) >= m_Items.size()) continue;
    AddEntry(to, static_cast<std::size_t>(data));
    from.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(*it));
  }
  m_wndUrlList.SendMessage(LB_SETCARETINDEX, 0);
  m_wndFavoriteList.SendMessage(LB_SETCARETINDEX, 0);
}

void CManageFavoritesTab::SelectAll(CWindow& list, BOOL select) {
  // A position of -1 makes LB_SETSEL act on every entry of the list.
  list.SendMessage(LB_SETSEL, static_cast<WPARAM>(select), -1);
  list.SendMessage(LB_SETCARETINDEX, 0);
}

LRESULT CManageFavoritesTab::OnAddToFavorites(WORD, WORD, HWND, BOOL&) {
  MoveSelected(m_wndUrlList, m_wndFavoriteList);
  return 0;
}

LRESULT CManageFavoritesTab::OnRemoveFromFavorites(WORD, WORD, HWND, BOOL&) {
  MoveSelected(m_wndFavoriteList, m_wndUrlList);
  return 0;
}

// Selecting alone does not set m_bModified; only a move does.
LRESULT CManageFavoritesTab::OnSelectAllUrls(WORD, WORD, HWND, BOOL&) {
  SelectAll(m_wndUrlList, TRUE);
  return 0;
}

LRESULT CManageFavoritesTab::OnClearUrls(WORD, WORD, HWND, BOOL&) {
  SelectAll(m_wndUrlList, FALSE);
  return 0;
}

LRESULT CManageFavoritesTab::OnSelectAllFavorites(WORD, WORD, HWND, BOOL&) {
  SelectAll(m_wndFavoriteList, TRUE);
  return 0;
}

LRESULT CManageFavoritesTab::OnClearFavorites(WORD, WORD, HWND, BOOL&) {
  SelectAll(m_wndFavoriteList, FALSE);
  return 0;
}

LRESULT CManageFavoritesTab::OnOK(WORD, WORD, HWND, BOOL&) {
  bool failed = false;
  if (m_bModified) {
    // One mark for each record, taken from where its entry lies now; what is not in the favorites
    // list keeps false.
    std::vector<bool> favorite(m_Items.size(), false);
    const int count = static_cast<int>(m_wndFavoriteList.SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
      const LRESULT data = m_wndFavoriteList.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i));
      if (data >= 0 && static_cast<std::size_t>(data) < favorite.size()) favorite[static_cast<std::size_t>(data)] = true;
    }
    // The records of each URL, in table order. A change acts on the first
    // record of its URL and moves it to the end, so a URL stored more than
    // once gets each record's mark by giving every one of them its mark, in
    // order.
    std::map<std::string, std::vector<std::size_t>> byUrl;
    // The map sorts by URL, so this list keeps the order in which the URLs first appear in the
    // table.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
      auto [at, added] = byUrl.try_emplace(m_Items[i]->m_szUrl);
      if (added) order.push_back(m_Items[i]->m_szUrl);
      at->second.push_back(i);
    }
    for (const std::string& url : order) {
      const std::vector<std::size_t>& items = byUrl[url];
      // A URL whose records all keep their marks is left out, so its records are not moved to the
      // end for nothing.
      bool changed = false;
      for (std::size_t i : items) {
        changed = changed || ((m_Items[i]->m_nFlags & URL_FLAG_FAVORITE) != 0) != favorite[i];
      }
      if (!changed) continue;
      std::vector<CUrlTableEdit> edits;
      std::vector<std::size_t> edited;
      // Say a URL has records 2 and 5 and only 5 became a favorite. A single edit would hit record
      // 2. With one for each, the first clears 2 and moves it behind 5, the second marks 5 and
      // moves it behind 2, and the old order is back.
      for (std::size_t i : items) {
        const bool was = (m_Items[i]->m_nFlags & URL_FLAG_FAVORITE) != 0;
        if (items.size() == 1 && was == favorite[i]) continue;
        edits.push_back(CUrlTableEdit::SetFlags(m_szUserId, url.c_str(), favorite[i] ? URL_FLAG_FAVORITE : 0,
                                                URL_FLAG_FAVORITE));
        edited.push_back(i);
      }
      // One call for each URL, so a failure with one does not keep the others from being tried.
      const HRESULT hr = m_DataBase.ApplyUrlTableChange(edits);
      for (std::size_t e = 0; e < edits.size(); ++e) {
        // edits and edited run in step: edits[e] is the change for record edited[e].
        const std::size_t i = edited[e];
        const bool was = (m_Items[i]->m_nFlags & URL_FLAG_FAVORITE) != 0;
        // This record was rewritten only to keep the order, so there is no change of the user's to
        // report.
        if (was == favorite[i]) continue;
        if (SUCCEEDED(hr) && edits[e].nResult == URL_EDIT_APPLIED) continue;
        // A record removed meanwhile stays removed; only a failed write
        // is worth the box.
        WriteLogMessage(was ? kRemoveFailedLog : kAddFailedLog, LOG_STAMPED);
        if (FAILED(hr)) failed = true;
      }
    }
  }
  // One box after the loop, however many URLs failed.
  if (failed) MessageBoxA(m_hWnd, kSomeNotChanged, captions::kError, MB_ICONERROR);
  // The indexes in the lists point at nothing from here on; MoveSelected checks them against the
  // size of m_Items.
  m_Items.clear();
  m_nItemCount = 0;
  EndDialog(IDOK);
  return 0;
}

// The moves never touched the table, so dropping the items is enough to undo them.
LRESULT CManageFavoritesTab::OnCancel(WORD, WORD, HWND, BOOL&) {
  m_Items.clear();
  m_nItemCount = 0;
  EndDialog(IDCANCEL);
  return 0;
}
