/*
 * Steps through the URLs selected in another dialog's list box and reveals the stored login and
 * password of each on request. Initialization copies the pointers from the creation parameter,
 * takes a snapshot of the selected indexes and shows the first URL. Each step masks the fields and
 * looks the record up at once into two member buffers; the unhide button merely copies those
 * buffers to the screen. The list must keep its items while the dialog runs, because the texts are
 * fetched by index at each step.
 */
#include "dialogs/morvidex_reveal_passwd_dlg.h"

#include <cstring>

#include "database/program_texts.h"
#include "database/secret_text.h"
#include "database/table_file.h"
#include "database/url_entry.h"
#include "dialogs/list_texts.h"
#include "platform/ui/controls/listbox.h"
#include "resources/resources.h"

namespace {

constexpr char kMask[] = "********";
constexpr char kErrorValue[] = "-ERROR-";
constexpr char kLookupFailed[] = "Error while Morvidex was retrieving info from its database";
constexpr char kInvalidRecord[] = "Morvidex found an invalid record for the specified url!";

// Fills a fixed field of N bytes: the rest is zeroed, so no tail of a longer earlier value
// survives, and a text of N or more bytes is cut to N - 1 to keep the NUL.
template <std::size_t N>
void SetField(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text, strnlen(text, N - 1));
}

}  // namespace

CRevealPasswdArgs::CRevealPasswdArgs(CWindow* pListBox, CLittleBigDataBase* pDataBase, CGlobalUserEntry* pUserEntry)
    : m_pListBox(pListBox), m_pDataBase(pDataBase), m_pUserEntry(pUserEntry) {}

CRevealPasswdArgs::~CRevealPasswdArgs() = default;

CMorvidexRevealPasswdDlg::CMorvidexRevealPasswdDlg()
    : m_pArgs(nullptr),
      m_pListBox(nullptr),
      m_pDataBase(nullptr),
      m_pUserEntry(nullptr),
      m_nSelCount(0),
      m_nSelItemCount(0),
      m_nNextSel(0) {
  RegisterProgramResources();
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
}

CMorvidexRevealPasswdDlg::~CMorvidexRevealPasswdDlg() { WipeShown(); }

void CMorvidexRevealPasswdDlg::WipeShown() {
  WipeSecret(m_szLogin, sizeof m_szLogin);
  WipeSecret(m_szPassword, sizeof m_szPassword);
}

LRESULT CMorvidexRevealPasswdDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
  CenterWindow(GetParent());
  m_pArgs = reinterpret_cast<CRevealPasswdArgs*>(lParam);
  // Without the parameter there is no list or database to work on, so the dialog ends before any
  // pointer is used.
  if (m_pArgs == nullptr) {
    EndDialog(REVEAL_CLOSED);
    return TRUE;
  }
  m_pListBox = m_pArgs->m_pListBox;
  m_pDataBase = m_pArgs->m_pDataBase;
  m_pUserEntry = m_pArgs->m_pUserEntry;
  // This count is not capped, whereas SelectedListItems stops at kMaxSelectedUrls; ShowNextUrl
  // heeds both.
  m_nSelCount = static_cast<int>(m_pListBox->SendMessage(LB_GETSELCOUNT));
  m_anSelItems = SelectedListItems(*m_pListBox);
  m_nSelItemCount = static_cast<int>(m_anSelItems.size());
  m_nNextSel = 0;
  ShowNextUrl();
  return TRUE;
}

void CMorvidexRevealPasswdDlg::ShowNextUrl() {
  // The previous URL's values go first, so they cannot be unhidden under the next URL.
  WipeShown();
  m_szShownUrl.clear();
  // Bounded by the indexes the list gave, not by the count it reported.
  if (m_nNextSel >= m_nSelItemCount) {
    GetDlgItem(IDC_NEXT_URL).EnableWindow(FALSE);
    return;
  }
  m_szShownUrl = ListItemText(*m_pListBox, m_anSelItems[static_cast<std::size_t>(m_nNextSel)]);
  // Masked before the lookup, so the former login and password leave the screen even if the lookup
  // fails.
  SetDlgItemText(IDC_REVEAL_LOGIN, kMask);
  SetDlgItemText(IDC_REVEAL_PASSWORD, kMask);
  SetDlgItemText(IDC_REVEAL_URL, ShortenedUrl(m_szShownUrl).c_str());
  ++m_nNextSel;
  // With 5000 items selected, the count says 5000 but only 4500 indexes are held, so the button
  // goes grey at the 4500th URL.
  if (m_nNextSel >= m_nSelCount || m_nNextSel >= m_nSelItemCount) GetDlgItem(IDC_NEXT_URL).EnableWindow(FALSE);

  // Only this URL's own record: a similar URL's record would show another
  // site's password under this one.
  CUrlEntry entry;
  // Cleared beforehand: when the table cannot be read, no search runs, and the zero flag leads to
  // the invalid-record branch.
  entry.SetFoundFlag(0);
  HRESULT hr = S_OK;
  std::string table;
  if (ReadTableFile(m_pDataBase->m_szUrlDbPath, table)) {
    hr = m_pDataBase->SearchUrlTable(table, m_pUserEntry->m_szUserId, m_szShownUrl.c_str(), entry, SEARCH_EXACT, 0);
  }
  // The table text holds stored records, so it is wiped as soon as the search is over, whatever
  // its result.
  WipeSecret(table.data(), table.size());
  if (FAILED(hr)) {
    MessageBoxA(m_hWnd, kLookupFailed, captions::kError, MB_ICONERROR);
    SetField(m_szLogin, kErrorValue);
    SetField(m_szPassword, kErrorValue);
  }
  if (SUCCEEDED(hr) && entry.GetFoundFlag()) {
    SetField(m_szLogin, entry.m_szLogin);
    SetField(m_szPassword, entry.m_szPassword);
  } else {
    MessageBoxA(m_hWnd, kInvalidRecord, captions::kError, MB_ICONERROR);
    SetField(m_szLogin, kErrorValue);
    SetField(m_szPassword, kErrorValue);
  }
  // The local copy is wiped too; the one in m_szPassword stays for the unhide button until the
  // next URL or destruction.
  WipeSecret(entry.m_szPassword, sizeof entry.m_szPassword);
}

LRESULT CMorvidexRevealPasswdDlg::OnUnhideInfo(WORD, WORD, HWND, BOOL&) {
  SetDlgItemText(IDC_REVEAL_LOGIN, m_szLogin);
  SetDlgItemText(IDC_REVEAL_PASSWORD, m_szPassword);
  return 0;
}

LRESULT CMorvidexRevealPasswdDlg::OnNextUrl(WORD, WORD, HWND, BOOL&) {
  ShowNextUrl();
  return 0;
}

LRESULT CMorvidexRevealPasswdDlg::OnAbort(WORD, WORD, HWND, BOOL&) {
  EndDialog(REVEAL_CLOSED);
  return 0;
}
