#pragma once
// A helper that page processing made the document's UI handler, right
// clicks on its window, users in the user table, and what every context
// menu must leave as it found: the document window's procedure, the menus
// and the loads of the browser's resource library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/context_menu.h"
#include "browser/tests/helper_fixture.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource_menu.h"
#include "testing/system/user_table.h"

namespace context_menu_test {

inline constexpr char kUrl[] = "https://www.example.test/login";
inline constexpr char kPage[] =
    "<html><body><form action='/go' method='post'><input name='user'><input type='password' name='pass'>"
    "<input type='submit'></form><a href='/next'>next</a></body></html>";
using testing_support::kNow;  // the sandbox clock
inline constexpr char kPopupTitle[] = "Morvidex QV";
inline constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";

// The popup's items by id as the person last saw them.
struct ItemState {
  std::string label;
  bool enabled;
  bool operator==(const ItemState&) const = default;
};
inline void PrintTo(const ItemState& s, std::ostream* os) {
  *os << "{\"" << s.label << "\", " << (s.enabled ? "enabled" : "grey") << "}";
}

inline const std::vector<UINT> kPopupIds = {ID_CONTEXT_RECALL,          ID_CONTEXT_RECORD,   ID_CONTEXT_PREFERENCES,
                                            ID_CONTEXT_LOGOUT,          ID_CONTEXT_GLOBAL_OPTIONS,
                                            ID_CONTEXT_TOGGLE_DISABLED, ID_CONTEXT_NEW_USER, ID_CONTEXT_HELP,
                                            ID_CONTEXT_ABOUT};

class ContextMenuFixture : public helper_test::HelperFixture {
 protected:
  ContextMenuFixture() {
    ui().SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    pages.Add(kUrl, kPage);
    Site();
    Load(kUrl);
    EXPECT_EQ(browser.ActiveUIHandler().p, static_cast<IDocHostUIHandler*>(helper.p));
    documentProc = GetWindowLongPtrA(browser.DocumentWindow(), GWLP_WNDPROC);
    menusBefore = platform::ui::MenuCount();
    loadsBefore = platform::ui::LibraryLoadCount(platform::ui::BrowserResourceModule());
  }

  platform::ui::ScriptedBackend& ui() { return sandbox.ui(); }

  HRESULT RightClick(platform::browser::Element* under = nullptr) {
    return browser.RightClick(under, POINT{40, 50});
  }

  // --- users ---
  void Users(const std::vector<user_test::User>& users) {
    testing_support::WriteFileBytes(g_BhoDataBase.m_szGlobalDbPath, user_test::TableBytes(users));
  }
  static user_test::User On(const std::string& id, const std::string& login) {
    return {id, login, "pw", "ON", "101", kNow};
  }
  static user_test::User Off(const std::string& id, const std::string& login) {
    return user_test::NewUser(id, login, "pw");
  }
  void SetDisabled(bool morvidex, bool context = false) {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = morvidex ? 1 : 0;
    settings.m_bDisableContext = context ? 1 : 0;
    ASSERT_EQ(g_BhoDataBase.WriteGlobalSettings(settings), S_OK);
  }

  // --- what the person saw ---
  // The program's popup as last opened, or nullptr.
  const platform::ui::MenuView* Popup() {
    const platform::ui::MenuRecord* menu = ui().LastMenu();
    return menu != nullptr ? menu->Submenu(kPopupTitle) : nullptr;
  }
  static std::vector<ItemState> StatesOf(const platform::ui::MenuView* popup) {
    std::vector<ItemState> out;
    if (popup == nullptr) return out;
    for (UINT id : kPopupIds) {
      const platform::ui::MenuItemView* item = popup->Item(id);
      out.push_back(item != nullptr ? ItemState{item->Label(), item->enabled} : ItemState{"missing", false});
    }
    return out;
  }
  std::vector<ItemState> PopupStates() { return StatesOf(Popup()); }

  // What a context menu leaves once it is over.
  void ExpectLeftAsFound() {
    EXPECT_EQ(GetWindowLongPtrA(browser.DocumentWindow(), GWLP_WNDPROC), documentProc);
    EXPECT_EQ(platform::ui::MenuCount(), menusBefore);
    EXPECT_EQ(platform::ui::LibraryLoadCount(platform::ui::BrowserResourceModule()), loadsBefore);
    EXPECT_EQ(g_hContextPopupMenu, nullptr);
    EXPECT_EQ(g_pfnContextOldWndProc, nullptr);
  }

  LONG_PTR documentProc = 0;
  int menusBefore = 0;
  int loadsBefore = 0;
};

}  // namespace context_menu_test
