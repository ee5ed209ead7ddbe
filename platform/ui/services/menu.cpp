/*
 * Keeps Win32 menus as plain data and answers the classic menu calls from it. One table maps
 * handles to menus; an item names its submenu by handle only, so a walk looks that handle up again
 * and passes over one that is gone. Calls that address an item go through Locate, which turns a
 * position or command id into a menu and an index. Templates are registered apart from live menus,
 * and LoadMenuA builds a new live tree from one. TrackPopupMenuEx wraps a live menu in a
 * MenuRequest, lets the current backend choose, then returns the id or sends it to the owner as
 * WM_COMMAND.
 */
#include "platform/ui/services/menu.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/ui/services/backend.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/menu_request.h"

namespace platform::ui {
namespace {

// A non-null submenu makes this a submenu item; type does not record it. MFT_STRING is zero, so a
// plain text item is one with no type bits set.
struct ItemData {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;
  ULONG_PTR data = 0;

  bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
};

struct MenuData {
  bool popup = false;
  std::vector<ItemData> items;
};

// The classic calls pass type, state and addressing flags in one word. These masks split it, so
// that MF_BYPOSITION or MF_POPUP never ends up stored in an item.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT kTypeBits = MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR;
constexpr UINT kInfoTypeBits = MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_RADIOCHECK | MFT_SEPARATOR;
// Serves as the failure value of the calls returning UINT and, in AppendMenuA, as a position past
// the end of the menu.
constexpr UINT kNoItem = static_cast<UINT>(-1);

struct Manager {
  // Element references stay valid while other menus come and go.
  std::unordered_map<std::uintptr_t, MenuData> menus;
  // Only ever counts up, so the handle of a destroyed menu is not given to a new one and a stale
  // handle fails its lookup.
  std::uintptr_t nextHandle = 0x20004;
  // How many TrackPopupMenuEx calls are running now, nested ones included.
  int tracking = 0;
};

Manager& M() {
  static Manager manager;
  return manager;
}

std::uintptr_t Key(HMENU h) { return reinterpret_cast<std::uintptr_t>(h); }

// Null for a null or destroyed handle, without touching the last error; for walks inside the
// layer, where a dead submenu is simply skipped. The pointer holds until that menu is destroyed.
MenuData* Get(HMENU h) {
  if (h == nullptr) return nullptr;
  auto it = M().menus.find(Key(h));
  return it != M().menus.end() ? &it->second : nullptr;
}

// The lookup for handles the program passes in: a bad one also sets the last error.
MenuData* GetOrFail(HMENU h) {
  MenuData* m = Get(h);
  if (m == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

HMENU NewMenu(bool popup) {
  Manager& m = M();
  auto h = reinterpret_cast<HMENU>(m.nextHandle);
  m.nextHandle += 4;
  m.menus[Key(h)].popup = popup;
  return h;
}

// Where an item lies: its menu and its index there.
struct Located {
  HMENU handle = nullptr;
  MenuData* menu = nullptr;
  std::size_t index = 0;
  // Refers into the menu's vector, so inserting or erasing items there ends the reference.
  ItemData& item() const { return menu->items[index]; }
};

// Depth first as the platform searches: a command item anywhere wins over a
// submenu item of the same id, which is kept as the fallback.
bool FindCommand(HMENU h, UINT id, Located& found, Located& fallback, std::set<HMENU>& seen) {
  MenuData* menu = Get(h);
  // The seen set makes a submenu shared by several items be searched only once.
  if (menu == nullptr || !seen.insert(h).second) return false;
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const ItemData& item = menu->items[i];
    if (item.submenu != nullptr) {
      // The inside of a submenu is searched before the item's own id is compared, so of two nested
      // submenu items with the same id the inner one becomes the fallback.
      if (FindCommand(item.submenu, id, found, fallback, seen)) return true;
      if (item.id == id && fallback.menu == nullptr) fallback = Located{h, menu, i};
    } else if (item.id == id) {
      found = Located{h, menu, i};
      return true;
    }
  }
  return false;
}

// Callers may pass their whole flag word: only MF_BYPOSITION is looked at, and MF_BYCOMMAND is
// zero, hence the default. A position counts in this menu alone, while an id is searched through
// all submenus, so out.handle may differ from h. On failure the last error is set and out stays as
// it was.
bool Locate(HMENU h, UINT item, UINT flags, Located& out) {
  MenuData* menu = GetOrFail(h);
  if (menu == nullptr) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return false;
    }
    out = Located{h, menu, item};
    return true;
  }
  Located fallback;
  std::set<HMENU> seen;
  if (FindCommand(h, item, out, fallback, seen)) return true;
  if (fallback.menu != nullptr) {
    out = fallback;
    return true;
  }
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return false;
}

// Whether `inner` is `outer` or lies somewhere inside it.
bool Contains(HMENU outer, HMENU inner, std::set<HMENU>& seen) {
  // Compared before the lookup, so a menu counts as inside itself.
  if (outer == inner) return true;
  MenuData* menu = Get(outer);
  if (menu == nullptr || !seen.insert(outer).second) return false;
  for (const ItemData& item : menu->items) {
    if (item.submenu != nullptr && Contains(item.submenu, inner, seen)) return true;
  }
  return false;
}

// A submenu may go into a menu only when that makes no loop.
bool CanAttach(HMENU menu, HMENU submenu) {
  if (submenu == nullptr) return true;
  if (Get(submenu) == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  std::set<HMENU> seen;
  // Asks whether the menu already lies inside the submenu. If A holds B, putting A into B finds B
  // within A and is refused, as is putting A into A. Without this the tree could become a ring.
  if (Contains(submenu, menu, seen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The item the classic calls describe.
bool ItemFromFlags(UINT flags, UINT_PTR idOrMenu, LPCSTR text, ItemData& out) {
  // With these flags the text argument is not a string, so it must not be read as one.
  if (flags & (MF_BITMAP | MF_OWNERDRAW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  out.state = flags & kStateBits;
  out.type = flags & kTypeBits;
  // The id of a submenu item is its menu handle, as the platform keeps it.
  out.id = static_cast<UINT>(idOrMenu);
  // The handle is not checked here; callers pass the result to CanAttach before they store it.
  if (flags & MF_POPUP) out.submenu = reinterpret_cast<HMENU>(idOrMenu);
  if (!(flags & MF_SEPARATOR) && text != nullptr) out.text = text;
  return true;
}

void Destroy(HMENU h) {
  auto it = M().menus.find(Key(h));
  if (it == M().menus.end()) return;
  // The items are moved out and the entry erased before the submenus are destroyed. A submenu
  // reached a second time is then no longer found, and the recursion ends there.
  std::vector<ItemData> items = std::move(it->second.items);
  M().menus.erase(it);
  for (const ItemData& item : items) {
    if (item.submenu != nullptr) Destroy(item.submenu);
  }
}

// Returns the length without the terminating zero. "Open" into a buffer of 3 writes "Op" and
// returns 2; with no buffer or no room the result is the full length, 4.
int CopyText(const std::string& text, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return static_cast<int>(text.size());
  const int n = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

// --- resources ---

struct Resources {
  // The program's menus are keyed by id alone, a module's by handle and id. Shared pointers keep a
  // template alive for whoever found it, even when a later registration replaces it.
  std::map<int, std::shared_ptr<const MenuTemplate>> own;
  std::map<std::pair<HINSTANCE, int>, std::shared_ptr<const MenuTemplate>> foreign;
  bool browserMenus = false;
};

Resources& R() {
  static Resources resources;
  if (!resources.browserMenus) {
    resources.browserMenus = true;
    // No MarkForeignModule is needed here, since IsForeignModule tests for this handle itself.
    resources.foreign[{BrowserResourceModule(), kBrowserContextMenus}] =
        std::make_shared<const MenuTemplate>(BrowserContextMenuTemplate());
  }
  return resources;
}

void AddItems(HMENU h, const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& t : items) {
    ItemData item;
    item.text = t.text;
    item.id = t.id;
    // Templates hold the state as it was given; stray bits are dropped only here, when the menu is
    // built.
    item.state = t.state & kStateBits;
    if (t.separator) {
      item.type = MFT_SEPARATOR;
      item.text.clear();
    } else if (t.popup) {
      // The item keeps the id from its template, unlike one made by InsertMenuA with MF_POPUP,
      // whose id comes from the submenu handle.
      item.submenu = NewMenu(true);
      AddItems(item.submenu, t.items);
    }
    // The result is not tested: h must be a live menu, as it is for callers passing a handle just
    // made by NewMenu.
    Get(h)->items.push_back(std::move(item));
  }
}

MenuItemView ViewOf(const ItemData& item, int position) {
  MenuItemView v;
  v.position = position;
  v.id = item.id;
  v.text = item.text;
  v.separator = item.Separator();
  v.submenu = item.submenu;
  // Either bit bars the item from being chosen, but only MF_GRAYED makes it look gray, so an item
  // can be neither enabled nor grayed.
  v.enabled = (item.state & (MF_GRAYED | MF_DISABLED)) == 0;
  v.grayed = (item.state & MF_GRAYED) != 0;
  v.checked = (item.state & MF_CHECKED) != 0;
  v.isDefault = (item.state & MF_DEFAULT) != 0;
  return v;
}

// Collects the positions from h down to the command. Each index is pushed before its item is tried
// and popped when that leads nowhere, so a command at 1 inside the submenu at 2 gives {2, 1}.
// Submenu items and separators do not match by their own id.
bool PathTo(HMENU h, UINT id, std::vector<int>& path, std::set<HMENU>& seen) {
  MenuData* menu = Get(h);
  if (menu == nullptr || !seen.insert(h).second) return false;
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const ItemData& item = menu->items[i];
    path.push_back(static_cast<int>(i));
    if (item.submenu != nullptr) {
      if (PathTo(item.submenu, id, path, seen)) return true;
    } else if (!item.Separator() && item.id == id) {
      return true;
    }
    path.pop_back();
  }
  return false;
}

}  // namespace

// --- resource statements ---

MenuItemTemplate MenuCommand(std::string text, UINT id, UINT state) {
  MenuItemTemplate t;
  t.text = std::move(text);
  t.id = id;
  t.state = state;
  return t;
}

MenuItemTemplate MenuSeparator() {
  MenuItemTemplate t;
  t.separator = true;
  return t;
}

MenuItemTemplate MenuPopup(std::string text, std::vector<MenuItemTemplate> items, UINT id, UINT state) {
  MenuItemTemplate t;
  t.text = std::move(text);
  t.id = id;
  t.state = state;
  t.popup = true;
  t.items = std::move(items);
  return t;
}

void RegisterMenuResource(MenuTemplate menu) {
  // Taken before the template is moved from. Registering the same id again replaces the earlier
  // template.
  const int id = menu.id;
  R().own[id] = std::make_shared<const MenuTemplate>(std::move(menu));
}

void RegisterMenuResource(HINSTANCE module, MenuTemplate menu) {
  if (module == nullptr) {
    RegisterMenuResource(std::move(menu));
    return;
  }
  // From now on a lookup under this handle no longer falls back to the program's menus, unless the
  // loader knows it as a loaded module.
  detail::MarkForeignModule(module);
  const int id = menu.id;
  R().foreign[{module, id}] = std::make_shared<const MenuTemplate>(std::move(menu));
}

std::shared_ptr<const MenuTemplate> FindMenuResource(HINSTANCE module, int id) {
  Resources& r = R();
  // A loaded module's own menus come before the program's.
  if (auto it = r.foreign.find({module, id}); it != r.foreign.end()) return it->second;
  // A foreign module without this menu ends the search; a null handle, a loaded module or an
  // unknown handle goes on to the program's menus.
  if (detail::IsForeignModule(module)) return nullptr;
  auto it = r.own.find(id);
  return it != r.own.end() ? it->second : nullptr;
}

// Submenus count too: loading a template with two flat popups adds three.
int MenuCount() { return static_cast<int>(M().menus.size()); }

// --- the backend's view ---

std::string MenuItemView::Label() const {
  // Turns the stored text into what is shown: a single & only marks the access key and is dropped,
  // && gives one &, and a tab before a shortcut becomes two spaces. "&Save\tCtrl+S" gives "Save
  // Ctrl+S".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    if (c == '\t') {
      out += "  ";
      continue;
    }
    out += c;
  }
  return out;
}

// Searches this level only. A submenu item can match as well.
const MenuItemView* MenuView::Item(UINT id) const {
  for (const auto& item : items) {
    if (!item.separator && item.id == id) return &item;
  }
  return nullptr;
}

// An exact label wins wherever it stands; otherwise a prefix counts only if a single item has it.
// With "Save" and "Save As", "Save" finds the first, "Save A" the second, and "Sa" nothing.
const MenuItemView* MenuView::ItemByLabel(std::string_view label) const {
  const MenuItemView* prefixed = nullptr;
  int prefixCount = 0;
  for (const auto& item : items) {
    if (item.separator) continue;
    const std::string shown = item.Label();
    if (shown == label) return &item;
    if (shown.compare(0, label.size(), label) == 0) {
      prefixed = &item;
      ++prefixCount;
    }
  }
  return prefixCount == 1 ? prefixed : nullptr;
}

std::vector<std::string> MenuView::Labels() const {
  std::vector<std::string> out;
  out.reserve(items.size());
  // Separators keep a place in the list, so an index here is also the item's position.
  for (const auto& item : items) out.push_back(item.separator ? "-" : item.Label());
  return out;
}

MenuRequest::MenuRequest(HMENU menu, HWND owner, POINT point, UINT flags)
    : menu_(menu), owner_(owner), point_(point), flags_(flags) {
  // The menu itself counts as opened from the start, so opened_ is never empty.
  Prepare(menu, 0);
}

void MenuRequest::Prepare(HMENU menu, int position) {
  // Owners fill or gray their menus in answer to this message, so it must go out before the menu
  // is read. FALSE in the high word says it is not the window menu.
  if (!(flags_ & TPM_NONOTIFY) && IsWindow(owner_)) {
    SendMessageA(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(static_cast<WORD>(position), FALSE));
  }
  // Each view has its own allocation, so the pointers given to a backend stay good while opened_
  // grows.
  opened_.push_back(std::make_unique<MenuView>(Read(menu)));
}

MenuView MenuRequest::Read(HMENU menu) const {
  MenuView view;
  view.menu = menu;
  // If the owner destroyed the menu while handling the message, the view keeps the handle but has
  // no items.
  if (MenuData* m = Get(menu)) {
    for (std::size_t i = 0; i < m->items.size(); ++i) view.items.push_back(ViewOf(m->items[i], static_cast<int>(i)));
  }
  return view;
}

// Opens a submenu as a person would: its parent must be open already and the item enabled.
// Otherwise the result is null and the owner gets no message.
const MenuView* MenuRequest::OpenSubmenu(HMENU parent, int position) {
  const bool parentOpen =
      std::any_of(opened_.begin(), opened_.end(), [&](const auto& v) { return v->menu == parent; });
  MenuData* menu = Get(parent);
  if (!parentOpen || menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) {
    return nullptr;
  }
  // A copy, because Prepare lets the owner run and change the parent menu, which could end a
  // reference to the item before its label is read below.
  const MenuItemView item = ViewOf(menu->items[static_cast<std::size_t>(position)], position);
  if (item.submenu == nullptr || !item.enabled || Get(item.submenu) == nullptr) return nullptr;
  Prepare(item.submenu, position);
  // Prepare has just added this view at the end.
  MenuView& view = *opened_.back();
  view.parent = parent;
  view.position = position;
  view.title = item.Label();
  return &view;
}

std::vector<const MenuView*> MenuRequest::Opened() const {
  std::vector<const MenuView*> out;
  out.reserve(opened_.size());
  for (const auto& v : opened_) out.push_back(v.get());
  return out;
}

// Judges by the live menus, not the stored views, so changes the owner made since opening count.
// Only menus opened in this request are searched: an id in a submenu that was never opened cannot
// be chosen.
bool MenuRequest::CanChoose(UINT id) const {
  std::set<HMENU> checked;
  for (const auto& v : opened_) {
    if (!checked.insert(v->menu).second) continue;
    for (const auto& item : Read(v->menu).items) {
      if (item.id == id && !item.separator && item.submenu == nullptr && item.enabled) return true;
    }
  }
  return false;
}

std::vector<int> MenuRequest::PathTo(UINT id) const {
  std::vector<int> path;
  std::set<HMENU> seen;
  // Qualified because the member's own name hides the free function. The search starts at the root
  // and does not ask which submenus were opened.
  if (!platform::ui::PathTo(menu_, id, path, seen)) path.clear();
  return path;
}

int Backend::TrackPopupMenu(MenuRequest& menu) {
  (void)menu;
  // Zero means nothing was chosen, so a backend that does not override this acts like a person who
  // dismisses the menu.
  return 0;
}

}  // namespace platform::ui

using platform::ui::Get;
using platform::ui::GetOrFail;
using platform::ui::ItemData;
using platform::ui::Located;
using platform::ui::MenuData;

HMENU CreateMenu() { return platform::ui::NewMenu(false); }
HMENU CreatePopupMenu() { return platform::ui::NewMenu(true); }

BOOL DestroyMenu(HMENU hMenu) {
  if (GetOrFail(hMenu) == nullptr) return FALSE;
  // Takes the submenus along. An item elsewhere that still names this menu keeps the dead handle,
  // which later lookups treat as absent.
  platform::ui::Destroy(hMenu);
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) { return Get(hMenu) != nullptr ? TRUE : FALSE; }

int GetMenuItemCount(HMENU hMenu) {
  MenuData* menu = GetOrFail(hMenu);
  return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  Located at;
  if (nPos < 0 || !platform::ui::Locate(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION, at)) {
    return platform::ui::kNoItem;
  }
  const ItemData& item = at.item();
  // A submenu item reports no id, although one is stored for it.
  if (item.submenu != nullptr) return platform::ui::kNoItem;
  return item.Separator() ? 0 : item.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  Located at;
  if (nPos < 0 || !platform::ui::Locate(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION, at)) return nullptr;
  return at.item().submenu;
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  // Emptied first, so the caller has a valid empty string even when the item is not found.
  if (lpString != nullptr && cchMax > 0) lpString[0] = '\0';
  Located at;
  if (!platform::ui::Locate(hMenu, uIDItem, flags, at)) return 0;
  return platform::ui::CopyText(at.item().text, lpString, cchMax);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  Located at;
  if (!platform::ui::Locate(hMenu, uId, uFlags, at)) return platform::ui::kNoItem;
  const ItemData& item = at.item();
  const UINT flags = item.state | item.type;
  if (item.submenu == nullptr) return flags;
  MenuData* sub = Get(item.submenu);
  const UINT count = sub != nullptr ? static_cast<UINT>(sub->items.size()) : 0;
  // A submenu item packs its item count above the low eight flag bits: a grayed one with 3 items
  // gives 0x300 | 0x10 | 0x01 = 0x311. Flags above the low byte, such as MF_DEFAULT, are cut off
  // so they cannot mix with the count.
  return (count << 8) | ((flags | MF_POPUP) & 0xFF);
}

BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  MenuData* menu = GetOrFail(hMenu);
  if (menu == nullptr) return FALSE;
  ItemData item;
  if (!platform::ui::ItemFromFlags(uFlags, uIDNewItem, lpNewItem, item)) return FALSE;
  HMENU target = hMenu;
  std::size_t index = menu->items.size();
  if (uFlags & MF_BYPOSITION) {
    // A position past the end keeps the index at the size, which appends.
    if (uPosition < menu->items.size()) index = uPosition;
  } else {
    Located at;
    if (!platform::ui::Locate(hMenu, uPosition, MF_BYCOMMAND, at)) return FALSE;
    // The item found by id may lie in a submenu; the new one then goes in there, just before it.
    // The loop test and the insertion must therefore use target, not hMenu.
    target = at.handle;
    index = at.index;
  }
  if (!platform::ui::CanAttach(target, item.submenu)) return FALSE;
  auto& items = Get(target)->items;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return TRUE;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  // kNoItem as a position lies past the end, so InsertMenuA appends. MF_BYPOSITION is needed, or
  // it would be searched for as an id.
  return InsertMenuA(hMenu, platform::ui::kNoItem, (uFlags & ~MF_BYCOMMAND) | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  Located at;
  if (!platform::ui::Locate(hMnu, uPosition, uFlags, at)) return FALSE;
  ItemData item;
  if (!platform::ui::ItemFromFlags(uFlags, uIDNewItem, lpNewItem, item)) return FALSE;
  const HMENU old = at.item().submenu;
  // A submenu that stays the same is already attached and needs no test.
  if (item.submenu != old && !platform::ui::CanAttach(at.handle, item.submenu)) return FALSE;
  // The new item is built from the flags alone, so the program's own value is carried over by
  // hand.
  item.data = at.item().data;
  at.item() = std::move(item);
  // Done only after the item is replaced, and skipped when the item still opens the same submenu.
  if (old != nullptr && old != at.item().submenu) platform::ui::Destroy(old);
  return TRUE;
}

namespace {

BOOL TakeOut(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy) {
  Located at;
  if (!platform::ui::Locate(hMenu, uPosition, uFlags, at)) return FALSE;
  // Read before the erase, which ends the item. RemoveMenu leaves this submenu alive for the
  // program to use again; DeleteMenu destroys it.
  const HMENU sub = at.item().submenu;
  at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
  if (destroy && sub != nullptr) platform::ui::Destroy(sub);
  return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return TakeOut(hMenu, uPosition, uFlags, false); }
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return TakeOut(hMenu, uPosition, uFlags, true); }

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  Located at;
  // uEnable carries both the addressing mode and the new state, so the same word goes to Locate.
  if (!platform::ui::Locate(hMenu, uIDEnableItem, uEnable, at)) return -1;
  UINT& state = at.item().state;
  const UINT previous = state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together. MF_ENABLED is zero and clears them: a grayed item then
  // returns MF_GRAYED as its previous state.
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  Located at;
  if (!platform::ui::Locate(hMenu, uIDCheckItem, uCheck, at)) return static_cast<DWORD>(-1);
  UINT& state = at.item().state;
  const UINT previous = state & MF_CHECKED;
  // MF_UNCHECKED is zero, so its absence from uCheck is what clears the mark.
  state = (state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

namespace {

// Both sizes the platform knows: with and without the item bitmap.
bool ValidInfoSize(UINT cbSize) {
  return cbSize == sizeof(MENUITEMINFOA) || cbSize == offsetof(MENUITEMINFOA, hbmpItem);
}

}  // namespace

BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii) {
  if (lpmii == nullptr || !ValidInfoSize(lpmii->cbSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Located at;
  if (!platform::ui::Locate(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, at)) return FALSE;
  const ItemData& it = at.item();
  const UINT mask = lpmii->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) lpmii->fType = it.type;
  if (mask & MIIM_STATE) lpmii->fState = it.state;
  if (mask & MIIM_ID) lpmii->wID = it.id;
  if (mask & MIIM_SUBMENU) lpmii->hSubMenu = it.submenu;
  if (mask & MIIM_DATA) lpmii->dwItemData = it.data;
  if (mask & MIIM_CHECKMARKS) {
    lpmii->hbmpChecked = nullptr;
    lpmii->hbmpUnchecked = nullptr;
  }
  // The shorter structure ends before hbmpItem; writing it there would go past the caller's
  // memory.
  if ((mask & MIIM_BITMAP) && lpmii->cbSize == sizeof(MENUITEMINFOA)) lpmii->hbmpItem = nullptr;
  if ((mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !it.Separator())) {
    // Without a buffer only the length is reported. For "Open" that is 4, and the caller then
    // passes a buffer of 5 to have room for the terminating zero.
    if (lpmii->dwTypeData == nullptr || lpmii->cch == 0) {
      lpmii->cch = static_cast<UINT>(it.text.size());
    } else {
      lpmii->cch = static_cast<UINT>(platform::ui::CopyText(it.text, lpmii->dwTypeData, static_cast<int>(lpmii->cch)));
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii) {
  if (lpmii == nullptr || !ValidInfoSize(lpmii->cbSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const UINT mask = lpmii->fMask;
  if ((mask & (MIIM_FTYPE | MIIM_TYPE)) && (lpmii->fType & (MFT_BITMAP | MFT_OWNERDRAW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Located at;
  if (!platform::ui::Locate(hmenu, item, fByPositon ? MF_BYPOSITION : MF_BYCOMMAND, at)) return FALSE;
  // The last check that can fail. All of them come before the first write, so a refused call
  // leaves the item unchanged.
  if ((mask & MIIM_SUBMENU) && !platform::ui::CanAttach(at.handle, lpmii->hSubMenu)) return FALSE;
  ItemData& it = at.item();
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) it.type = lpmii->fType & platform::ui::kInfoTypeBits;
  if ((mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(lpmii->fType & MFT_SEPARATOR))) {
    it.text = lpmii->dwTypeData != nullptr ? lpmii->dwTypeData : "";
  }
  // Also covers a MIIM_STRING call on an item that is a separator already: separators hold no
  // text.
  if (it.Separator()) it.text.clear();
  if (mask & MIIM_STATE) it.state = lpmii->fState & platform::ui::kStateBits;
  if (mask & MIIM_ID) it.id = lpmii->wID;
  // The submenu the item opened before is left to its owner.
  if (mask & MIIM_SUBMENU) it.submenu = lpmii->hSubMenu;
  if (mask & MIIM_DATA) it.data = lpmii->dwItemData;
  return TRUE;
}

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
  // Menus are registered by number only, so a name given as a string is never found.
  if (lpMenuName == nullptr || !IS_INTRESOURCE(lpMenuName)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(lpMenuName));
  auto tmpl = platform::ui::FindMenuResource(hInstance, id);
  if (!tmpl) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Every load builds its own tree, so changes to one loaded menu reach neither the template nor
  // other loads.
  HMENU menu = platform::ui::NewMenu(false);
  platform::ui::AddItems(menu, tmpl->items);
  return menu;
}

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS) {
  if (GetOrFail(hMenu) == nullptr) return FALSE;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto& tracking = platform::ui::M().tracking;
  if (tracking > 0 && !(uFlags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  UINT chosen = 0;
  // Raised before the request is made, because its constructor already sends WM_INITMENUPOPUP; a
  // handler that tracks another menu without TPM_RECURSE is then refused.
  ++tracking;
  {
    platform::ui::MenuRequest request(hMenu, hwnd, POINT{x, y}, uFlags);
    const int answer = platform::ui::CurrentBackend().TrackPopupMenu(request);
    // What a person cannot choose is no choice.
    if (answer != 0 && request.CanChoose(static_cast<UINT>(answer))) chosen = static_cast<UINT>(answer);
  }
  // Lowered before WM_COMMAND goes out, so the command's handler may open a menu of its own.
  --tracking;
  // The caller takes the id from the result, zero for no choice, and no WM_COMMAND is sent.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Asked again because the owner may have been destroyed while the menu was open.
  if (chosen != 0 && !(uFlags & TPM_NONOTIFY) && IsWindow(hwnd)) {
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect) {
  (void)nReserved;
  (void)prcRect;
  // The exclusion rectangle and the reserved argument have no effect here.
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}
