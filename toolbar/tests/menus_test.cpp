// The drop-down menus of the band: what each shows for the logged-on user
// and the program's state, and what each command does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/browser/page_loader.h"
#include "resources/resource_toolbar.h"
#include "resources/resource_options.h"
#include "toolbar/contact_page.h"
#include "toolbar/tests/toolbar_fixture.h"
#include "database/file_names.h"
#include "database/registry_names.h"

namespace toolbar_test {
namespace {

using platform::ui::MenuItemView;

// Presses the band's drop-down buttons and checks the menus shown and what a chosen command does.
// The fixture's constructor places the band, so a test seeds users, URLs or settings, scripts the
// answers with ui().OnMenu, OnDialog or AnswerBox, and then calls DropDown, which plays the whole
// exchange before it returns. Menu contents come from the backend's record of the last menu, page
// loads from Loaded() and files opened through the shell from sandbox.shell(). Boxes, loads and
// shell calls add up over a test, so later counts include earlier presses.
constexpr char kNoUrls[] = "There are no urls currently stored in your Morvidex QV database!";
constexpr char kNoTableLog[] =
    "Information - Could not read from Morvidex QV url table. Table either does not exist or user has no rights to "
    "access it\n";
constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";

class MenusTest : public BandFixture {
 protected:
  // ShowBand holds the ASSERTs, which a constructor cannot contain itself. A fatal failure there
  // keeps the test body from running with a null toolbar.
  MenusTest() { ShowBand(); }

  // The items after the manager and its separator, as shown.
  std::vector<MenuItemView> Favorites() {
    const auto* menu = ui().LastMenu();
    // EXPECT and an early return stand in for ASSERT, which needs a function returning void.
    EXPECT_NE(menu, nullptr);
    if (menu == nullptr) return {};
    const auto& items = menu->shown.at(0).items;
    EXPECT_GE(items.size(), 2u);
    // The first two items are the same with or without favorites, so they are checked here once
    // for the tests that call this.
    EXPECT_EQ(items[0].id, ID_FAV_MANAGE);
    EXPECT_EQ(items[0].text, "Manage Favorite Urls...");
    EXPECT_TRUE(items[1].separator);
    return std::vector<MenuItemView>(items.begin() + 2, items.end());
  }
  std::vector<std::string> Labels(const std::vector<MenuItemView>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.Label());
    return out;
  }
  // Refers to the menu shown last, so ask again after each DropDown. Null means no menu or no such
  // item.
  const MenuItemView* AdvancedItem(UINT id) {
    const auto* menu = ui().LastMenu();
    return menu == nullptr ? nullptr : menu->Item(id);
  }
  // What the browser was asked to load.
  std::vector<std::string> Loaded() {
    // Navigations wait until they are run here; without this the requests would not be there yet.
    // The result holds the loads since the test began, not since the previous call.
    platform::browser::RunPendingNavigations();
    std::vector<std::string> out;
    for (const auto& r : pages.Requests()) out.push_back(r.url);
    return out;
  }
};

TEST_F(MenusTest, FavoriteTextsAreShortenedAndCounted) {
  LogOn();
  const std::string http37 = "http://www.example.test/login/a.html";  // 36 + 1
  ASSERT_EQ(http37.size() + 1, 37u);
  SeedUrls({Favorite(http37 + "x"), Favorite("https://secure.example.test/account/login"),
            Favorite("http://abc"), Favorite("http://"), Favorite("ftp://files.example.test/"),
            Favorite("http://short.example.test/"), Favorite("http://x.test/a"), Favorite("http://x.test/a"),
            Favorite("http://x.test/a"), Favorite("http://a.test/?a=1&b=2")});
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  const auto items = Favorites();
  EXPECT_EQ(Labels(items), (std::vector<std::string>{
                               "www.example.test/login/...",
                               "https://secure.example.test/ac...",
                               "abc",
                               "http://",
                               "ftp://files.example.test/",
                               "short.example.test/",
                               "x.test/a",
                               "x.test/a(2)",
                               "x.test/a(3)",
                               "a.test/?a=1&b=2",
                           }));
  ASSERT_EQ(items.size(), 10u);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].id, ID_FAV_FIRST + i);
  // The raw text doubles the ampersand because a menu takes a single one as the mark of an access
  // key. Label() gives the text as the user reads it.
  EXPECT_EQ(items[9].text, "a.test/?a=1&&b=2");
  EXPECT_EQ(items[0].Label().size(), 26u);
  // Only web addresses can be chosen.
  EXPECT_TRUE(items[0].enabled);
  EXPECT_TRUE(items[3].enabled);
  EXPECT_TRUE(items[4].grayed);
}

TEST_F(MenusTest, OnlyTheUsersFavoritesAreListed) {
  LogOn();
  // The lowest bit of the flags decides: 67 is 64 + 2 + 1 and counts as a favorite, 2 does not,
  // and an empty value counts as unmarked. other.test is marked but belongs to user 6.
  SeedUrls({url_test::Rec(kUserId, "http://even.test/", "l", "p", "2"), Favorite("http://other.test/", "6"),
            url_test::Rec(kUserId, "http://empty.test/", "l", "p", ""), Favorite("http://mine.test/"),
            url_test::Rec(kUserId, "http://odd.test/", "l", "p", "67")});
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  EXPECT_EQ(Labels(Favorites()), (std::vector<std::string>{"mine.test/", "odd.test/"}));
}

TEST_F(MenusTest, AtMostTwoThousandFavoritesInTableOrder) {
  LogOn();
  std::vector<Plain> records;
  // One record more than the menu takes, so f2000 is dropped. The ids start at 10, which makes the
  // last one 10 + 1999 = 2009.
  for (int i = 0; i < 2001; ++i) records.push_back(Favorite("http://f" + std::to_string(i) + ".test/"));
  SeedUrls(records);
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  const auto items = Favorites();
  ASSERT_EQ(items.size(), 2000u);
  EXPECT_EQ(items.front().id, 10u);
  EXPECT_EQ(items.front().Label(), "f0.test/");
  EXPECT_EQ(items.back().id, 2009u);
  EXPECT_EQ(items.back().Label(), "f1999.test/");
}

TEST_F(MenusTest, WithoutFavoritesOrWithoutALogonTheMenuSaysSo) {
  LogOn();
  SeedUrls({url_test::Rec(kUserId, "http://plain.test/")});
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  auto items = Favorites();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Label(), "No urls set as Favorites");
  // The notice has the id that the first favorite would have, so it must be grayed to keep it from
  // being chosen as one.
  EXPECT_EQ(items[0].id, 10u);
  EXPECT_TRUE(items[0].grayed);

  LoggedOff();
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  items = Favorites();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Label(), "No logged User");
  EXPECT_TRUE(items[0].grayed);

  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_ADVANCED);
  const MenuItemView* logout = AdvancedItem(ID_ADV_LOGOUT);
  ASSERT_NE(logout, nullptr);
  // The user's name belongs between the two spaces. With nobody logged on it is empty and both
  // spaces remain.
  EXPECT_EQ(logout->text, "Logout  ...");
  EXPECT_TRUE(logout->grayed);
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(MenusTest, AnEmptyUserTableWithNobodyRegisteredShowsNoMenu) {
  ui().AnswerBox(IDNO, kRegisterQuestion);
  DropDown(IDC_TB_FAVORITES);
  // Answering No registers nobody, so the next press asks again and needs an answer of its own.
  ui().AnswerBox(IDNO, kRegisterQuestion);
  DropDown(IDC_TB_ADVANCED);
  EXPECT_TRUE(ui().Menus().empty());
  ASSERT_EQ(ui().Boxes().size(), 2u);
  EXPECT_EQ(ui().Boxes()[0].owner, toolbar);
}

TEST_F(MenusTest, WithoutAUrlTableTheFavoritesMenuIsNotShown) {
  // Only the user table has been written, so the URL table is missing. The favorites manager has
  // another text for this case and uses this one for a user without records.
  LogOn();
  ui().AnswerBox(IDOK, kNoUrls);
  DropDown(IDC_TB_FAVORITES);
  EXPECT_TRUE(ui().Menus().empty());
  EXPECT_EQ(Boxes(), (std::vector<Box>{{kNoUrls, "Morvidex Information...", MB_ICONINFORMATION}}));
  EXPECT_EQ(ui().Boxes()[0].owner, toolbar);
  EXPECT_EQ(LogText(), std::string(kStamp) + kNoTableLog);
}

TEST_F(MenusTest, ADamagedTableShowsTheFavoritesReadBeforeIt) {
  LogOn();
  // Two whole records are followed by a cut one. Parsing stops there with a box, and the menu
  // still opens with the two already read.
  testing_support::WriteFileBytes(UrlTablePath(), url_test::Table({Favorite("http://one.test/"),
                                                                  Favorite("http://two.test/")}) +
                                                      url_test::kCutRecord);
  ui().AnswerBox(IDOK, "Error while parsing Morvidex QV url database");
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  EXPECT_EQ(Labels(Favorites()), (std::vector<std::string>{"one.test/", "two.test/"}));
  EXPECT_EQ(ui().Boxes().at(0).caption, "Morvidex Error...");
}

TEST_F(MenusTest, AChosenFavoriteOpensItsWholeUrlAndOthersNeverOpen) {
  LogOn();
  const std::string longUrl = "http://long.example.test/" + std::string(3000, 'q');
  // The scheme is matched without regard to case, so HTTPS passes, while a tab inside the address
  // rules it out even under http.
  SeedUrls({Favorite("javascript:alert(1)"), Favorite("file:///etc/passwd"), Favorite("HTTPS://upper.test/"),
            Favorite(longUrl), Favorite("http://tab.test/\tx")});
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_FAVORITES);
  const auto items = Favorites();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items[0].grayed);
  EXPECT_TRUE(items[1].grayed);
  EXPECT_TRUE(items[2].enabled);
  EXPECT_TRUE(items[3].enabled);
  EXPECT_TRUE(items[4].grayed);

  // Grayed entries take an id too, so the fourth record, the long one, is ID_FAV_FIRST + 3.
  ui().OnMenu().Choose(ID_FAV_FIRST + 3);
  DropDown(IDC_TB_FAVORITES);
  ui().OnMenu().Choose(ID_FAV_FIRST + 2);
  DropDown(IDC_TB_FAVORITES);
  const std::vector<std::string> loaded = Loaded();
  ASSERT_EQ(loaded.size(), 2u);
  // The menu shortens its text, but the browser must get the stored URL with its 3025 characters.
  // EXPECT_TRUE makes a failure print the length instead of both strings.
  EXPECT_TRUE(loaded[0] == longUrl) << loaded[0].size();
  EXPECT_EQ(loaded[1], "HTTPS://upper.test/");
}

TEST_F(MenusTest, EachMenuUsesTheSharedDatabaseWithItsOwnFlagAndLetsItGo) {
  LogOn();
  SeedUrls({Favorite("http://one.test/")});
  int* during = nullptr;
  HWND owner = nullptr;
  for (int button : {IDC_TB_FAVORITES, IDC_TB_ADVANCED}) {
    SCOPED_TRACE(button);
    // Stands for a flag that an earlier user of the shared database left set. The press must put
    // its own in its place and not write to this one, hence the check for 7 at the end.
    int stale = 7;
    g_ToolbarDataBase.SetOwner(browser.Window(), &stale);
    // The script runs while the menu is open, the moment at which the menu's own flag and owner
    // can be seen.
    ui().OnMenu().Run([&](platform::ui::MenuRequest&) {
      during = g_ToolbarDataBase.m_pLogonFlag;
      owner = g_ToolbarDataBase.m_hWndOwner;
    }).Dismiss();
    DropDown(button);
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, &stale);
    EXPECT_EQ(owner, toolbar);
    // Back to null once the menu has closed, so that the shared database keeps no pointer to a
    // flag that has served its purpose.
    EXPECT_EQ(g_ToolbarDataBase.m_pLogonFlag, nullptr);
    EXPECT_EQ(stale, 7);
  }
}

TEST_F(MenusTest, AdvancedNamesTheUserAndTheProgramsState) {
  testing_support::WriteFileBytes(UserTablePath(),
                                  user_test::TableBytes({{kUserId, "a&b", "pw", "ON", "101", kNow}}));
  ui().OnMenu().Dismiss();
  DropDown(IDC_TB_ADVANCED);
  const MenuItemView* logout = AdvancedItem(ID_ADV_LOGOUT);
  ASSERT_NE(logout, nullptr);
  EXPECT_EQ(logout->Label(), "Logout a&b ...");
  EXPECT_TRUE(logout->enabled);
  // The fixture has stored an enabled configuration, so the command offers the opposite.
  EXPECT_EQ(AdvancedItem(ID_ADV_DISABLE)->Label(), "Disable Morvidex");

  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* expected;
  };
  // The cases run in this order on one configuration file. An unreadable file counts as disabled,
  // so the menu offers to enable; the last case writes the file again and must bring back the
  // first label.
  for (const Case& c : {Case{"disabled", [&] { WriteConfig(true); }, "Enable Morvidex"},
                        Case{"unreadable", [&] { std::filesystem::remove(sandbox.DataFile(kConfigFileName)); },
                             "Enable Morvidex"},
                        Case{"enabled", [&] { WriteConfig(false); }, "Disable Morvidex"}}) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ui().OnMenu().Dismiss();
    DropDown(IDC_TB_ADVANCED);
    EXPECT_EQ(AdvancedItem(ID_ADV_DISABLE)->Label(), c.expected);
  }
}

TEST_F(MenusTest, AdvancedCommandsChangeTheSettingsAndTheSession) {
  LogOn();
  ui().OnMenu().Choose(ID_ADV_DISABLE);
  DropDown(IDC_TB_ADVANCED);
  bool disabled = false;
  // Asks the database and not the menu's text. The fixture starts with the program enabled, so
  // true can only come from the command.
  g_ToolbarDataBase.IsMorvidexDisabled(disabled);
  EXPECT_TRUE(disabled);

  ui().OnMenu().Choose(ID_ADV_OPTIONS);
  // Scripted before the press, since the dialog opens and closes inside DropDown.
  ui().OnDialog(IDD_GLOBALSETTINGS).Click(IDCANCEL);
  DropDown(IDC_TB_ADVANCED);
  ASSERT_NE(ui().LastDialog(IDD_GLOBALSETTINGS), nullptr);
  EXPECT_EQ(LogText(), "");
}

TEST_F(MenusTest, HelpContentsOpensTheHelpFileOrSaysWhyNot) {
  // The help as the host installs it beside the name the program opens.
  testing_support::WriteFileBytes(sandbox.DataFile("Morvidex QV help.html"), "<html></html>");
  ui().OnMenu().Choose(ID_HELP_CONTENTS);
  DropDown(IDC_TB_HELP);
  ASSERT_EQ(sandbox.shell().calls.size(), 1u);
  EXPECT_EQ(sandbox.shell().calls[0].target, sandbox.DataFile("Morvidex QV help.html"));
  EXPECT_EQ(sandbox.shell().calls[0].owner, toolbar);

  // The value goes first and the key after it, because each loss has its own message and a missing
  // value can only be met while the key is there.
  sandbox.DeleteProgramValue(kDBasePathValue);
  ui().OnMenu().Choose(ID_HELP_CONTENTS);
  ui().AnswerBox(IDOK, "Could not read entry from Registry !!");
  DropDown(IDC_TB_HELP);
  sandbox.DeleteProgramKey();
  ui().OnMenu().Choose(ID_HELP_CONTENTS);
  ui().AnswerBox(IDOK, "Could not read from Registry !!");
  DropDown(IDC_TB_HELP);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Could not read entry from Registry !!", "Morvidex Error...", MB_ICONERROR},
                                       {"Could not read from Registry !!", "Morvidex Error...", MB_ICONERROR}}));
  EXPECT_EQ(ui().Boxes()[1].owner, toolbar);
  // Still the one call from the first press: neither failed lookup opened anything.
  EXPECT_EQ(sandbox.shell().calls.size(), 1u);
}

TEST_F(MenusTest, ADataDirectoryTooLongForTheHelpPathOpensNothing) {
  // Each turn adds a directory name of at most 199 letters and a slash, which stays within the
  // usual limit of 255 characters for one name. With 250 characters to go, it adds 200 and then 50
  // and ends at exactly 359.
  std::string dir = sandbox.DataDir();
  while (dir.size() < 359) dir += std::string(std::min<std::size_t>(200, 359 - dir.size()) - 1, 'd') + "/";
  ASSERT_EQ(dir.size(), 359u);
  // The directory has to exist because the log is written into it. The help file's name would add
  // 21 characters, for a path of 380.
  std::filesystem::create_directories(dir);
  sandbox.SetDBasePath(dir);
  ui().OnMenu().Choose(ID_HELP_CONTENTS);
  DropDown(IDC_TB_HELP);
  EXPECT_TRUE(sandbox.shell().calls.empty());
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(testing_support::ReadFileBytes(dir + kLogFileName),
            std::string(kStamp) + "Error - The path of Morvidex help file is too long to be opened!\n");
}

TEST_F(MenusTest, HelpOpensTheContactPageThePrivacyStatementAndTheAboutBox) {
  ui().OnMenu().Choose(ID_HELP_CONTACT);
  DropDown(IDC_TB_HELP);
  // The menu command loads the page in the band's browser, whereas the link in the privacy dialog
  // hands the same address to the shell.
  EXPECT_EQ(Loaded(), std::vector<std::string>{ContactPageUrl});
  EXPECT_EQ(std::string(ContactPageUrl).find("http://www.example.com/"), 0u);

  ui().OnMenu().Choose(ID_HELP_PRIVACY);
  ui().OnDialog(IDD_SECURITYSTATEMENT).Click(IDOK);
  DropDown(IDC_TB_HELP);
  ui().OnMenu().Choose(ID_HELP_ABOUT);
  ui().OnDialog(IDD_ABOUTMORVIDEX).Click(IDOK);
  DropDown(IDC_TB_HELP);
  EXPECT_EQ(ui().Dialogs().size(), 2u);

  // A band without a browser opens nothing.
  ASSERT_EQ(band->SetSite(nullptr), S_OK);
  ui().OnMenu().Choose(ID_HELP_CONTACT);
  DropDown(IDC_TB_HELP);
  // The count includes the load from the start of the test, so 1 means that the press without a
  // site added none.
  EXPECT_EQ(Loaded().size(), 1u);
}

}  // namespace
}  // namespace toolbar_test
