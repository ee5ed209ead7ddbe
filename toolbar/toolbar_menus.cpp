// The toolbar's drop-down menus: Advanced... (the user's and the program's
// settings), Help... (help file, privacy statement, contact page, about
// box) and Favorites... (the favorites manager and the user's favorite
// URLs).

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/module_instance.h"
#include "database/program_texts.h"
#include "database/url_flags.h"
#include "database/user_url_records.h"
#include "dialogs/about_morvidex_dlg.h"
#include "dialogs/global_settings.h"
#include "dialogs/help_file.h"
#include "dialogs/set_my_profile_dlg.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource_toolbar.h"
#include "toolbar/contact_page.h"
#include "toolbar/favorite_menu_item.h"
#include "toolbar/managefavoritestab.h"
#include "toolbar/morvidextb_toolbarwnd.h"
#include "toolbar/securitystatementdlg.h"

namespace {

constexpr std::size_t kMostFavorites = 2000;

constexpr char kNoFavorites[] = "No urls set as Favorites";
constexpr char kNoLoggedUser[] = "No logged User";

// Menu texts take '&' as the mark of a mnemonic; "&&" shows one '&'.
std::string MenuText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 0x7F
    // can have.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// At most `count` bytes of text from `from`, never ending inside a
// multi-byte character.
std::string Cut(const std::string& text, std::size_t from, std::size_t count) {
  // A character that straddles the limit is dropped whole: if byte `end` is a UTF-8 continuation
  // byte, the cut moves back to that character's first byte. `from` must not lie past the end of
  // the text, or substr throws.
  std::size_t end = from + count;
  if (end >= text.size()) return text.substr(from);
  while (end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(from, end - from);
}

}  // namespace

std::string FavoriteItemText(const std::string& url) {
  constexpr char kHttp[] = "http://";
  constexpr std::size_t kHttpLength = sizeof kHttp - 1;
  const std::size_t length = url.size();
  if (length >= 30) {
    if (StartsWith(url, kHttp)) return Cut(url, kHttpLength, 23) + "...";
    return Cut(url, 0, 30) + "...";
  }
  if (length >= 8 && StartsWith(url, kHttp)) return url.substr(kHttpLength);
  return url;
}

// Accepts http and https in any letter case and rejects control bytes, including line breaks and
// DEL. Bytes from 0x80 up pass. ShowFavoritesMenu greys whatever fails here.
bool IsNavigableFavorite(const std::string& url) {
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

namespace {

// The favorite menu items of the logged-on user, numbered from
// ID_FAV_FIRST, or one greyed item that says why there are none; false
// when the menu is not to be shown.
bool AddFavoriteItems(HWND owner, HMENU popup, std::vector<std::unique_ptr<CFavoriteMenuItem>>& items) {
  auto gotGlobUserEntry = std::make_unique<CGlobalUserEntry>();
  bool isvalidlogon = false;
  int NoUsersFlag = 1;
  const HRESULT hr = g_ToolbarDataBase.GetLoggedOnUserEntry(*gotGlobUserEntry, isvalidlogon, 1, &NoUsersFlag);
  if (FAILED(hr) || !isvalidlogon) {
    if (NoUsersFlag != 1) return false;
    InsertMenuA(popup, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FAV_FIRST, kNoLoggedUser);
    return true;
  }
  std::vector<UserUrlRecord> favorites;
  const UserUrlsStatus status = ReadUserUrlRecords(g_ToolbarDataBase, gotGlobUserEntry->m_szUserId, favorites,
                                                   {.requiredFlags = URL_FLAG_FAVORITE, .limit = kMostFavorites});
  if (status == UserUrlsStatus::kNoTable) {
    MessageBoxA(owner, texts::kNoStoredUrls, captions::kInformation, MB_ICONINFORMATION);
    WriteLogMessage(texts::kUrlTableUnreadableLog, LOG_STAMPED);
    return false;
  }
  std::map<std::string, int> textsSeen;
  UINT nextId = ID_FAV_FIRST;
  for (const UserUrlRecord& favorite : favorites) {
    auto item = std::make_unique<CFavoriteMenuItem>();
    item->m_szUrl = favorite.url;
    item->m_szDisplayText = FavoriteItemText(item->m_szUrl);
    const int earlier = textsSeen[item->m_szDisplayText]++;
    if (earlier > 0) item->m_szDisplayText += "(" + std::to_string(earlier + 1) + ")";
    item->m_nCommandId = static_cast<int>(nextId);
    item->m_bNavigable = IsNavigableFavorite(item->m_szUrl);
    // A favorite that would not be opened is there to be seen, greyed.
    const UINT state = item->m_bNavigable ? MF_ENABLED : MF_GRAYED;
    if (InsertMenuA(popup, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING | state, nextId,
                    MenuText(item->m_szDisplayText).c_str())) {
      items.push_back(std::move(item));
      ++nextId;
    }
  }
  if (status == UserUrlsStatus::kDamaged) {
    MessageBoxA(owner, texts::kUrlTableParseError, captions::kError, MB_ICONERROR);
  } else if (status == UserUrlsStatus::kUndecipherable) {
    MessageBoxA(owner, texts::kStoredDataDecodeError, captions::kError, MB_ICONERROR);
  }
  if (favorites.empty()) {
    InsertMenuA(popup, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FAV_FIRST, kNoFavorites);
  }
  return true;
}

}  // namespace

LRESULT CMorvidexTB_ToolbarWnd::OnToolbarDropDown(int, LPNMHDR pnmh, BOOL& bHandled) {
  // Clearing bHandled lets a notification from another window go on to other handlers.
  if (pnmh == nullptr || pnmh->hwndFrom != m_hWnd) {
    bHandled = FALSE;
    return TBDDRET_DEFAULT;
  }
  switch (reinterpret_cast<LPNMTOOLBAR>(pnmh)->iItem) {
    case IDC_TB_ADVANCED:
      ShowAdvancedMenu();
      break;
    case IDC_TB_HELP:
      ShowHelpMenu();
      break;
    case IDC_TB_FAVORITES:
      ShowFavoritesMenu();
      break;
    default:
      break;
  }
  return TBDDRET_DEFAULT;
}

template <class Prepare>
UINT CMorvidexTB_ToolbarWnd::TrackButtonMenu(int buttonId, int menuId, Prepare&& prepare) {
  RECT rc{};
  SendMessage(TB_GETRECT, static_cast<WPARAM>(buttonId), reinterpret_cast<LPARAM>(&rc));
  ClientToScreen(&rc);
  HMENU menu = LoadMenuA(g_hModuleInstance, MAKEINTRESOURCEA(menuId));
  if (menu == nullptr) return 0;
  HMENU popup = GetSubMenu(menu, 0);
  UINT chosen = 0;
  if (popup != nullptr && prepare(popup)) {
    chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, rc.left, rc.bottom, 0, m_hWnd,
                                              nullptr));
  }
  DestroyMenu(menu);
  return chosen;
}

void CMorvidexTB_ToolbarWnd::NavigateTo(const char* url) {
  if (m_pBrowser == nullptr) return;
  // Holds a reference of its own, so the browser object outlives the call even if m_pBrowser is
  // released meanwhile.
  CComPtr<IWebBrowser2> browser(m_pBrowser);
  CComBSTR address(url);
  CComVariant none;
  browser->Navigate(address, &none, &none, &none, &none);
}

void CMorvidexTB_ToolbarWnd::ShowAdvancedMenu() {
  // The shared database shows its boxes over this toolbar and writes the
  // logon flag of this call, never one of an earlier call.
  int nLogonFlag = 0;
  g_ToolbarDataBase.SetOwner(m_hWnd, &nLogonFlag);
  const UINT chosen = TrackButtonMenu(IDC_TB_ADVANCED, IDR_MENU_ADVANCED, [&](HMENU popup) {
    auto GL_IDReturned = std::make_unique<char[]>(kFieldBufferSize);
    bool thereisaloggeduser = false;
    int NoUsersFlag = 1;
    g_ToolbarDataBase.GetLoggedOnUserId(GL_IDReturned.get(), thereisaloggeduser, 1, &NoUsersFlag);
    // Any value other than the initial 1 means the menu is not shown at all.
    if (NoUsersFlag != 1) return false;
    auto gotGlobUserEntry = std::make_unique<CGlobalUserEntry>();
    bool found = false;
    if (thereisaloggeduser) {
      found = SUCCEEDED(g_ToolbarDataBase.FindUserById(GL_IDReturned.get(), *gotGlobUserEntry)) &&
              gotGlobUserEntry->GetFoundFlag() != 0;
    }
    const std::string login = found || thereisaloggeduser ? gotGlobUserEntry->m_szLogin : "";
    // The login is escaped, so a user named "a&b" appears as "Logout a&&b ..." in the string and
    // with a single '&' on screen.
    const std::string logout = "Logout " + MenuText(login) + " ...";
    ModifyMenuA(popup, ID_ADV_LOGOUT, MF_BYCOMMAND | MF_STRING, ID_ADV_LOGOUT, logout.c_str());
    EnableMenuItem(popup, ID_ADV_LOGOUT, MF_BYCOMMAND | (thereisaloggeduser && found ? MF_ENABLED : MF_GRAYED));
    // Starts as true, so the item offers "Enable Morvidex" unless the database reports otherwise.
    bool disabled = true;
    g_ToolbarDataBase.IsMorvidexDisabled(disabled);
    ModifyMenuA(popup, ID_ADV_DISABLE, MF_BYCOMMAND | MF_STRING, ID_ADV_DISABLE,
                disabled ? "Enable Morvidex" : "Disable Morvidex");
    return true;
  });
  switch (chosen) {
    case ID_ADV_DISABLE:
      // The owner is set again before each action, because the database is shared and messages are
      // dispatched while the menu is open.
      g_ToolbarDataBase.SetOwner(m_hWnd, &nLogonFlag);
      g_ToolbarDataBase.ToggleMorvidexDisabled();
      break;
    case ID_ADV_NEW_USER:
      g_ToolbarDataBase.SetOwner(m_hWnd, &nLogonFlag);
      g_ToolbarDataBase.CreateNewUser(nullptr);
      break;
    case ID_ADV_PREFERENCES: {
      auto dialog = std::make_unique<CSetMyProfileDlg>();
      dialog->SetParams(m_hWnd, &nLogonFlag);
      dialog->DoModal(::GetActiveWindow());
      break;
    }
    case ID_ADV_LOGOUT:
      g_ToolbarDataBase.SetOwner(m_hWnd, &nLogonFlag);
      g_ToolbarDataBase.LogoutUser();
      break;
    case ID_ADV_OPTIONS: {
      auto dialog = std::make_unique<CGlobalSettings>();
      dialog->SetParams(m_hWnd, &nLogonFlag);
      dialog->DoModal(::GetActiveWindow());
      break;
    }
    default:
      break;
  }
  // nLogonFlag is a local, so the database must drop its pointer to it before this method returns.
  g_ToolbarDataBase.SetOwner(m_hWnd, nullptr);
}

void CMorvidexTB_ToolbarWnd::ShowHelpMenu() {
  const UINT chosen = TrackButtonMenu(IDC_TB_HELP, IDR_MENU_HELP, [](HMENU) { return true; });
  switch (chosen) {
    case ID_HELP_CONTENTS:
      // The one help helper: its registry boxes, its log line for a path
      // that would not fit, and the help viewer.
      ShowHelpFile(m_hWnd);
      break;
    case ID_HELP_PRIVACY: {
      auto dialog = std::make_unique<CSecurityStatementDlg>();
      dialog->DoModal(::GetActiveWindow());
      break;
    }
    case ID_HELP_CONTACT:
      NavigateTo(ContactPageUrl);
      break;
    case ID_HELP_ABOUT: {
      auto dialog = std::make_unique<CAboutMorvidexDlg>();
      dialog->DoModal(::GetActiveWindow());
      break;
    }
    default:
      break;
  }
}

void CMorvidexTB_ToolbarWnd::ShowFavoritesMenu() {
  int nLogonFlag = 0;
  g_ToolbarDataBase.SetOwner(m_hWnd, &nLogonFlag);
  // This call's own items: another toolbar's menu, opened while a dialog
  // of this one runs, has its own.
  std::vector<std::unique_ptr<CFavoriteMenuItem>> CorrelationMatrixCmidUrl;
  const UINT chosen = TrackButtonMenu(IDC_TB_FAVORITES, IDR_MENU_FAVORITES, [&](HMENU popup) {
    return AddFavoriteItems(m_hWnd, popup, CorrelationMatrixCmidUrl);
  });
  g_ToolbarDataBase.SetOwner(m_hWnd, nullptr);
  if (chosen == ID_FAV_MANAGE) {
    auto dialog = std::make_unique<CManageFavoritesTab>();
    dialog->DoModal(::GetActiveWindow());
    return;
  }
  if (chosen < ID_FAV_FIRST) return;
  const std::size_t index = chosen - ID_FAV_FIRST;
  if (index >= CorrelationMatrixCmidUrl.size()) return;
  const CFavoriteMenuItem& item = *CorrelationMatrixCmidUrl[index];
  if (item.m_bNavigable) NavigateTo(item.m_szUrl.c_str());
}
