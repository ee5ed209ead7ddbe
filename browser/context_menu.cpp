// The browser's context menu with the program's popup appended: built from
// the browser's own menus, tracked over the document window, and the
// choice carried out here or handed back to the browser's document window.

#include "browser/context_menu.h"

#include <cstdint>
#include <memory>
#include <string>

#include "browser/morvidex.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/module_instance.h"
#include "dialogs/about_morvidex_dlg.h"
#include "dialogs/global_settings.h"
#include "dialogs/help_file.h"
#include "dialogs/set_my_profile_dlg.h"
#include "platform/browser/oleidl.h"
#include "platform/com/variant.h"
#include "resources/resource_menu.h"
#include "resources/resources.h"

HMENU g_hContextPopupMenu = nullptr;
WNDPROC g_pfnContextOldWndProc = nullptr;

namespace {

constexpr char kBrowserResourceLibrary[] = "SHDOCLC.DLL";
// The browser's context menus: one popup per kind of menu.
constexpr int kBrowserContextMenus = 24641;
// The browser's encoding item, which opens the submenu the document view
// gives for each menu.
constexpr UINT kLanguageItem = 2292;
constexpr char kPopupTitle[] = "Morvidex QV";
// The logout item's text is held to this length.
constexpr std::size_t kLogoutTextLimit = 99;

constexpr char kNoCommandTargetLog[] = "Error - Could not create a valid interface IOleCommandTarget...\n";
constexpr char kNoOleWindowLog[] = "Error - Could not create a valid interface IOleWindow...\n";
constexpr char kNoMenuHandlerLog[] = "Error - Could not acquire a handler for Internet Explorer's Context Menu...\n";

// The helper whose menu is being tracked, so that the popup's session
// lookup owns its boxes by that helper's window and logon flag. Set with
// the two globals; non-null means a menu is being tracked.
Cmorvidex* g_pContextMenuHelper = nullptr;

void Log(const char* text) { WriteLogMessage(text, LOG_STAMPED); }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "Logout <login> ...": the login as typed ('&' doubled, since a single one
// marks a key), cut to the item's length without splitting a character or
// a doubled '&'.
std::string LogoutText(const char* login) {
  std::string text = "Logout ";
  for (const char* p = login; *p != '\0'; ++p) {
    if (*p == '&') text += '&';
    text += *p;
  }
  text += " ...";
  if (text.size() <= kLogoutTextLimit) return text;
  std::size_t end = kLogoutTextLimit;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  std::size_t marks = 0;
  while (marks < end && text[end - 1 - marks] == '&') ++marks;
  if (marks % 2 != 0) --end;
  text.resize(end);
  return text;
}

void SetToggleText(HMENU popup, bool disabled) {
  ModifyMenuA(popup, ID_CONTEXT_TOGGLE_DISABLED, MF_BYCOMMAND | MF_STRING, ID_CONTEXT_TOGGLE_DISABLED,
              disabled ? "Enable Morvidex" : "Disable Morvidex");
}

void SetEnabled(HMENU popup, UINT id, bool enabled) {
  EnableMenuItem(popup, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The popup as it opens: what the session and the options allow now. It
// may open more than once while the menu is tracked, so every item that can
// change is set each time.
void PreparePopup(HMENU popup) {
  if (Cmorvidex* helper = g_pContextMenuHelper) {
    g_BhoDataBase.SetOwner(helper->m_hWndBrowser, &helper->m_nLogonFlag);
  }
  auto user = std::make_unique<CGlobalUserEntry>();
  bool loggedOn = false;
  int noUsersFlag = 1;
  // An empty user table brings the question that offers a first user.
  const HRESULT lookup = g_BhoDataBase.GetLoggedOnUserEntry(*user, loggedOn, 1, &noUsersFlag);
  bool disabled = true;
  g_BhoDataBase.IsMorvidexDisabled(disabled);
  if (noUsersFlag != 1) {
    // Nobody to act for.
    for (UINT id : {ID_CONTEXT_LOGOUT, ID_CONTEXT_RECALL, ID_CONTEXT_RECORD, ID_CONTEXT_PREFERENCES}) {
      SetEnabled(popup, id, false);
    }
    SetToggleText(popup, disabled);
    return;
  }
  const bool canLogout = SUCCEEDED(lookup) && loggedOn && user->GetFoundFlag() != 0;
  ModifyMenuA(popup, ID_CONTEXT_LOGOUT, MF_BYCOMMAND | MF_STRING | (canLogout ? MF_ENABLED : MF_GRAYED),
              ID_CONTEXT_LOGOUT, LogoutText(user->m_szLogin).c_str());
  SetEnabled(popup, ID_CONTEXT_RECALL, !disabled);
  SetEnabled(popup, ID_CONTEXT_RECORD, !disabled);
  SetEnabled(popup, ID_CONTEXT_PREFERENCES, true);
  SetToggleText(popup, disabled);
}

// What one call loads, given back when the call ends.
struct LoadedMenus {
  HMODULE library = nullptr;
  HMENU browserMenus = nullptr;  // holds the context submenu, and with it the encoding menu and the popup
  LoadedMenus() = default;
  LoadedMenus(const LoadedMenus&) = delete;
  LoadedMenus& operator=(const LoadedMenus&) = delete;
  ~LoadedMenus() { Release(); }
  void Release() {
    if (browserMenus != nullptr) DestroyMenu(browserMenus);
    browserMenus = nullptr;
    if (library != nullptr) FreeLibrary(library);
    library = nullptr;
  }
};

// The browser's context menu of kind `kind`, its encoding item given the
// submenu the document view makes, its extensions' items added; nullptr
// when a step fails.
HMENU LoadBrowserContextMenu(LoadedMenus& loaded, IOleCommandTarget* target, DWORD kind) {
  loaded.library = LoadLibraryA(kBrowserResourceLibrary);
  if (loaded.library == nullptr) return nullptr;
  loaded.browserMenus = LoadMenuA(loaded.library, MAKEINTRESOURCEA(kBrowserContextMenus));
  if (loaded.browserMenus == nullptr) return nullptr;
  HMENU context = GetSubMenu(loaded.browserMenus, static_cast<int>(kind));
  if (context == nullptr) return nullptr;

  CComVariant encoding;
  if (FAILED(target->Exec(&CGID_ShellDocView, SHDVID_GETMIMECSETMENU, 0, nullptr, &encoding)) ||
      encoding.vt != VT_INT_PTR) {
    return nullptr;
  }
  HMENU encodingMenu = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(V_INT_PTR(&encoding)));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU;
  info.hSubMenu = encodingMenu;
  // A kind of menu without the encoding item leaves the fresh submenu to
  // nobody but this call.
  if (!SetMenuItemInfoA(context, kLanguageItem, FALSE, &info) && IsMenu(encodingMenu)) DestroyMenu(encodingMenu);

  CComVariant menuIn;
  menuIn.vt = VT_INT_PTR;
  V_INT_PTR(&menuIn) = static_cast<LONGLONG>(reinterpret_cast<std::intptr_t>(context));
  CComVariant kindOut;
  kindOut.vt = VT_I4;
  kindOut.lVal = static_cast<LONG>(kind);
  if (FAILED(target->Exec(&CGID_ShellDocView, SHDVID_ADDMENUEXTENSIONS, 0, &menuIn, &kindOut))) return nullptr;
  return context;
}

// The program's popup after a separator at the end of `context`; nullptr
// when it could not be loaded or appended.
HMENU AppendProgramPopup(HMENU context) {
  RegisterProgramResources();
  HMENU popup = LoadMenuA(g_hModuleInstance, MAKEINTRESOURCEA(IDR_MORVIDEX_CONTEXT));
  if (popup == nullptr) return nullptr;
  const bool appended =
      InsertMenuA(context, static_cast<UINT>(-1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr) &&
      InsertMenuA(context, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP | MF_STRING,
                  reinterpret_cast<UINT_PTR>(popup), kPopupTitle);
  if (appended) return popup;  // it goes with the browser's menu
  // Else it is nobody's.
  DestroyMenu(popup);
  return nullptr;
}

// The chosen item, the popup prepared each time it opens while the menu is
// tracked over the document window.
UINT TrackWithPopup(Cmorvidex* helper, HMENU context, HMENU popup, HWND documentWindow, const POINT& pt) {
  const WNDPROC oldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(documentWindow, GWLP_WNDPROC));
  g_pContextMenuHelper = helper;
  g_hContextPopupMenu = popup;
  g_pfnContextOldWndProc = oldProc;
  SetWindowLongPtrA(documentWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ContextMenuSubclassProc));
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(context, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, documentWindow, nullptr));
  // From this call's own copy: the global may have been changed meanwhile.
  SetWindowLongPtrA(documentWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
  g_pfnContextOldWndProc = nullptr;
  g_hContextPopupMenu = nullptr;
  g_pContextMenuHelper = nullptr;
  return chosen;
}

// The program's items are carried out here; every other choice goes to the
// document window.
void CarryOut(Cmorvidex& helper, UINT chosen, HWND documentWindow) {
  using form_command::kByUser;
  using form_command::kNotQuiet;
  switch (chosen) {
    case ID_CONTEXT_RECORD: helper.DoFormCommand(form_command::kRecord, kNotQuiet, kByUser); break;
    case ID_CONTEXT_RECALL: helper.DoFormCommand(form_command::kRecall, kNotQuiet, kByUser); break;
    case ID_CONTEXT_NEW_USER:
      g_BhoDataBase.SetOwner(helper.m_hWndBrowser, &helper.m_nLogonFlag);
      g_BhoDataBase.CreateNewUser(nullptr);
      break;
    case ID_CONTEXT_PREFERENCES: {
      auto dlg = std::make_unique<CSetMyProfileDlg>();
      dlg->SetParams(helper.m_hWndBrowser, &helper.m_nLogonFlag);
      dlg->DoModal(GetActiveWindow());
      break;
    }
    case ID_CONTEXT_GLOBAL_OPTIONS: {
      auto dlg = std::make_unique<CGlobalSettings>();
      dlg->SetParams(helper.m_hWndBrowser, &helper.m_nLogonFlag);
      dlg->DoModal(GetActiveWindow());
      break;
    }
    case ID_CONTEXT_TOGGLE_DISABLED:
      g_BhoDataBase.SetOwner(helper.m_hWndBrowser, &helper.m_nLogonFlag);
      g_BhoDataBase.ToggleMorvidexDisabled();
      break;
    case ID_CONTEXT_LOGOUT:
      // It asks whether to log out itself.
      g_BhoDataBase.SetOwner(helper.m_hWndBrowser, &helper.m_nLogonFlag);
      g_BhoDataBase.LogoutUser();
      break;
    case ID_CONTEXT_ABOUT: {
      auto dlg = std::make_unique<CAboutMorvidexDlg>();
      dlg->DoModal(GetActiveWindow());
      break;
    }
    case ID_CONTEXT_HELP: ShowHelpFile(helper.m_hWndBrowser); break;
    default:
      // The browser's items and its extensions', and 0 for a dismissed
      // menu: the document window carries them out.
      SendMessageA(documentWindow, WM_COMMAND, chosen, 0);
      break;
  }
}

}  // namespace

LRESULT ContextMenuSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HMENU popup = g_hContextPopupMenu;
  if (uMsg != WM_INITMENUPOPUP || popup == nullptr || reinterpret_cast<HMENU>(wParam) != popup) {
    // The browser prepares its own submenus and does the rest as always.
    if (g_pfnContextOldWndProc == nullptr) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    return CallWindowProcA(g_pfnContextOldWndProc, hWnd, uMsg, wParam, lParam);
  }
  PreparePopup(popup);
  return 0;
}

STDMETHODIMP Cmorvidex::ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch*) {
  // The globals serve one tracked menu: one asked for meanwhile (from a box
  // or dialog the popup opened) is the browser's own.
  if (g_pContextMenuHelper != nullptr) return S_FALSE;

  bool contextDisabled = false;
  g_BhoDataBase.IsContextMenuDisabled(contextDisabled);
  if (contextDisabled) return S_FALSE;

  CComQIPtr<IOleCommandTarget> target(pcmdtReserved);
  if (!target) {
    Log(kNoCommandTargetLog);
    return S_FALSE;
  }
  CComQIPtr<IOleWindow> oleWindow(pcmdtReserved);
  if (!oleWindow) {
    Log(kNoOleWindowLog);
    return S_FALSE;
  }
  HWND documentWindow = nullptr;
  if (ppt == nullptr || FAILED(oleWindow->GetWindow(&documentWindow)) || !IsWindow(documentWindow)) {
    Log(kNoMenuHandlerLog);
    return S_FALSE;
  }

  LoadedMenus loaded;
  HMENU context = LoadBrowserContextMenu(loaded, target, dwID);
  if (context == nullptr) return S_FALSE;
  HMENU popup = AppendProgramPopup(context);

  // A command may release the document and with it this handler.
  CComPtr<IDocHostUIHandler> keepAlive(this);
  const UINT chosen = TrackWithPopup(this, context, popup, documentWindow, *ppt);
  loaded.Release();
  CarryOut(*this, chosen, documentWindow);
  return S_OK;
}
