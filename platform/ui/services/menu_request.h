#pragma once
// A popup menu as the backend sees it while TrackPopupMenu waits for the
// person: the owner, the point, and the menus with their items.
//
// The owner has prepared the top menu (WM_INITMENUPOPUP) before the backend
// is asked; Top() shows it as it was then. A submenu is prepared only when
// the person opens it: OpenSubmenu() sends the owner WM_INITMENUPOPUP for it
// (which may change its items, show a box, even run a dialog) and returns
// its items as they are afterwards. The backend answers with the command id
// of the item the person chose, or 0 for a dismissed menu. Only enabled
// command items of menus opened in this request can be chosen
// (CanChoose); any other answer counts as a dismissal.
//
// A backend that shows menus as lists would do:
//
//   int Backend::TrackPopupMenu(MenuRequest& menu) {
//     const MenuView* shown = &menu.Top();
//     for (;;) {
//       print shown->items: Label(), greyed ones marked, separators as rules,
//         submenus with a marker; read a choice;
//       a submenu item:  shown = menu.OpenSubmenu(shown->menu, item.position);
//       a command item:  if (menu.CanChoose(item.id)) return item.id;
//       "back":          shown = the menu it was opened from;
//       dismiss:         return 0;
//     }
//   }

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/windowing/window.h"

namespace platform::ui {

struct MenuItemView {
  int position = 0;
  UINT id = 0;          // command id; 0 for a separator
  std::string text;     // as set, with '&' marks and a '\t' before a shortcut
  bool separator = false;
  HMENU submenu = nullptr;  // the submenu this item opens, or nullptr
  bool enabled = true;      // neither greyed nor disabled
  bool grayed = false;      // shown grey
  bool checked = false;
  bool isDefault = false;

  // Whether a person can pick it: a command or a submenu that is enabled.
  bool Choosable() const { return !separator && enabled; }
  // The text as shown: '&' marks taken out ("&&" is one '&'), the shortcut
  // after the tab kept after two blanks.
  std::string Label() const;
};

struct MenuView {
  HMENU menu = nullptr;
  HMENU parent = nullptr;  // the menu it was opened from; nullptr for the top
  int position = 0;        // of the item in `parent` that opened it
  std::string title;       // that item's label; empty for the top
  std::vector<MenuItemView> items;

  // The first item with that command id, or nullptr.
  const MenuItemView* Item(UINT id) const;
  // The item whose label is `label`, else the only one beginning with it;
  // nullptr when none or several.
  const MenuItemView* ItemByLabel(std::string_view label) const;
  // The labels in order, separators as "-".
  std::vector<std::string> Labels() const;
};

class MenuRequest {
 public:
  // Prepares the top menu: WM_INITMENUPOPUP to the owner unless the flags
  // hold TPM_NONOTIFY.
  MenuRequest(HMENU menu, HWND owner, POINT point, UINT flags);
  MenuRequest(const MenuRequest&) = delete;
  MenuRequest& operator=(const MenuRequest&) = delete;

  HMENU Menu() const { return menu_; }
  HWND Owner() const { return owner_; }
  POINT Point() const { return point_; }  // screen coordinates
  UINT Flags() const { return flags_; }   // the TPM_ flags

  // The top menu as it was shown.
  const MenuView& Top() const { return *opened_.front(); }
  // Opens the submenu of the item at `position` of `parent`, which must be
  // open itself: the owner prepares it, then its items are read. nullptr
  // when there is no such item, it opens no submenu, or it is greyed or
  // disabled. The view stays valid for the request's lifetime.
  const MenuView* OpenSubmenu(HMENU parent, int position);
  // Every menu shown, in the order they opened (the top first; a submenu
  // opened twice appears twice).
  std::vector<const MenuView*> Opened() const;
  // The items of any menu as they are now, without preparing it.
  MenuView Read(HMENU menu) const;
  // Whether `id` is an enabled command of a menu opened in this request.
  bool CanChoose(UINT id) const;
  // The positions leading to command `id`, from the top menu to the item
  // itself (depth first); empty when no command has that id.
  std::vector<int> PathTo(UINT id) const;

 private:
  void Prepare(HMENU menu, int position);

  HMENU menu_;
  HWND owner_;
  POINT point_;
  UINT flags_;
  std::vector<std::unique_ptr<MenuView>> opened_;
};

}  // namespace platform::ui
