#pragma once
// Menus: handles from a handle table, items with text, command id, state
// (greyed, disabled, checked) and submenus; menu resources by (module, id);
// and TrackPopupMenu, which shows a popup menu through the backend.
//
// Tracking a popup sends WM_INITMENUPOPUP (wParam the menu, lParam the
// position of the item that opens it, 0 for the top menu) to the owner's
// current window procedure before the backend shows the menu, and again for
// each submenu as the person opens it (see menu_request.h). A command is
// found by id in the menu and, depth first, in its submenus.
//
//   RegisterMenuResource({.id = 231, .items = {MenuPopup("DummyPopup", {
//                             MenuCommand("User Preferences...", 32782),
//                             MenuSeparator(),
//                             MenuCommand("Logout ...", 32783, MF_GRAYED)})}});
//   HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(231));
//   UINT id = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, x, y, 0, owner, nullptr);
//   DestroyMenu(menu);

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/services/library.h"
#include "platform/ui/windowing/window.h"

// Item flags of the classic calls (AppendMenu, InsertMenu, ModifyMenu,
// EnableMenuItem, CheckMenuItem).
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// MENUITEMINFO: what is read or set, the item's type and state.
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_BITMAP = 0x0004;
constexpr UINT MFT_MENUBARBREAK = 0x0020;
constexpr UINT MFT_MENUBREAK = 0x0040;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;

constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = 0x0003;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

// TrackPopupMenu.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RECURSE = 0x0001;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Error codes of menu functions.
constexpr LONG ERROR_INVALID_MENU_HANDLE = 1401;
constexpr LONG ERROR_POPUP_ALREADY_ACTIVE = 1446;
constexpr LONG ERROR_MENU_ITEM_NOT_FOUND = 1456;

struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOA = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

// --- menus and items ---
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every submenu it holds.
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
int GetMenuItemCount(HMENU hMenu);
// The command id at a position: -1 for an item that opens a submenu or
// when there is no such item, 0 for a separator.
UINT GetMenuItemID(HMENU hMenu, int nPos);
HMENU GetSubMenu(HMENU hMenu, int nPos);
// The item's text with its '&' marks; the length copied, or the whole
// length when lpString is null.
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// The item's state and type flags (MF_); for an item with a submenu the
// submenu's item count in the high byte; -1 when there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);

// MF_POPUP: uIDNewItem is the submenu. MF_SEPARATOR: no text. By position,
// -1 (or any position past the end) appends; by command, the new item goes
// before that command's item, in whichever submenu holds it.
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// Replaces the item: id, text, type and state from the flags. A submenu
// the item opened is destroyed unless it is the new one.
BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// Takes the item out; RemoveMenu keeps its submenu, DeleteMenu destroys it.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// The previous state (MF_GRAYED / MF_DISABLED bits), or -1 when there is no
// such item.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The previous MF_CHECKED state, or -1 when there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii);
BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii);

// --- resources ---
// A menu from a menu resource, built anew on each call: the resource's
// items in a menu of its own, its popups as submenus.
HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);

// --- tracking ---
// Shows the popup menu to the person until an item is chosen or the menu
// is dismissed. With TPM_RETURNCMD the result is the chosen command id, 0
// when dismissed; otherwise it is TRUE and a chosen command reaches the
// owner as WM_COMMAND (id, 0). TPM_NONOTIFY sends neither WM_INITMENUPOPUP
// nor WM_COMMAND. While one menu is tracked another fails unless it has
// TPM_RECURSE. The result is 0 with the last error set when the menu or
// the owner is not valid.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);

namespace platform::ui {

// One item of a menu resource: a command, a separator, or a popup with the
// items of its submenu. `state` holds MF_GRAYED, MF_DISABLED, MF_CHECKED or
// MF_DEFAULT. A popup may carry a command id too (extended templates).
struct MenuItemTemplate {
  std::string text;
  UINT id = 0;
  UINT state = 0;
  bool separator = false;
  bool popup = false;
  std::vector<MenuItemTemplate> items;
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItemTemplate> items;
};

// Resource statements.
MenuItemTemplate MenuCommand(std::string text, UINT id, UINT state = 0);
MenuItemTemplate MenuSeparator();
MenuItemTemplate MenuPopup(std::string text, std::vector<MenuItemTemplate> items, UINT id = 0, UINT state = 0);

// Adds a menu to the resources of this program image, replacing one of the
// same id; every module handle of the image finds it.
void RegisterMenuResource(MenuTemplate menu);
// Adds a menu to the resources of another module, which then finds only its
// own menus.
void RegisterMenuResource(HINSTANCE module, MenuTemplate menu);
// The template, or nullptr.
std::shared_ptr<const MenuTemplate> FindMenuResource(HINSTANCE module, int id);

// Menus that exist now (for tests: what a caller forgot to destroy).
int MenuCount();

}  // namespace platform::ui
