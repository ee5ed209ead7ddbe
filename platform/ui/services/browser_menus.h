#pragma once
// The browser's context menus, a menu resource of its resource library
// (BrowserResourceModule(), loaded as "SHDOCLC.DLL"). The resource holds one
// popup per kind of context menu, at the position of that kind's number;
// their items carry the browser's command ids, which the browser carries out
// when its document window receives them as WM_COMMAND.

#include "platform/ui/services/menu.h"

namespace platform::ui {

constexpr int kBrowserContextMenus = 24641;

// The kinds of context menu, as positions of the resource's popups.
enum BrowserContextKind : int {
  kContextDefault = 0,
  kContextImage = 1,
  kContextControl = 2,
  kContextTable = 3,
  kContextTextSelect = 4,
  kContextAnchor = 5,
  kContextUnknown = 6,
  kContextImageDynamicSource = 7,
  kContextImageArt = 8,
  kContextDebug = 9,
  kContextVerticalScroll = 10,
  kContextHorizontalScroll = 11,
};
constexpr int kBrowserContextKinds = 12;

// Command ids of the browser's items.
constexpr UINT kBrowserCopy = 15;
constexpr UINT kBrowserCut = 16;
constexpr UINT kBrowserDelete = 17;
constexpr UINT kBrowserPaste = 26;
constexpr UINT kBrowserPrint = 27;
constexpr UINT kBrowserProperties = 28;
constexpr UINT kBrowserSelectAll = 31;
constexpr UINT kBrowserUndo = 43;
constexpr UINT kBrowserViewSource = 2139;
constexpr UINT kBrowserAddFavorites = 2261;
constexpr UINT kBrowserOpenLink = 2111;
constexpr UINT kBrowserOpenLinkNewWindow = 2109;
constexpr UINT kBrowserSaveTarget = 2110;
constexpr UINT kBrowserCopyShortcut = 2262;
constexpr UINT kBrowserShowPicture = 2126;
constexpr UINT kBrowserSavePicture = 2127;
constexpr UINT kBrowserSetBackground = 2265;
constexpr UINT kBrowserBack = 2282;
constexpr UINT kBrowserForward = 2283;
// The "Encoding" item: it opens the submenu the browser supplies for each
// menu (given to it by SetMenuItemInfo), and has none in the resource.
constexpr UINT kBrowserEncoding = 2292;
constexpr UINT kBrowserRefresh = 2300;

// The resource's template.
MenuTemplate BrowserContextMenuTemplate();

}  // namespace platform::ui
