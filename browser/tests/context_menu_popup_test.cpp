// The program's popup as it opens: its items' states from the user table,
// the session and the options, the logout item's text, whose window owns
// the lookup's boxes, and the subclass procedure that prepares it.

#include <functional>
#include <memory>

#include "browser/tests/context_menu_fixture.h"
#include "resources/resource.h"

namespace {

using context_menu_test::ContextMenuFixture;
using context_menu_test::ItemState;
using context_menu_test::kRegisterQuestion;

constexpr char kSameNameQuestion[] =
    "Would you like the new user to have the same\nlogin name as the current Windows account (tester)?";
constexpr char kCreated[] = "New User was created successfully !";

class ContextMenuPopupTest : public ContextMenuFixture {
 protected:
  // Right-clicks the page, opens the popup and closes the menu.
  void OpenPopup() {
    ui().OnMenu().Open(context_menu_test::kPopupTitle).Dismiss();
    EXPECT_EQ(RightClick(), S_OK);
  }
  const platform::ui::MenuItemView* PopupItem(UINT id) {
    const platform::ui::MenuView* popup = Popup();
    return popup != nullptr ? popup->Item(id) : nullptr;
  }
};

std::vector<ItemState> States(bool recallRecord, bool preferences, ItemState logout, const char* toggle) {
  return {{"Recall Login/Pass (Ctrl+1)", recallRecord},
          {"Record Login/Pass (Ctrl+2)", recallRecord},
          {"User Preferences...", preferences},
          logout,
          {"Global Options...", true},
          {toggle, true},
          {"Create New User", true},
          {"Help...", true},
          {"About Morvidex...", true}};
}

TEST_F(ContextMenuPopupTest, ItsItemsFollowTheUsersTheSessionAndTheOptions) {
  struct Case {
    const char* name;
    std::vector<user_test::User> users;  // empty: no user table
    bool disabled;
    std::vector<std::string> boxes;
    std::vector<ItemState> expected;
  };
  const std::vector<Case> cases = {
      {"no users, the question answered No", {}, false, {kRegisterQuestion},
       States(false, false, {"Logout...", false}, "Disable Morvidex")},
      {"no users, the program disabled", {}, true, {kRegisterQuestion},
       States(false, false, {"Logout...", false}, "Enable Morvidex")},
      {"alice logged on", {Off("4", "bob"), On("5", "alice")}, false, {},
       States(true, true, {"Logout alice ...", true}, "Disable Morvidex")},
      // No record says ON: no login, so two blanks, and nobody to log out.
      {"nobody logged on", {Off("5", "alice")}, false, {},
       States(true, true, {"Logout  ...", false}, "Disable Morvidex")},
      {"alice logged on, the program disabled", {On("5", "alice")}, true, {},
       States(false, true, {"Logout alice ...", true}, "Enable Morvidex")},
      // '&' would otherwise mark a key and vanish from the label.
      {"a login with an ampersand", {On("5", "R&D")}, false, {},
       States(true, true, {"Logout R&D ...", true}, "Disable Morvidex")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(g_BhoDataBase.m_szGlobalDbPath);
    if (!c.users.empty()) Users(c.users);
    SetDisabled(c.disabled);
    ui().ClearRecord();
    for (const std::string& box : c.boxes) ui().AnswerBox(IDNO, box);
    OpenPopup();
    EXPECT_EQ(PopupStates(), c.expected);
    EXPECT_EQ(ui().BoxTexts(), c.boxes);
    ExpectLeftAsFound();
  }
}

TEST_F(ContextMenuPopupTest, ALongLoginIsCutWholeAtTheItemsLength) {
  struct Case {
    const char* name;
    std::string login;
    std::string text;  // the item's text, '&' marks and all
  };
  const std::string x91(91, 'x');
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";  // é
  std::string accentsCut;
  for (int i = 0; i < 45; ++i) accentsCut += "\xC3\xA9";
  const std::vector<Case> cases = {
      {"just fits", std::string(88, 'x'), "Logout " + std::string(88, 'x') + " ..."},
      {"plain", std::string(120, 'x'), "Logout " + std::string(92, 'x')},
      // The 99th byte would split the 46th character.
      {"two-byte characters", "x" + accents, "Logout x" + accentsCut},
      // The 99th byte would keep half of a doubled '&'.
      {"an ampersand at the cut", x91 + "&yyyy", "Logout " + x91},
      {"a whole ampersand before the cut", std::string(90, 'x') + "&yyyy", "Logout " + std::string(90, 'x') + "&&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Users({On("5", c.login)});
    ui().ClearRecord();
    OpenPopup();
    const platform::ui::MenuItemView* logout = PopupItem(ID_CONTEXT_LOGOUT);
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->text, c.text);
    EXPECT_LE(logout->text.size(), 99u);
    EXPECT_TRUE(logout->enabled);
  }
  ExpectLeftAsFound();
}

// The lookup's register question and the new-user dialog belong to the
// window whose menu is open, not to whichever window the shared database
// object served last; and the object then holds this helper's logon flag.
TEST_F(ContextMenuPopupTest, TheLookupActsForTheHelperWhoseMenuIsOpen) {
  platform::browser::BrowserWindow other;
  int otherFlag = 0;
  g_BhoDataBase.SetOwner(other.Window(), &otherFlag);
  ui().AnswerBox(IDNO, kRegisterQuestion);
  OpenPopup();
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].owner, browser.Window());
  EXPECT_EQ(g_BhoDataBase.m_hWndOwner, browser.Window());
  EXPECT_EQ(g_BhoDataBase.m_pLogonFlag, &helper->m_nLogonFlag);
  ExpectLeftAsFound();
  other.Close();
}

// Each time the popup opens it asks again, and what a registration changed
// shows at once: the items greyed the first time come back.
TEST_F(ContextMenuPopupTest, APopupOpenedAgainIsPreparedAgain) {
  ui().AnswerBox(IDNO, kRegisterQuestion);
  ui().AnswerBox(IDYES, kRegisterQuestion);
  ui().AnswerBox(IDNO, kSameNameQuestion);
  ui().OnDialog(IDD_REGISTERGLOBALID)
      .Type(IDC_GLOBAL_LOGIN, "alice")
      .Type(IDC_NEW_PASSWORD, "pw1234")
      .Type(IDC_NEW_PASSWORD_VERIFY, "pw1234")
      .Click(IDOK);
  ui().AnswerBox(IDOK, kCreated);
  ui().OnMenu().Open(context_menu_test::kPopupTitle).Open("Encoding").Open(context_menu_test::kPopupTitle).Dismiss();
  EXPECT_EQ(RightClick(), S_OK);
  const platform::ui::MenuRecord* menu = ui().LastMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::vector<ItemState>> seen;
  for (const platform::ui::MenuView& view : menu->shown) {
    if (view.title == context_menu_test::kPopupTitle) seen.push_back(StatesOf(&view));
  }
  // Registered, alice is not logged on yet.
  EXPECT_EQ(seen, (std::vector<std::vector<ItemState>>{
                      States(false, false, {"Logout...", false}, "Disable Morvidex"),
                      States(true, true, {"Logout  ...", false}, "Disable Morvidex")}));
  EXPECT_EQ(ui().Shown(), (std::vector<std::string>{"box: " + std::string(kRegisterQuestion),
                                                    "box: " + std::string(kRegisterQuestion),
                                                    "box: " + std::string(kSameNameQuestion),
                                                    "dialog 216: Morvidex New User Form", "box: " + std::string(kCreated)}));
  ExpectLeftAsFound();
}

// --- the subclass procedure on its own ---

struct Delivered {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Delivered&) const = default;
};
std::vector<Delivered> g_delivered;
constexpr LRESULT kOldAnswer = 4711;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_delivered.push_back({hwnd, message, wParam, lParam});
  return kOldAnswer;
}

TEST_F(ContextMenuPopupTest, TheSubclassProcedureKeepsOnlyThePopupsPreparation) {
  Users({On("5", "alice")});
  HMENU popup = LoadMenuA(g_hModuleInstance, MAKEINTRESOURCEA(IDR_MORVIDEX_CONTEXT));
  ASSERT_NE(popup, nullptr);
  HMENU otherMenu = CreatePopupMenu();
  g_hContextPopupMenu = popup;
  g_pfnContextOldWndProc = &RecordingProc;
  g_delivered.clear();
  HWND doc = browser.DocumentWindow();
  const auto menuParam = [](HMENU m) { return reinterpret_cast<WPARAM>(m); };
  const std::vector<Delivered> passed = {
      {doc, WM_INITMENUPOPUP, menuParam(otherMenu), 3},
      {doc, WM_COMMAND, menuParam(popup), 0},  // the popup's handle, but not its preparation
      {doc, WM_COMMAND, 15, 0},
      {doc, WM_KEYDOWN, 'A', 1},
  };
  for (const Delivered& d : passed) {
    EXPECT_EQ(ContextMenuSubclassProc(d.hwnd, d.message, d.wParam, d.lParam), kOldAnswer);
  }
  EXPECT_EQ(g_delivered, passed);

  g_delivered.clear();
  EXPECT_EQ(ContextMenuSubclassProc(doc, WM_INITMENUPOPUP, menuParam(popup), 7), 0);
  EXPECT_TRUE(g_delivered.empty());
  char text[64] = {};
  GetMenuStringA(popup, ID_CONTEXT_LOGOUT, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Logout alice ...");
  EXPECT_EQ(GetMenuState(popup, ID_CONTEXT_LOGOUT, MF_BYCOMMAND) & MF_GRAYED, 0u);

  g_hContextPopupMenu = nullptr;
  g_pfnContextOldWndProc = nullptr;
  DestroyMenu(popup);
  DestroyMenu(otherMenu);
}

}  // namespace
