/*
 * Builds the menu template behind the browser's context menus. BrowserContextMenuTemplate lays out
 * one popup after another, and a popup's place in that list is its identity, because a kind of
 * context menu is looked up by position. The popups for page content are written out in place. The
 * two scroll bar popups come from ScrollMenu, which fixes the layout and the ids and takes just
 * the labels. Nothing is kept between calls.
 */
#include "platform/ui/services/browser_menus.h"

namespace platform::ui {
namespace {

// Scroll bar items carry the scroll bar's own commands.
constexpr UINT kScrollHere = 0x1001;
// The vertical and the horizontal bar share these ids, so a command id alone does not tell which
// bar it is meant for.
constexpr UINT kScrollStart = 0x1002;
constexpr UINT kScrollEnd = 0x1003;
constexpr UINT kScrollPageBack = 0x1004;
constexpr UINT kScrollPageForward = 0x1005;
constexpr UINT kScrollBack = 0x1006;
constexpr UINT kScrollForward = 0x1007;

// Labels come in pairs, the backward direction first, and each is tied to its id by its place in
// the argument list. Swapping two arguments would still compile, but would put a label on the
// opposite command.
MenuItemTemplate ScrollMenu(const char* start, const char* end, const char* pageBack, const char* pageForward,
                            const char* back, const char* forward) {
  // Both scroll popups get the caption "Scroll", so a lookup by caption cannot tell them apart.
  return MenuPopup("Scroll", {MenuCommand("Scroll &Here", kScrollHere), MenuSeparator(),
                              MenuCommand(start, kScrollStart), MenuCommand(end, kScrollEnd), MenuSeparator(),
                              MenuCommand(pageBack, kScrollPageBack), MenuCommand(pageForward, kScrollPageForward),
                              MenuSeparator(), MenuCommand(back, kScrollBack), MenuCommand(forward, kScrollForward)});
}

}  // namespace

// Makes a new template on each call, so a caller may change its copy without affecting later
// menus.
MenuTemplate BrowserContextMenuTemplate() {
  MenuTemplate menu;
  menu.id = kBrowserContextMenus;
  // The order here must follow BrowserContextKind. "Default" is item 0, "Debug" is item 9, and the
  // two ScrollMenu calls land at 10 (vertical) and 11 (horizontal). A popup inserted in the middle
  // would shift those after it and open the wrong menu for their kinds.
  menu.items = {
      MenuPopup("Default",
                {MenuCommand("&Back", kBrowserBack), MenuCommand("F&orward", kBrowserForward), MenuSeparator(),
                 MenuCommand("Set as Back&ground", kBrowserSetBackground), MenuSeparator(),
                 MenuCommand("Select &All", kBrowserSelectAll), MenuCommand("&Paste", kBrowserPaste, MF_GRAYED),
                 MenuSeparator(), MenuCommand("Add to &Favorites...", kBrowserAddFavorites),
                 MenuCommand("&View Source", kBrowserViewSource), MenuSeparator(),
                 MenuCommand("Enc&oding", kBrowserEncoding), MenuSeparator(), MenuCommand("&Print", kBrowserPrint),
                 MenuCommand("&Refresh", kBrowserRefresh), MenuSeparator(),
                 MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("Image",
                {MenuCommand("Sh&ow Picture", kBrowserShowPicture), MenuCommand("&Save Picture As...", kBrowserSavePicture),
                 MenuCommand("Set as Back&ground", kBrowserSetBackground), MenuSeparator(),
                 MenuCommand("&Copy", kBrowserCopy), MenuCommand("Copy Shor&tcut", kBrowserCopyShortcut),
                 MenuSeparator(), MenuCommand("Add to &Favorites...", kBrowserAddFavorites), MenuSeparator(),
                 MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("Control",
                {MenuCommand("&Undo", kBrowserUndo), MenuSeparator(), MenuCommand("Cu&t", kBrowserCut),
                 MenuCommand("&Copy", kBrowserCopy), MenuCommand("&Paste", kBrowserPaste),
                 MenuCommand("&Delete", kBrowserDelete), MenuSeparator(),
                 MenuCommand("Select &All", kBrowserSelectAll)}),
      MenuPopup("Table",
                {MenuCommand("Select &All", kBrowserSelectAll), MenuSeparator(), MenuCommand("&Print", kBrowserPrint),
                 MenuSeparator(), MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("TextSelect",
                {MenuCommand("&Copy", kBrowserCopy), MenuCommand("Select &All", kBrowserSelectAll), MenuSeparator(),
                 MenuCommand("Enc&oding", kBrowserEncoding), MenuSeparator(), MenuCommand("&Print", kBrowserPrint)}),
      MenuPopup("Anchor",
                {MenuCommand("&Open", kBrowserOpenLink), MenuCommand("Open in &New Window", kBrowserOpenLinkNewWindow),
                 MenuCommand("Save Target &As...", kBrowserSaveTarget), MenuSeparator(),
                 MenuCommand("&Copy", kBrowserCopy), MenuCommand("Copy Shor&tcut", kBrowserCopyShortcut),
                 MenuSeparator(), MenuCommand("Add to &Favorites...", kBrowserAddFavorites), MenuSeparator(),
                 MenuCommand("Enc&oding", kBrowserEncoding), MenuSeparator(),
                 MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("Unknown", {MenuCommand("Select &All", kBrowserSelectAll), MenuCommand("&Paste", kBrowserPaste)}),
      MenuPopup("ImageDynamicSource",
                {MenuCommand("Sh&ow Picture", kBrowserShowPicture), MenuCommand("&Save Picture As...", kBrowserSavePicture),
                 MenuSeparator(), MenuCommand("&Copy", kBrowserCopy), MenuSeparator(),
                 MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("ImageArt",
                {MenuCommand("&Save Picture As...", kBrowserSavePicture), MenuSeparator(),
                 MenuCommand("&Copy", kBrowserCopy), MenuSeparator(), MenuCommand("P&roperties", kBrowserProperties)}),
      MenuPopup("Debug", {MenuCommand("&View Source", kBrowserViewSource), MenuCommand("&Refresh", kBrowserRefresh)}),
      ScrollMenu("&Top", "&Bottom", "Page &Up", "Page &Down", "Scroll U&p", "Scroll Do&wn"),
      ScrollMenu("Left &Edge", "Right E&dge", "Page &Left", "Page &Right", "Scroll &Left", "Scroll &Right"),
  };
  // The list now holds twelve popups, the value of kBrowserContextKinds. A new kind needs its
  // enumerator, that count and its popup changed together.
  return menu;
}

}  // namespace platform::ui
